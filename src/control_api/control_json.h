#pragma once
// Reading control records from JSON with the reader's messages, and writing answers.
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "base/utf8.h"

namespace marrowlark {

// "invalid type: <value described>, expected <expected>".
std::string invalid_type(const nlohmann::json& value, std::string_view expected);

// Parses text, refusing a key repeated within one object. Errors are the parser's message
// without the library's "[json.exception…]" tag.
Result<nlohmann::json> parse_json_strict(std::string_view text);

// A record field: the value under `key` of an object, or the `index`th value of an array.
// Missing: "missing field `key`"; arrays of the wrong size: "invalid length …".
struct RecordShape {
  std::string_view name;    // e.g. "ControlTabSyncItem"
  std::size_t field_count;  // values in the array form
};
Status check_record_shape(const nlohmann::json& value, const RecordShape& shape);
const nlohmann::json* record_field(const nlohmann::json& value, std::string_view key, std::size_t index);

Result<std::string> read_string_field(const nlohmann::json& value, std::string_view key, std::size_t index);
Result<std::uint32_t> read_u32_field(const nlohmann::json& value, std::string_view key, std::size_t index);
Result<std::uint64_t> read_u64_field(const nlohmann::json& value, std::string_view key, std::size_t index);

// Optional fields: absent and null both read as none.
Result<std::optional<std::string>> read_optional_string(const nlohmann::json& value, std::string_view key,
                                                        std::size_t index);
Result<std::optional<std::uint64_t>> read_optional_u64(const nlohmann::json& value, std::string_view key,
                                                       std::size_t index);
Result<std::optional<bool>> read_optional_bool(const nlohmann::json& value, std::string_view key, std::size_t index);

// A list of texts: "invalid type: …, expected a sequence" or the first element's type error.
Result<std::vector<std::string>> read_string_list(const nlohmann::json& value);

// A parsed object keeps only the last of a repeated key, so a record's own fields are checked for
// repeats in the text: "duplicate field `key`". Repeats of other keys, and nested ones, are let be.
Status check_unrepeated_fields(std::string_view text, std::initializer_list<std::string_view> fields);

// Bytes that are not UTF-8 become U+FFFD, one per maximal invalid sequence.

}  // namespace marrowlark
