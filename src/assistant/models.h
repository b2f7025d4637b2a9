#pragma once
// Model discovery: the service's model-listing URL derived from the chat endpoint, and the ids.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "assistant/assistant_request.h"
#include "dispatch/dispatcher.h"

namespace marrowlark {

// The answer of request_assistant_models.
struct AssistantModelList {
  std::string endpoint;  // the model-listing URL that was fetched
  std::vector<std::string> models;
};
json model_list_json(const AssistantModelList& list);

// "/v1/chat/completions" → "/v1/models" and the other path rules; scheme, host, port, query and
// fragment stay. Fails with the command's error text.
Result<std::string> models_url_from_endpoint(std::string_view endpoint);

// The ids of `data` then `models` (strings, or objects' `id`, else `name`), trimmed, sorted by
// bytes, without duplicates.
std::vector<std::string> collect_model_ids(const json& body);

boost::asio::awaitable<Result<AssistantModelList>> run_assistant_models(AssistantModelsRequest request,
                                                                        std::chrono::milliseconds timeout);

// Command `request_assistant_models` {request}.
boost::asio::awaitable<Result<ordered_json>> request_assistant_models(TaskCall call);

}  // namespace marrowlark
