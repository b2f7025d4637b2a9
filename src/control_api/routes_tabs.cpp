// The tab routes: GET /v1/tabs lists every tab the control API can address.
#include "control_api/control_routes.h"

namespace marrowlark {

boost::asio::awaitable<ControlAnswer> handle_list_tabs(ControlRequest& request) {
  auto& state = request.state;
  if (auto refused = check_control_token(state, request.headers)) co_return error_answer(*refused);
  auto records = snapshot_tabs(state);
  emit_control_telemetry(state, "control_cli_tabs", {{"tabCount", records.size()}});
  nlohmann::ordered_json answer = nlohmann::ordered_json::object();
  write_tab_list(answer, records);
  co_return json_answer(answer);
}

}  // namespace marrowlark
