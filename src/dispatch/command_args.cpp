/*
 * Decodes a command's JSON arguments against its list of ArgSpec entries into a CommandArgs, whose
 * getters then read values already checked. Every failure is worded as the text the page's call
 * rejects with. decode_command_args walks the specs in order, stores null for optional keys that
 * were left out, and sends each present value to decode_one by type. Integers come back stored as
 * unsigned JSON numbers, so the getters' get<> calls read the checked type. The file also rewrites
 * lone UTF-16 surrogate escapes in raw text and strips the library's tag from reader messages.
 */
#include "dispatch/command_args.h"

#include <limits>

#include "base/utf8.h"

namespace marrowlark {

namespace {

std::string invalid_arg(std::string_view command, std::string_view key, std::string_view why) {
  return "invalid args `" + std::string(key) + "` for command `" + std::string(command) + "`: " + std::string(why);
}

// The reader's message for a value of the wrong type or out of range.
std::string invalid_value(const json& value, std::string_view expected) {
  // "invalid value" only when an integer missed a u32/u16 range. For a u16, 70000 gives "invalid
  // value: integer `70000`, expected u16", while "a" gives "invalid type: string \"a\", expected
  // u16".
  bool wrong_kind = !(value.is_number_integer() && (expected == "u32" || expected == "u16"));
  return std::string(wrong_kind ? "invalid type: " : "invalid value: ") + describe_json_value(value) + ", expected " +
         std::string(expected);
}

Result<json> decode_unsigned(const json& value, std::uint64_t max, std::string_view expected) {
  if (value.is_number_unsigned()) {
    auto n = value.get<std::uint64_t>();
    // Stored as unsigned, so the u32()/u16() getters always convert a value already known to fit.
    if (n <= max) return json(n);
  } else if (value.is_number_integer()) {
    // Values built in C++ arrive as signed integers; negative ones fall through to the range error.
    auto n = value.get<std::int64_t>();
    if (n >= 0 && static_cast<std::uint64_t>(n) <= max) return json(static_cast<std::uint64_t>(n));
  }
  // A JSON integer is required: 3.0 is a floating-point number and refused like 1.5.
  return make_error(invalid_value(value, expected));
}

Result<json> decode_one(const json& value, const ArgSpec& spec) {
  switch (spec.type) {
    case ArgType::U32: return decode_unsigned(value, std::numeric_limits<std::uint32_t>::max(), "u32");
    case ArgType::U16: return decode_unsigned(value, std::numeric_limits<std::uint16_t>::max(), "u16");
    case ArgType::Number:
      // Integers are accepted too and become doubles.
      if (value.is_number()) return json(value.get<double>());
      return make_error(invalid_value(value, "f64"));
    case ArgType::Boolean:
      if (value.is_boolean()) return value;
      return make_error(invalid_value(value, "a boolean"));
    case ArgType::BooleanOrNull:
      if (value.is_boolean() || value.is_null()) return value;
      return make_error(invalid_value(value, "a boolean or null"));
    case ArgType::Text:
      if (value.is_string()) return value;
      return make_error(invalid_value(value, "a string"));
    case ArgType::TextOrNull:
      if (value.is_string() || value.is_null()) return value;
      return make_error(invalid_value(value, "a string or null"));
    // Passes every value, including null.
    case ArgType::AnyOrNull: return value;
    case ArgType::Object:
      if (!value.is_object()) return make_error(invalid_value(value, "an object"));
      if (spec.check != nullptr) {
        if (auto status = spec.check(value); !status) return make_error(status.error());
      }
      return value;
    // There is no JSON type test here: the check alone decides, and without a check any value
    // passes.
    case ArgType::Record:
      if (spec.check != nullptr) {
        if (auto status = spec.check(value); !status) return make_error(status.error());
      }
      return value;
    case ArgType::TextMap:
      if (!value.is_object()) return make_error(invalid_value(value, "a map"));
      // The first non-string value stops the scan, and the message names its key.
      for (const auto& [k, v] : value.items()) {
        if (!v.is_string()) {
          return make_error(invalid_value(v, "a string") + " at key `" + k + "`");
        }
      }
      return value;
  }
  // Reached only for a value outside the enum's listed cases.
  return make_error("unknown argument type");
}

// Only these three types may be left out; Object, Record and TextMap are required like the rest.
bool may_be_missing(ArgType type) {
  return type == ArgType::TextOrNull || type == ArgType::AnyOrNull || type == ArgType::BooleanOrNull;
}

}  // namespace

std::string describe_json_value(const json& value) {
  switch (value.type()) {
    case json::value_t::null: return "null";
    case json::value_t::boolean: return std::string("boolean `") + (value.get<bool>() ? "true" : "false") + "`";
    case json::value_t::number_integer:
    case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
    case json::value_t::number_float: return "floating point `" + value.dump() + "`";
    case json::value_t::string: return "string " + value.dump();
    case json::value_t::array: return "sequence";
    case json::value_t::object: return "map";
    default: return "value";
  }
}

std::string json_reader_message(const std::exception& error) {
  std::string_view text = error.what();
  // For example, "[json.exception.parse_error.101] parse error …" becomes "parse error …".
  if (text.starts_with("[json.exception.")) {
    if (auto close = text.find("] "); close != std::string_view::npos) text.remove_prefix(close + 2);
  }
  return lossy_utf8(text);
}

namespace {

// The code unit of the escape `\uXXXX` at `at`, if one is there.
std::optional<unsigned> unicode_escape_at(std::string_view text, std::size_t at) {
  if (at + 6 > text.size() || text[at] != '\\' || text[at + 1] != 'u') return std::nullopt;
  unsigned unit = 0;
  for (std::size_t i = at + 2; i < at + 6; ++i) {
    char c = text[i];
    int digit = c >= '0' && c <= '9'   ? c - '0'
                : c >= 'a' && c <= 'f' ? c - 'a' + 10
                : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                       : -1;
    if (digit < 0) return std::nullopt;
    unit = unit * 16 + static_cast<unsigned>(digit);
  }
  return unit;
}

bool is_high_surrogate(unsigned unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool is_low_surrogate(unsigned unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

}  // namespace

std::optional<std::string> replace_lone_surrogate_escapes(std::string_view text) {
  std::optional<std::string> out;
  std::size_t copied = 0;  // bytes of `text` already in `out`
  // A backslash begins an escape of two bytes or of six (`\uXXXX`); outside strings it is a
  // syntax error either way, so strings need not be tracked.
  for (std::size_t at = text.find('\\'); at != std::string_view::npos; at = text.find('\\', at)) {
    auto unit = unicode_escape_at(text, at);
    if (!unit) {
      at += 2;
      continue;
    }
    if (is_high_surrogate(*unit)) {
      auto next = unicode_escape_at(text, at + 6);
      if (next && is_low_surrogate(*next)) {
        // A high half followed by a low half is a valid pair, so both escapes (12 bytes) are kept.
        at += 12;
        continue;
      }
    } else if (!is_low_surrogate(*unit)) {
      // A unit outside the surrogate range is an ordinary character.
      at += 6;
      continue;
    }
    // The copy is made only at the first lone surrogate, which is why the result is none when
    // nothing needs replacing.
    if (!out) out.emplace().reserve(text.size());
    out->append(text.substr(copied, at - copied));
    out->append("\\ufffd");
    at += 6;
    copied = at;
  }
  // The tail after the last replaced escape.
  if (out) out->append(text.substr(copied));
  return out;
}

std::string unknown_command_error(std::string_view command) { return "Command " + std::string(command) + " not found"; }

Result<CommandArgs> decode_command_args(std::string_view command, const std::vector<ArgSpec>& specs, const json& args) {
  json decoded = json::object();
  // A call without arguments is the same as an empty object; anything else must be an object.
  if (!args.is_null() && !args.is_object()) {
    return make_error("invalid args for command `" + std::string(command) +
                      "`: expected an object of arguments, found " + describe_json_value(args));
  }
  for (const auto& spec : specs) {
    std::string key(spec.key);
    auto found = args.is_object() ? args.find(key) : args.end();
    if (!args.is_object() || found == args.end()) {
      if (may_be_missing(spec.type)) {
        // Missing optional keys are stored as null so the getters' at() still finds them.
        decoded[key] = nullptr;
        continue;
      }
      // For command `x` and key `id`, this gives "invalid args `id` for command `x`: command x
      // missing required key id".
      return make_error(
          invalid_arg(command, spec.key, "command " + std::string(command) + " missing required key " + key));
    }
    auto value = decode_one(*found, spec);
    if (!value) return make_error(invalid_arg(command, spec.key, value.error()));
    // Only keys named by the specs are copied; extra keys in `args` are dropped.
    decoded[key] = std::move(*value);
  }
  return CommandArgs(std::move(decoded));
}

// at() throws for a key that was not among the specs.
std::uint32_t CommandArgs::u32(std::string_view key) const { return values_.at(std::string(key)).get<std::uint32_t>(); }
std::uint16_t CommandArgs::u16(std::string_view key) const { return values_.at(std::string(key)).get<std::uint16_t>(); }
double CommandArgs::number(std::string_view key) const { return values_.at(std::string(key)).get<double>(); }
bool CommandArgs::boolean(std::string_view key) const { return values_.at(std::string(key)).get<bool>(); }
bool CommandArgs::boolean_or(std::string_view key, bool fallback) const {
  const auto& v = values_.at(std::string(key));
  // Null, whether sent or filled in for a left-out key, gives `fallback`.
  return v.is_null() ? fallback : v.get<bool>();
}
// The reference lives as long as this CommandArgs.
const std::string& CommandArgs::text(std::string_view key) const {
  return values_.at(std::string(key)).get_ref<const std::string&>();
}
std::optional<std::string> CommandArgs::text_or_null(std::string_view key) const {
  const auto& v = values_.at(std::string(key));
  if (v.is_null()) return std::nullopt;
  return v.get<std::string>();
}
const json& CommandArgs::value(std::string_view key) const { return values_.at(std::string(key)); }

}  // namespace marrowlark
