// GET /v1/status: proof that an agent reaches this running instance, and that the connection
// file it read is still intact.
#include "control_api/control_routes.h"
#include "control_api/control_json.h"
#include "control_api/control_start.h"

namespace marrowlark {

namespace {

ControlWork handle_status(ControlRequest& request) {
  auto& state = request.state;
  auto path = connection_file_path(state.data_dir);
  auto info = read_connection_info(path);
  if (!info) {
    co_return error_answer({static_cast<std::uint16_t>(kConnectionInfoErrorStatus), info.error()});
  }
  auto connected = control_tab_count(state);
  emit_control_telemetry(state, "control_cli_status", {{"tabCount", connected}});
  co_return json_answer(nlohmann::ordered_json{
      {"ok", true},
      {"baseUrl", info->baseUrl},
      {"infoPath", lossy_utf8(path.string())},
      {"connectedTabs", connected},
      {"instanceId", state.instance_id},
      {"windowLabel", "main"},
  });
}

}  // namespace

ControlDecoded status_route(ControlRequest& request) { return without_inputs(request, handle_status); }

}  // namespace marrowlark
