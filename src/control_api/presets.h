#pragma once
// The user's preset buttons as the control API reads them: the two lists of the active profile's
// configuration, read from disk at each request, and the bytes a preset types.
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "control_api/control_state.h"
#include "base/result.h"

namespace marrowlark {

inline constexpr const char* kPresetKind = "preset";        // the command dock's list, `presets`
inline constexpr const char* kSshPresetKind = "sshPreset";  // the left dock's list, `sshPresets`

// One preset button. `command` is stored without its trailing line breaks; `sendEnter` is the
// item's own flag, or, for an older item without one, whether its command ended in a line break,
// so that an agent's run types what a click on the button types.
struct StoredPreset {
  std::string kind;
  std::string label;
  std::string command;
  bool sendEnter = false;
};

nlohmann::ordered_json to_json(const StoredPreset& preset);

// The items of `presets` (kind "preset") then of `sshPresets` (kind "sshPreset"), in file order.
// Empty or blank text holds none; anything else that is not such a configuration fails whole,
// with the JSON reader's text.
Result<std::vector<StoredPreset>> parse_stored_presets(std::string_view config_text);

// The presets of the active profile as the files hold them now.
Result<std::vector<StoredPreset>> load_control_presets(const ControlApiState& state);

// What a preset types: its command, then one carriage return when it sends Enter.
std::string preset_payload(const StoredPreset& preset);

}  // namespace marrowlark
