#pragma once
// Typed decoding of a command's JSON arguments, with the errors the interface receives.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace marrowlark {

using json = nlohmann::json;
using ordered_json = nlohmann::ordered_json;

enum class ArgType {
  U32,     // JSON integer 0..4294967295
  U16,     // JSON integer 0..65535
  Number,  // any JSON number, as a 64-bit float
  Boolean,
  BooleanOrNull,  // boolean, null, or the key left out
  Text,
  TextOrNull,  // string, null, or the key left out
  AnyOrNull,   // any value, null, or the key left out
  Object,      // a record of the owning subsystem, checked by `check`
  TextMap,     // an object whose values are all strings
  Record,      // any value, read by `check` (a record also comes as an array of its values)
};

// Checks a record argument; answers the reader's message ("missing field `x`") on failure.
using RecordCheck = Status (*)(const json& value);

struct ArgSpec {
  std::string_view key;
  ArgType type;
  RecordCheck check = nullptr;
};

class CommandArgs {
 public:
  explicit CommandArgs(json values) : values_(std::move(values)) {}
  std::uint32_t u32(std::string_view key) const;
  std::uint16_t u16(std::string_view key) const;
  double number(std::string_view key) const;
  bool boolean(std::string_view key) const;
  // An optional flag: `fallback` when the key was left out or null.
  bool boolean_or(std::string_view key, bool fallback) const;
  const std::string& text(std::string_view key) const;
  std::optional<std::string> text_or_null(std::string_view key) const;
  // Any / object / map values; null when an *or null* key was left out.
  const json& value(std::string_view key) const;

 private:
  json values_;
};

std::string unknown_command_error(std::string_view command);

// Decodes `args` in the order of `specs`; the first failing key stops decoding.
Result<CommandArgs> decode_command_args(std::string_view command, const std::vector<ArgSpec>& specs, const json& args);

// How a JSON value is described in type errors: `integer 70000`, `string "a"`, `null`.
std::string describe_json_value(const json& value);

// The JSON reader's message for `error`, without the library's "[json.exception…] " tag. A parse
// error quotes the bytes last read, which need not be UTF-8; the message always is.
std::string json_reader_message(const std::exception& error);

// The JSON reader refuses the string escape of a lone UTF-16 surrogate (`\ud83d` without its low
// half), which a page's JSON.stringify writes for a string cut between the two halves of a
// character. Answers `text` with each such escape written as `\ufffd` (U+FFFD) and every other
// byte kept, or none when there is no lone surrogate escape to replace.
std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text);

}  // namespace marrowlark
