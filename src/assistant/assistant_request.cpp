/*
 * Reads the assistant request records from JSON command arguments and checks them before anything
 * is sent. RecordReader reads fields in the order it is called and records only the first type
 * error and the first missing field. Its status reports the type error ahead of the missing field.
 * The read functions build records with it, the check functions keep only the verdict, and the
 * validate and control-character checks run on records already read, where the first failure wins.
 */
#include "assistant/assistant_request.h"

#include <cmath>
#include <limits>

#include "assistant/text_util.h"

namespace marrowlark {

namespace {

// Reads the fields of one record in declaration order. Type errors are reported before missing
// fields, as a streaming reader meets them while visiting the keys.
class RecordReader {
 public:
  // Keeps a reference to the JSON value, which must outlive the reader; each reader here lives
  // within one function.
  explicit RecordReader(const json& value) : value_(value) {}

  // On a missing key or a wrong type, the problem is noted and out keeps its prior value.
  void text(const char* key, std::string& out) {
    auto found = value_.find(key);
    if (found == value_.end()) {
      note_missing(key);
      return;
    }
    if (!found->is_string()) {
      note_type(found.value(), "a string");
      return;
    }
    out = found->get<std::string>();
  }

  // Absent and null both leave out empty, and neither counts as a missing field.
  void optional_text(const char* key, std::optional<std::string>& out) {
    auto found = value_.find(key);
    if (found == value_.end() || found->is_null()) return;
    if (!found->is_string()) {
      note_type(found.value(), "a string");
      return;
    }
    out = found->get<std::string>();
  }

  void optional_f32(const char* key, std::optional<float>& out) {
    auto found = value_.find(key);
    if (found == value_.end() || found->is_null()) return;
    if (!found->is_number()) {
      note_type(found.value(), "f32");
      return;
    }
    // Any JSON number is accepted here and narrowed to float by to_f32.
    out = to_f32(found->get<double>());
  }

  void optional_u32(const char* key, std::optional<std::uint32_t>& out) {
    auto found = value_.find(key);
    if (found == value_.end() || found->is_null()) return;
    const json& v = found.value();
    constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
    // An unsigned integer is accepted only up to 4294967295.
    if (v.is_number_unsigned() && v.get<std::uint64_t>() <= kMax) {
      out = static_cast<std::uint32_t>(v.get<std::uint64_t>());
    } else if (v.is_number_integer()) {
      // Negative integers, and unsigned ones above the u32 range, get an "invalid value" message
      // rather than "invalid type", e.g. -1 or 4294967296.
      note_error("invalid value: " + describe_json_value(v) + ", expected u32");
    } else if (v.is_number_float() && std::floor(v.get<double>()) == v.get<double>() && v.get<double>() >= 0 &&
               v.get<double>() <= kMax) {
      // 3.0 is the same whole number as 3.
      out = static_cast<std::uint32_t>(v.get<double>());
    } else {
      // A float with a fraction, a negative or too-large float, and any non-number land here, e.g.
      // 3.5 or -1.0.
      note_type(v, "u32");
    }
  }

  // A type error wins over a missing field, whichever was met first: with endpoint missing and
  // temperature a string, the type error is reported.
  Status status() const {
    if (!type_error_.empty()) return make_error(type_error_);
    if (!missing_.empty()) return make_error("missing field `" + missing_ + "`");
    return {};
  }

 private:
  // A JSON number stored as a 32-bit float; beyond the float range it becomes an infinity.
  static float to_f32(double d) {
    // Half a unit in the last place above the largest float, (2 - 2^-24) * 2^127: nearer values
    // round down to it. Written as a literal: ldexp is a constant expression in GCC only.
    constexpr double kOverflow = 0x1.ffffffp+127;
    // NaN is kept as a float NaN.
    if (std::isnan(d)) return std::numeric_limits<float>::quiet_NaN();
    // Magnitudes at or past the halfway point above the largest float become infinities.
    // Converting a double outside float's range is undefined behaviour in C++, so the cast below
    // only sees values in range.
    if (std::fabs(d) >= kOverflow) {
      return d > 0 ? std::numeric_limits<float>::infinity() : -std::numeric_limits<float>::infinity();
    }
    return static_cast<float>(d);
  }

  void note_missing(const char* key) {
    // Only the first missing field is kept: with endpoint and model both absent, endpoint is
    // reported.
    if (missing_.empty()) missing_ = key;
  }
  void note_type(const json& v, const char* expected) {
    note_error("invalid type: " + describe_json_value(v) + ", expected " + expected);
  }
  void note_error(std::string message) {
    if (type_error_.empty()) type_error_ = std::move(message);
  }

  const json& value_;
  std::string missing_;
  std::string type_error_;
};

Status blank(const std::string& value, const char* message) {
  // Whitespace-only values count as blank, not just empty ones.
  if (trim_unicode_whitespace(value).empty()) return make_error(message);
  return {};
}

}  // namespace

Result<AssistantCompletionRequest> read_completion_request(const json& value) {
  // A value that is not an object fails before any field is read, and the message names the
  // expected record.
  if (!value.is_object()) {
    return make_error("invalid type: " + describe_json_value(value) + ", expected struct AssistantCompletionRequest");
  }
  AssistantCompletionRequest request;
  RecordReader reader(value);
  // The call order decides which missing field is reported first.
  reader.text("endpoint", request.endpoint);
  reader.text("apiKey", request.api_key);
  reader.text("model", request.model);
  reader.text("provider", request.provider);
  reader.text("systemPrompt", request.system_prompt);
  reader.text("userPrompt", request.user_prompt);
  reader.optional_f32("temperature", request.temperature);
  reader.optional_u32("maxTokens", request.max_tokens);
  reader.optional_text("referenceImageDataUrl", request.reference_image_data_url);
  reader.optional_text("referenceImageMimeType", request.reference_image_mime_type);
  reader.optional_text("referenceImageName", request.reference_image_name);
  if (auto status = reader.status(); !status) return make_error(status.error());
  return request;
}

Result<AssistantModelsRequest> read_models_request(const json& value) {
  if (!value.is_object()) {
    return make_error("invalid type: " + describe_json_value(value) + ", expected struct AssistantModelsRequest");
  }
  AssistantModelsRequest request;
  RecordReader reader(value);
  reader.text("endpoint", request.endpoint);
  reader.text("apiKey", request.api_key);
  reader.text("provider", request.provider);
  if (auto status = reader.status(); !status) return make_error(status.error());
  return request;
}

// The record is read and then discarded; only the verdict is kept.
Status check_completion_request(const json& value) {
  auto request = read_completion_request(value);
  if (!request) return make_error(request.error());
  return {};
}

Status check_models_request(const json& value) {
  auto request = read_models_request(value);
  if (!request) return make_error(request.error());
  return {};
}

// Checked in the order endpoint, API key, model; the first blank one is reported.
Status validate_completion_request(const AssistantCompletionRequest& request) {
  if (auto s = blank(request.endpoint, "Assistant endpoint is empty."); !s) return s;
  if (auto s = blank(request.api_key, "Assistant API key is empty."); !s) return s;
  return blank(request.model, "Assistant model is empty.");
}

Status validate_models_request(const AssistantModelsRequest& request) {
  if (auto s = blank(request.endpoint, "Assistant endpoint is empty."); !s) return s;
  return blank(request.api_key, "Assistant API key is empty.");
}

Status refuse_control_characters(std::string_view prefix, const std::string& endpoint, const std::string& api_key,
                                 const std::string* model) {
  // The message names the field, never its value.
  auto refuse = [&](const char* what) {
    return make_error(std::string(prefix) + "the " + what + " contains a control character");
  };
  if (has_control_character(endpoint)) return refuse("endpoint");
  if (has_control_character(api_key)) return refuse("API key");
  // A null model skips its check; models requests pass null since they have no model.
  if (model != nullptr && has_control_character(*model)) return refuse("model");
  return {};
}

Status check_completion_before_send(const AssistantCompletionRequest& request) {
  if (auto status = validate_completion_request(request); !status) return status;
  // The blank checks run first, so an empty endpoint is reported as empty, not as holding a
  // control character.
  return refuse_control_characters("AI request failed: ", request.endpoint, request.api_key, &request.model);
}

}  // namespace marrowlark
