/*
 * Matches a request's method and target against the fixed route table, and decodes form-encoded
 * query strings. `match_control_route` splits the path into segments and tries each row in table
 * order. Rows whose path matches but whose method differs add their method to the `allow` list.
 * The first row matching both path and method wins, with its selector percent-decoded and the
 * query kept raw. Without such a row the answer is 405 when some path matched and 404 otherwise.
 */
#include "control_api/control_routes.h"

#include "control_api/control_json.h"

namespace marrowlark {

namespace http = boost::beast::http;

namespace {

std::vector<std::string_view> split_segments(std::string_view path) {
  std::vector<std::string_view> segments;
  // A path without a leading '/' yields no segments, which no pattern matches. A trailing slash
  // yields an empty last segment: "/v1/tabs/" gives "v1", "tabs", "" and matches no row.
  if (path.empty() || path.front() != '/') return segments;
  path.remove_prefix(1);
  for (;;) {
    auto slash = path.find('/');
    segments.push_back(path.substr(0, slash));
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return segments;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// "%XX" escapes become bytes; a '%' that starts no escape stays as it is.
std::string percent_decode(std::string_view text, bool plus_as_space = false) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (plus_as_space && text[i] == '+') {
      out.push_back(' ');
      continue;
    }
    // Both hex digits must lie inside the text: a trailing "%4" stays literal, and so does "%zz".
    if (text[i] == '%' && i + 2 < text.size()) {
      int high = hex_value(text[i + 1]);
      int low = hex_value(text[i + 2]);
      if (high >= 0 && low >= 0) {
        // The decoded byte can be anything, even '/' or NUL. Splitting happens before decoding, so
        // "%2F" in a selector does not add a segment.
        out.push_back(static_cast<char>(high * 16 + low));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

// Fills `selector` when the pattern has one.
bool matches(std::string_view pattern, const std::vector<std::string_view>& segments, std::string_view& selector) {
  auto parts = split_segments(pattern);
  if (parts.size() != segments.size()) return false;
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (parts[i] == ":selector") {
      // An empty segment never fills the selector: "/v1/tabs//read" matches no row.
      if (segments[i].empty()) return false;
      selector = segments[i];
    } else if (parts[i] != segments[i]) {
      return false;
    }
  }
  return true;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> decode_form_query(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  while (!query.empty()) {
    auto amp = query.find('&');
    auto pair = query.substr(0, amp);
    query.remove_prefix(amp == std::string_view::npos ? query.size() : amp + 1);
    // "a&&b" skips the empty pair. "=x" keeps a pair with an empty key, and "a" alone gets an
    // empty value.
    if (pair.empty()) continue;
    auto equals = pair.find('=');
    auto key = pair.substr(0, equals);
    auto value = equals == std::string_view::npos ? std::string_view() : pair.substr(equals + 1);
    // Example: "a+b%3D" decodes to "a b="; bytes left invalid after decoding are replaced rather
    // than refused.
    pairs.emplace_back(lossy_utf8(percent_decode(key, true)), lossy_utf8(percent_decode(value, true)));
  }
  return pairs;
}

const std::vector<ControlRoute>& control_routes() {
  using http::verb;
  // Built once, on first call. Rows sharing a path, such as GET and POST "/v1/tabs", are told
  // apart by method alone.
  static const std::vector<ControlRoute> routes = {
      {verb::get, "/v1/status", status_route},
      {verb::get, "/v1/tabs", list_tabs_route},
      {verb::post, "/v1/tabs", create_tab_route},
      {verb::get, "/v1/tabs/:selector/read", read_route},
      {verb::post, "/v1/tabs/:selector/send", send_route},
      {verb::post, "/v1/tabs/:selector/run", run_route},
      {verb::post, "/v1/tabs/:selector/key", key_route},
      {verb::post, "/v1/tabs/:selector/rename", rename_tab_route},
      {verb::post, "/v1/layout/open", open_layout_route},
      {verb::get, "/v1/presets", list_presets_route},
      {verb::post, "/v1/presets/run", run_preset_route},
  };
  return routes;
}

RouteMatch match_control_route(http::verb method, std::string_view target) {
  RouteMatch match;
  auto question = target.find('?');
  std::string_view path = target.substr(0, question);
  // The query is kept raw; `decode_form_query` or the route's reader decodes it later.
  if (question != std::string_view::npos) match.query = std::string(target.substr(question + 1));
  auto segments = split_segments(path);

  std::string allow;
  for (const auto& route : control_routes()) {
    std::string_view selector;
    if (!matches(route.path, segments, selector)) continue;
    if (route.method != method) {
      if (!allow.empty()) allow += ",";
      // Example: DELETE "/v1/tabs" collects "GET,POST" and ends as a 405 with that `allow`.
      allow += std::string(http::to_string(route.method));
      continue;
    }
    match.route = &route;
    // Decoded without turning '+' into a blank, so a selector like "+7" reaches the PTY id rule
    // intact.
    match.selector = percent_decode(selector);
    // Decoding can produce bytes that are not UTF-8, such as "%FF"; such a request gets a 400 and
    // no route.
    if (!is_valid_utf8(match.selector)) {
      match.route = nullptr;
      match.refusal = plain_refusal(http_status::kBadRequest, "Invalid URL: the path segment is not valid UTF-8");
    }
    return match;
  }
  // The refusal has no content type and so no body, only a status and, for a 405, the `allow`
  // list.
  ControlAnswer refusal;
  refusal.status = allow.empty() ? http_status::kNotFound : http_status::kMethodNotAllowed;
  refusal.allow = std::move(allow);
  match.refusal = std::move(refusal);
  return match;
}

}  // namespace marrowlark
