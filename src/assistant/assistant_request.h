#pragma once
// The two request records the interface sends with the assistant commands, how they are read
// from the command arguments, and the checks made before any network work.
#include <cstdint>
#include <optional>
#include <string>

#include "dispatch/command_args.h"

namespace marrowlark {

// Argument `request` of request_assistant_completion and request_assistant_completion_stream.
struct AssistantCompletionRequest {
  std::string endpoint;
  std::string api_key;  // `apiKey`
  std::string model;
  std::string provider;
  std::string system_prompt;  // `systemPrompt`
  std::string user_prompt;    // `userPrompt`
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;               // `maxTokens`
  std::optional<std::string> reference_image_data_url;   // `referenceImageDataUrl`
  std::optional<std::string> reference_image_mime_type;  // accepted, not used
  std::optional<std::string> reference_image_name;       // accepted, not used
};

// Argument `request` of request_assistant_models.
struct AssistantModelsRequest {
  std::string endpoint;
  std::string api_key;  // `apiKey`
  std::string provider;
};

// Reads the records; failures carry the reader's message ("missing field `endpoint`").
Result<AssistantCompletionRequest> read_completion_request(const json& value);
Result<AssistantModelsRequest> read_models_request(const json& value);

// The `check` functions of the command table's `request` arguments.
Status check_completion_request(const json& value);
Status check_models_request(const json& value);

// The blank-value checks, first failure wins; nothing is sent when one fails.
Status validate_completion_request(const AssistantCompletionRequest& request);
Status validate_models_request(const AssistantModelsRequest& request);

// Refuses values that could inject into the request line or headers (CR, LF, other controls).
// `prefix` is the command's send-failure prefix; the API key is never quoted.
Status refuse_control_characters(std::string_view prefix, const std::string& endpoint, const std::string& api_key,
                                 const std::string* model);

// Both checks of a chat completion, plain or streamed, before anything is sent.
Status check_completion_before_send(const AssistantCompletionRequest& request);

}  // namespace marrowlark
