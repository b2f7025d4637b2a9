/*
 * Reads command presets from the stored configuration text. parse_config parses the text while
 * watching parse events, so that repeated keys in the preset sections are refused.
 * parse_stored_presets then reads the "presets" list and the "sshPresets" list through read_list
 * and read_preset, tagging each item with its list's kind. load_control_presets fetches the text
 * through the state's reader, and preset_payload turns a preset into the text to send.
 */
#include "control_api/presets.h"

#include <set>

#include "control_api/control_json.h"
#include "control_api/control_session.h"
#include "dispatch/command_args.h"

namespace marrowlark {

namespace {

constexpr const char* kPresetsKey = "presets";
constexpr const char* kSshPresetsKey = "sshPresets";

bool is_line_break(char c) { return c == '\r' || c == '\n'; }

// Parses the configuration, refusing a repeated list key or a key repeated inside a preset item.
// Keys of the other sections are not the control API's to judge.
Result<nlohmann::json> parse_config(std::string_view text) {
  std::string repeated;
  std::set<std::string> top_keys;
  std::set<std::string> item_keys;
  std::string list;  // the top-level key whose value is being read
  auto callback = [&](int depth, nlohmann::json::parse_event_t event, nlohmann::json& parsed) {
    using Event = nlohmann::json::parse_event_t;
    // After the first repeat, later events are ignored, but parsing runs to the end; the repeat is
    // reported only after parse returns.
    if (!repeated.empty()) return true;
    // Depth 1 events are top-level keys. `list` records which section is being read, and a repeat
    // is refused only for the two list keys.
    if (event == Event::key && depth == 1) {
      list = parsed.get<std::string>();
      bool is_list = list == kPresetsKey || list == kSshPresetsKey;
      if (is_list && !top_keys.insert(list).second) repeated = list;
    } else if (event == Event::object_start && depth == 2) {
      item_keys.clear();
    } else if (event == Event::key && depth == 3 && (list == kPresetsKey || list == kSshPresetsKey)) {
      if (!item_keys.insert(parsed.get<std::string>()).second) repeated = parsed.get<std::string>();
    }
    return true;
  };
  // The interface writes a label cut between the halves of a character as a lone surrogate escape.
  auto repaired = replace_lone_surrogate_escapes(text);
  // `text` now views storage owned by `repaired`, which lives until the function returns.
  if (repaired) text = *repaired;
  try {
    auto value = nlohmann::json::parse(text.begin(), text.end(), callback);
    if (!repeated.empty()) return make_error("duplicate field `" + repeated + "`");
    return value;
  } catch (const nlohmann::json::exception& e) {
    return make_error(json_reader_message(e));
  }
}

Result<StoredPreset> read_preset(const nlohmann::json& item, std::string kind) {
  if (!item.is_object()) return make_error(invalid_type(item, "struct StoredPreset"));
  auto label = read_string_field(item, "label", 0);
  if (!label) return make_error(label.error());
  auto command = read_string_field(item, "command", 0);
  if (!command) return make_error(command.error());
  auto send_enter = read_optional_bool(item, "sendEnter", 0);
  if (!send_enter) return make_error(send_enter.error());
  // A stored kind is replaced by the list's, but must still be text.
  if (auto stored = read_optional_string(item, "kind", 0); !stored) return make_error(stored.error());
  std::string typed = std::move(*command);
  // Trailing CR and LF are stripped. A missing sendEnter defaults to whether any were there, so
  // "ls\r\n" becomes command "ls" with sendEnter true.
  bool ended_in_break = !typed.empty() && is_line_break(typed.back());
  while (!typed.empty() && is_line_break(typed.back())) typed.pop_back();
  return StoredPreset{std::move(kind), std::move(*label), std::move(typed), send_enter->value_or(ended_in_break)};
}

Status read_list(const nlohmann::json& config, const char* key, const char* kind, std::vector<StoredPreset>& out) {
  auto found = config.find(key);
  // A missing list is not an error; it simply adds no presets.
  if (found == config.end()) return {};
  if (!found->is_array()) return make_error(invalid_type(*found, "a sequence"));
  for (const auto& item : *found) {
    auto preset = read_preset(item, kind);
    // The first bad item fails the whole read with its error; items already pushed are discarded
    // along with the result.
    if (!preset) return make_error(preset.error());
    out.push_back(std::move(*preset));
  }
  return {};
}

}  // namespace

nlohmann::ordered_json to_json(const StoredPreset& preset) {
  return {{"kind", preset.kind}, {"label", preset.label}, {"command", preset.command}, {"sendEnter", preset.sendEnter}};
}

Result<std::vector<StoredPreset>> parse_stored_presets(std::string_view config_text) {
  std::vector<StoredPreset> presets;
  // Text that is empty or all blank gives an empty list without parsing.
  if (!has_non_blank(config_text)) return presets;
  auto config = parse_config(config_text);
  if (!config) return make_error(config.error());
  if (!config->is_object()) return make_error(invalid_type(*config, "struct StoredConfig"));
  // Plain presets come first in the result, followed by SSH presets, each in stored order.
  if (auto read = read_list(*config, kPresetsKey, kPresetKind, presets); !read) return make_error(read.error());
  if (auto read = read_list(*config, kSshPresetsKey, kSshPresetKind, presets); !read) return make_error(read.error());
  return presets;
}

Result<std::vector<StoredPreset>> load_control_presets(const ControlApiState& state) {
  // The state has no reader unless one was assigned, and this call reports that case as an error.
  if (!state.read_stored_config) return make_error("The configuration cannot be read here.");
  auto text = state.read_stored_config(state.data_dir);
  if (!text) return make_error(text.error());
  return parse_stored_presets(*text);
}

std::string preset_payload(const StoredPreset& preset) {
  // sendEnter appends a carriage return. For example, command "ls" is sent as "ls\r".
  return preset.sendEnter ? preset.command + '\r' : preset.command;
}

}  // namespace marrowlark
