/*
 * Reads control records out of nlohmann::json values and words every failure in one fixed style:
 * "missing field", "invalid type", "invalid value", "invalid length" and "duplicate field".
 * parse_json_strict parses a body while tracking the keys of each open object, so it can refuse
 * repeats. A record is then checked with check_record_shape and read field by field. record_field
 * lets each reader take either an object keyed by name or an array addressed by position.
 * check_unrepeated_fields rescans the raw text with a SAX walker, looking only at the record's own
 * top-level keys.
 */
#include "control_api/control_json.h"

#include <limits>
#include <vector>

#include "dispatch/command_args.h"

namespace marrowlark {

// Every reader here uses this to word its type errors, and it is exported so other modules can
// word theirs the same way.
std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

namespace {

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

// Tells two failures apart. An integer that is negative or above `max` is an "invalid value";
// anything that is not an integer is an "invalid type". For example, with the u32 max, 4294967296
// is unsigned but too big, so it falls to the integer branch and gets "invalid value". -1 gets
// "invalid value" too, while 1.5 or "7" gets "invalid type".
Result<std::uint64_t> read_unsigned(const nlohmann::json* field, std::string_view key, std::uint64_t max,
                                    std::string_view expected) {
  // A null pointer means the field is absent. The optional readers filter absence out before they
  // get here.
  if (field == nullptr) return make_error(missing_field(key));
  if (field->is_number_unsigned() && field->get<std::uint64_t>() <= max) {
    return field->get<std::uint64_t>();
  }
  if (field->is_number_integer()) {
    return make_error("invalid value: " + describe_json_value(*field) + ", expected " + std::string(expected));
  }
  return make_error(invalid_type(*field, expected));
}

}  // namespace

Result<nlohmann::json> parse_json_strict(std::string_view text) {
  // Keys seen per open object, innermost last.
  std::vector<std::vector<std::string>> open;
  // Only the first duplicate is kept, and once it is set no more keys are collected. Parsing still
  // runs to the end, so a later syntax error throws and is reported instead of the duplicate.
  std::string duplicate;
  // Returns true for every event, so the parser keeps every value and the callback only observes.
  auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open.emplace_back();
    else if (event == Event::object_end && !open.empty()) open.pop_back();
    else if (event == Event::key && !open.empty() && duplicate.empty()) {
      auto key = parsed.get<std::string>();
      // The scan covers only the innermost open object's own keys. {"a":1,"a":2} sets duplicate to
      // "a", while {"a":{"a":1}} does not, because the inner object starts an empty list.
      for (const auto& seen : open.back()) {
        if (seen == key) duplicate = key;
      }
      open.back().push_back(std::move(key));
    }
    return true;
  };
  try {
    // The callback runs during this call, so `duplicate` is final when parse returns.
    auto value = nlohmann::json::parse(text.begin(), text.end(), callback);
    if (!duplicate.empty()) return make_error("duplicate field `" + duplicate + "`");
    return value;
  } catch (const nlohmann::json::exception& e) {
    // Library exceptions become an error result instead of propagating to the caller.
    return make_error(json_reader_message(e));
  }
}

// The object form is accepted without looking at its keys. Missing keys are caught later by the
// field readers, and unknown keys by none of the readers here. The array form must have exactly
// field_count items: a 3-item array for a 5-field shape gives "invalid length 3, expected struct
// ControlSendRequest with 5 elements".
Status check_record_shape(const nlohmann::json& value, const RecordShape& shape) {
  if (value.is_object()) return {};
  if (value.is_array()) {
    if (value.size() == shape.field_count) return {};
    return make_error("invalid length " + std::to_string(value.size()) + ", expected struct " +
                      std::string(shape.name) + " with " + std::to_string(shape.field_count) + " elements");
  }
  return make_error(invalid_type(value, "struct " + std::string(shape.name)));
}

// Expects an object or an array, as check_record_shape leaves them. An array index past the end
// reads as absent, not as out of range.
const nlohmann::json* record_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  if (value.is_array()) return index < value.size() ? &value[index] : nullptr;
  auto found = value.find(std::string(key));
  return found == value.end() ? nullptr : &*found;
}

Result<std::string> read_string_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  const auto* field = record_field(value, key, index);
  if (field == nullptr) return make_error(missing_field(key));
  // Only JSON strings pass; a number is not converted to text.
  if (!field->is_string()) return make_error(invalid_type(*field, "a string"));
  return field->get<std::string>();
}

Result<std::uint32_t> read_u32_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  // Reads at 64-bit width against the u32 limit, so the cast below cannot truncate.
  auto n = read_unsigned(record_field(value, key, index), key, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n) return make_error(n.error());
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint64_t> read_u64_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  return read_unsigned(record_field(value, key, index), key, std::numeric_limits<std::uint64_t>::max(), "u64");
}

Result<std::optional<std::string>> read_optional_string(const nlohmann::json& value, std::string_view key,
                                                        std::size_t index) {
  const auto* field = record_field(value, key, index);
  // A caller cannot tell an explicit null from a missing key; both give an empty optional.
  if (field == nullptr || field->is_null()) return std::optional<std::string>();
  if (!field->is_string()) return make_error(invalid_type(*field, "a string"));
  return std::optional<std::string>(field->get<std::string>());
}

Result<std::optional<std::uint64_t>> read_optional_u64(const nlohmann::json& value, std::string_view key,
                                                       std::size_t index) {
  const auto* field = record_field(value, key, index);
  if (field == nullptr || field->is_null()) return std::optional<std::uint64_t>();
  auto n = read_unsigned(field, key, std::numeric_limits<std::uint64_t>::max(), "u64");
  if (!n) return make_error(n.error());
  return std::optional<std::uint64_t>(*n);
}

Result<std::optional<bool>> read_optional_bool(const nlohmann::json& value, std::string_view key, std::size_t index) {
  const auto* field = record_field(value, key, index);
  if (field == nullptr || field->is_null()) return std::optional<bool>();
  if (!field->is_boolean()) return make_error(invalid_type(*field, "a boolean"));
  return std::optional<bool>(field->get<bool>());
}

// Stops at the first element that is not a string and returns no partial list.
Result<std::vector<std::string>> read_string_list(const nlohmann::json& value) {
  if (!value.is_array()) return make_error(invalid_type(value, "a sequence"));
  std::vector<std::string> texts;
  texts.reserve(value.size());
  for (const auto& item : value) {
    if (!item.is_string()) return make_error(invalid_type(item, "a string"));
    texts.push_back(item.get<std::string>());
  }
  return texts;
}

namespace {

// Walks the text without building it, noting the first repeat of a listed top-level key.
struct RepeatedFieldFinder : nlohmann::json_sax<nlohmann::json> {
  // This copy refers to the caller's list, so the finder must not outlive the call that built it.
  std::initializer_list<std::string_view> fields;
  // Listed top-level keys met so far, in text order.
  std::vector<std::string> seen;
  std::string repeated;
  int depth = 0;           // open objects and arrays
  bool in_object = false;  // the outermost value is an object

  explicit RepeatedFieldFinder(std::initializer_list<std::string_view> f) : fields(f) {}
  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    // Only the very first value opened can set in_object. When the top level is an array, no key
    // ever reaches the check, including keys of objects inside that array.
    if (depth++ == 0) in_object = true;
    return true;
  }
  bool end_object() override {
    --depth;
    return true;
  }
  bool start_array(std::size_t) override {
    ++depth;
    return true;
  }
  bool end_array() override {
    --depth;
    return true;
  }
  // With fields {"key"}, in {"key":1,"x":{"key":2},"key":3} the nested "key" is at depth 2 and is
  // skipped. The third key is at depth 1 and matches the one already seen, so the walk stops with
  // repeated = "key".
  bool key(string_t& key) override {
    if (depth != 1 || !in_object) return true;
    for (auto field : fields) {
      if (field != key) continue;
      for (const auto& before : seen) {
        if (before == key) {
          repeated = key;
          return false;  // the first repeat is enough
        }
      }
      seen.push_back(key);
    }
    return true;
  }
  // Returning false ends the walk without throwing; any repeat found before the error still
  // counts.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

}  // namespace

// Reports only the first repeat in text order.
Status check_unrepeated_fields(std::string_view text, std::initializer_list<std::string_view> fields) {
  RepeatedFieldFinder finder(fields);
  // A syntax error stops the walk quietly: the body reader has judged the syntax already.
  (void)nlohmann::json::sax_parse(text.begin(), text.end(), &finder);
  if (!finder.repeated.empty()) return make_error("duplicate field `" + finder.repeated + "`");
  return {};
}

}  // namespace marrowlark
