// The preset routes: GET /v1/presets lists the user's preset buttons, and POST /v1/presets/run
// types one of them, chosen by label, into a tab, as a click on the button would.
#include <algorithm>

#include "control_api/control_json.h"
#include "control_api/control_payload.h"
#include "control_api/control_routes.h"
#include "control_api/control_session.h"
#include "control_api/presets.h"
#include "base/utf8.h"
#include "terminal/pty_manager.h"

// GCC 12 pairs the runtime's aligned coroutine-frame allocation with its sized delete wrongly
// when inlining; the frame is freed by the matching function.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace marrowlark {

namespace {

constexpr const char* kActiveSelector = "active";

struct ControlPresetRunRequest {
  std::string label;
  std::optional<std::string> tab;
};

Result<ControlPresetRunRequest> read_preset_run_request(const nlohmann::json& value, std::string_view body) {
  if (auto shape = check_record_shape(value, {"ControlPresetRunRequest", 2}); !shape) return make_error(shape.error());
  if (auto once = check_unrepeated_fields(body, {"label", "tab"}); !once) return make_error(once.error());
  auto label = read_string_field(value, "label", 0);
  if (!label) return make_error(label.error());
  auto tab = read_optional_string(value, "tab", 1);
  if (!tab) return make_error(tab.error());
  return ControlPresetRunRequest{std::move(*label), std::move(*tab)};
}

// Labels match with blanks around them dropped and ASCII letters folded.
std::string label_key(std::string_view label) { return ascii_lowercase(trim_unicode_whitespace(label)); }

ControlWork handle_list_presets(ControlRequest& request) {
  auto& state = request.state;
  auto presets = load_control_presets(state);
  if (!presets) co_return server_error(presets.error());
  std::stable_sort(presets->begin(), presets->end(), [](const StoredPreset& a, const StoredPreset& b) {
    if (a.kind != b.kind) return a.kind < b.kind;
    return ascii_lowercase(a.label) < ascii_lowercase(b.label);
  });
  nlohmann::ordered_json list = nlohmann::ordered_json::array();
  for (const auto& preset : *presets) list.push_back(to_json(preset));
  co_return json_answer({{"presets", std::move(list)}});
}

ControlWork handle_run_preset(ControlRequest& request, ControlPresetRunRequest run) {
  auto& state = request.state;
  auto presets = load_control_presets(state);
  if (!presets) co_return bad_request(presets.error());
  std::string key = label_key(run.label);
  const StoredPreset* chosen = nullptr;
  int matches = 0;
  for (const auto& preset : *presets) {
    if (label_key(preset.label) != key) continue;
    chosen = &preset;
    ++matches;
  }
  if (matches == 0) co_return bad_request("Preset '" + run.label + "' was not found.");
  if (matches > 1)
    co_return bad_request("Preset '" + run.label + "' is ambiguous. Rename duplicates before using preset-run.");

  auto tab = resolve_tab_selector(state, run.tab.value_or(kActiveSelector));
  if (!tab) co_return bad_request(tab.error());
  std::string payload = preset_payload(*chosen);
  // Through the session's write queue, as the user's own typing goes; a write the tab refuses
  // (its terminal gone, its queue full) is the agent's to handle, like a tab that is not there.
  if (auto wrote = write_pty(*state.pty_manager, tab->ptyId, payload); !wrote) co_return bad_request(wrote.error());
  record_tab_input(state, tab->ptyId, payload);
  emit_control_telemetry(state, "control_cli_preset_run", {{"presetKind", kPresetKind}});

  ControlActionResponse response{true, *tab, "Ran " + chosen->kind + " '" + chosen->label + "'", {}, {}};
  co_return json_answer(to_json(response));
}

}  // namespace

ControlDecoded list_presets_route(ControlRequest& request) { return without_inputs(request, handle_list_presets); }
ControlDecoded run_preset_route(ControlRequest& request) {
  return with_body_record(request, read_preset_run_request, handle_run_preset);
}

}  // namespace marrowlark
