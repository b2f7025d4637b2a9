#include "control_api/control_json.h"

#include <limits>
#include <vector>

#include "main/command_args.h"

namespace marrowlark {

namespace {

// The library prefixes its messages with "[json.exception.<kind>.<id>] ".
std::string reader_message(const std::exception& e) {
  std::string_view text = e.what();
  if (!text.empty() && text.front() == '[') {
    auto end = text.find("] ");
    if (end != std::string_view::npos) text.remove_prefix(end + 2);
  }
  return std::string(text);
}

std::string missing_field(std::string_view key) { return "missing field `" + std::string(key) + "`"; }

std::string invalid_type(const nlohmann::json& value, std::string_view expected) {
  return "invalid type: " + describe_json_value(value) + ", expected " + std::string(expected);
}

Result<std::uint64_t> read_unsigned(const nlohmann::json* field, std::string_view key,
                                    std::uint64_t max, std::string_view expected) {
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
  std::string duplicate;
  auto callback = [&](int, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    if (event == Event::object_start) open.emplace_back();
    else if (event == Event::object_end && !open.empty()) open.pop_back();
    else if (event == Event::key && !open.empty() && duplicate.empty()) {
      auto key = parsed.get<std::string>();
      for (const auto& seen : open.back()) {
        if (seen == key) duplicate = key;
      }
      open.back().push_back(std::move(key));
    }
    return true;
  };
  try {
    auto value = nlohmann::json::parse(text.begin(), text.end(), callback);
    if (!duplicate.empty()) return make_error("duplicate field `" + duplicate + "`");
    return value;
  } catch (const nlohmann::json::exception& e) {
    return make_error(reader_message(e));
  }
}

Status check_record_shape(const nlohmann::json& value, const RecordShape& shape) {
  if (value.is_object()) return {};
  if (value.is_array()) {
    if (value.size() == shape.field_count) return {};
    return make_error("invalid length " + std::to_string(value.size()) + ", expected struct " +
                      std::string(shape.name) + " with " + std::to_string(shape.field_count) +
                      " elements");
  }
  return make_error(invalid_type(value, "struct " + std::string(shape.name)));
}

const nlohmann::json* record_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  if (value.is_array()) return index < value.size() ? &value[index] : nullptr;
  auto found = value.find(std::string(key));
  return found == value.end() ? nullptr : &*found;
}

Result<std::string> read_string_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  const auto* field = record_field(value, key, index);
  if (field == nullptr) return make_error(missing_field(key));
  if (!field->is_string()) return make_error(invalid_type(*field, "a string"));
  return field->get<std::string>();
}

Result<std::uint32_t> read_u32_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  auto n = read_unsigned(record_field(value, key, index), key, std::numeric_limits<std::uint32_t>::max(), "u32");
  if (!n) return make_error(n.error());
  return static_cast<std::uint32_t>(*n);
}

Result<std::uint64_t> read_u64_field(const nlohmann::json& value, std::string_view key, std::size_t index) {
  return read_unsigned(record_field(value, key, index), key, std::numeric_limits<std::uint64_t>::max(), "u64");
}


}  // namespace marrowlark
