/*
 * Finds a service's model list. models_url_from_endpoint turns the configured chat endpoint into a
 * listing URL, and run_assistant_models fetches it with a GET through read_whole_response from
 * chat.cpp. collect_model_ids then reduces the JSON answer to a sorted list of unique ids. Only
 * the path is rewritten, by derive_segments; scheme, host, port, query and fragment come from the
 * parsed endpoint.
 */
#include "assistant/models.h"

#include <boost/asio/this_coro.hpp>
#include <boost/url/parse.hpp>
#include <boost/url/url.hpp>

#include <algorithm>

#include "assistant/chat.h"
#include "platform/http_transfer.h"
#include "assistant/text_util.h"

namespace marrowlark {

namespace {

// Every byte up to 0x20 counts, so the trim removes spaces and all C0 controls, NUL included.
bool is_c0_or_space(char ch) { return static_cast<unsigned char>(ch) <= 0x20; }

// What a URL parser ignores: C0 controls and spaces around it, tabs and line breaks inside.
std::string strip_url_noise(std::string_view text) {
  while (!text.empty() && is_c0_or_space(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_c0_or_space(text.back())) text.remove_suffix(1);
  std::string out;
  for (char ch : text) {
    if (ch != '\t' && ch != '\n' && ch != '\r') out.push_back(ch);
  }
  return out;
}

std::vector<std::string> derive_segments(std::vector<std::string> segments) {
  // Empty segments are removed first, so "/v1//chat/completions/" is treated as v1, chat,
  // completions, which becomes v1, models.
  std::erase_if(segments, [](const std::string& s) { return s.empty(); });
  auto n = segments.size();
  if (n >= 2 && segments[n - 2] == "chat" && segments[n - 1] == "completions") {
    segments.resize(n - 2);
    segments.emplace_back("models");
  } else if (n >= 1 && (segments[n - 1] == "responses" || segments[n - 1] == "completions")) {
    segments.back() = "models";
  } else if (n >= 1 && segments[n - 1] == "models") {
    // already the listing
  } else {
    // Otherwise everything after the last v1 is dropped and models appended. For example, api, v1,
    // foo gives api, v1, models; foo gives foo, models; and an empty path gives just models.
    auto last_v1 = std::find(segments.rbegin(), segments.rend(), "v1");
    if (last_v1 != segments.rend()) segments.erase(last_v1.base(), segments.end());
    segments.emplace_back("models");
  }
  return segments;
}

}  // namespace

json model_list_json(const AssistantModelList& list) {
  json out = json::object();
  out["endpoint"] = list.endpoint;
  out["models"] = list.models;
  return out;
}

Result<std::string> models_url_from_endpoint(std::string_view endpoint) {
  const std::string text = strip_url_noise(endpoint);
  auto parsed = boost::urls::parse_uri(text);
  if (!parsed) {
    // The text is tried as a relative reference only to choose the clearer message.
    bool relative = boost::urls::parse_relative_ref(text).has_value();
    return make_error("Invalid assistant endpoint URL: " +
                      (relative ? std::string("relative URL without a base") : parsed.error().message()));
  }
  boost::urls::url url = *parsed;
  url.normalize_scheme();
  const bool web = url.scheme() == "http" || url.scheme() == "https";
  // The check follows normalize_scheme, so an upper-case HTTPS: also needs a non-empty host.
  if (web && (!url.has_authority() || url.encoded_host().empty())) {
    return make_error("Invalid assistant endpoint URL: empty host");
  }
  // Other schemes are accepted only with an authority or an absolute path, which rejects forms
  // such as x:y.
  if (!url.has_authority() && !url.is_path_absolute()) {
    return make_error("Assistant endpoint URL cannot be used for model discovery.");
  }
  if (web) {
    url.normalize_authority();
    bool default_port =
        (url.scheme() == "http" && url.port() == "80") || (url.scheme() == "https" && url.port() == "443");
    if (default_port || (url.has_port() && url.port().empty())) url.remove_port();
  }
  std::vector<std::string> segments;
  for (auto segment : url.encoded_segments()) segments.emplace_back(segment);
  std::string path;
  for (const auto& segment : derive_segments(std::move(segments))) path += "/" + segment;
  url.set_encoded_path(path.empty() ? "/" : path);
  return std::string(url.buffer());
}

std::vector<std::string> collect_model_ids(const json& body) {
  std::vector<std::string> ids;
  // A body that is not an object yields an empty list rather than an error.
  if (!body.is_object()) return ids;
  auto take = [&ids](std::string_view text) {
    auto trimmed = trim_unicode_whitespace(text);
    if (!trimmed.empty()) ids.emplace_back(trimmed);
  };
  for (const char* key : {"data", "models"}) {
    auto list = body.find(key);
    if (list == body.end() || !list->is_array()) continue;
    for (const auto& item : *list) {
      if (item.is_string()) {
        take(item.get_ref<const std::string&>());
      } else if (item.is_object()) {
        auto id = item.find("id");
        auto name = item.find("name");
        // An object's id wins over its name. An object with neither as a string is skipped, as is
        // any id that trims to nothing.
        if (id != item.end() && id->is_string()) take(id->get_ref<const std::string&>());
        else if (name != item.end() && name->is_string()) take(name->get_ref<const std::string&>());
      }
    }
  }
  std::stable_sort(ids.begin(), ids.end());
  // Sorting by bytes puts duplicates side by side, so unique drops repeats whether they came from
  // data or models.
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

boost::asio::awaitable<Result<AssistantModelList>> run_assistant_models(AssistantModelsRequest request,
                                                                        std::chrono::milliseconds timeout) {
  if (auto status = validate_models_request(request); !status) co_return make_error(status.error());
  auto url = models_url_from_endpoint(request.endpoint);
  if (!url) co_return make_error(url.error());
  // The derived URL went through the parser; only the key could still carry a line break.
  if (auto status = refuse_control_characters("Model discovery failed: ", {}, request.api_key, nullptr); !status) {
    co_return make_error(status.error());
  }
  HttpRequestSpec spec;
  spec.method = "GET";
  spec.url = *url;
  // No Content-Type header is sent, because the GET has no body.
  spec.headers = ai_request_headers(request.api_key, request.provider, false);
  spec.timeout = timeout;
  HttpTransfer transfer(co_await boost::asio::this_coro::executor);
  if (auto started = transfer.start(std::move(spec)); !started) {
    co_return make_error("Failed to create AI client: " + started.error());
  }
  auto response = co_await read_whole_response(transfer, "Model discovery failed: ", "models response");
  if (!response) co_return make_error(response.error());
  if (response->status < 200 || response->status > 299) {
    co_return make_error(http_failure_text("Model discovery returned ", response->status, response->body));
  }
  json body;
  try {
    body = json::parse(response->body);
  } catch (const json::exception& e) {
    co_return make_error("Failed to parse models response: " + json_reader_message(e));
  }
  // The answer's endpoint is the derived listing URL, not the configured chat endpoint.
  co_return AssistantModelList{*url, collect_model_ids(body)};
}

boost::asio::awaitable<Result<ordered_json>> request_assistant_models(TaskCall call) {
  auto request = read_models_request(call.args.value("request"));
  if (!request) co_return make_error(request.error());
  auto list = co_await run_assistant_models(std::move(*request), kModelsTimeout);
  if (!list) co_return make_error(list.error());
  co_return model_list_json(*list);
}

}  // namespace marrowlark
