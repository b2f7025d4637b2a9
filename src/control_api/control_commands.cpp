/*
 * Answers the control API's host commands. Each command that needs the shared ControlApiState
 * takes it from the call's host and refuses with kControlNotReady while it is absent, then passes
 * the work to the session, start or helper-install code. sync_control_state and
 * resolve_control_window_request feed the main window's reports and replies into that state.
 * get_control_connection_info reads the connection file under the state's data directory. The two
 * install commands use no state at all. Every command answers either a JSON value or an error
 * text.
 */
#include "control_api/control_commands.h"

#include <boost/beast/http/status.hpp>

#include "control_api/control_json.h"
#include "control_api/control_session.h"
#include "control_api/control_start.h"
#include "control_api/helper_install.h"
#include "control_api/window_bridge.h"

namespace marrowlark {

namespace {

// Hands back a borrowed pointer that may be null; each command below checks it before any other
// work.
ControlApiState* control_state(CommandCall& call) { return call.host.control.get(); }

// The state exists from the setup hook on; a call before it is a caller's mistake, not a crash.
constexpr const char* kControlNotReady = "The control API is not started.";
// resolve_control_window_request compares the origin's window label against this value.
constexpr const char* kMainWindowLabel = "main";
constexpr const char* kNotMainWindow = "Control requests can only be answered by the main Marrowlark window.";

}  // namespace

// Checks the payload by reading it fully and discarding the result, so this check and
// sync_control_state refuse the same inputs with the same message.
Status check_control_sync_payload(const json& value) {
  auto payload = read_control_sync_payload(value);
  if (!payload) return make_error(payload.error());
  return {};
}

Result<ordered_json> sync_control_state(CommandCall& call) {
  auto* state = control_state(call);
  if (state == nullptr) return make_error(kControlNotReady);
  auto payload = read_control_sync_payload(call.args.value("payload"));
  if (!payload) return make_error(payload.error());
  // The state changes only after the whole payload has been read, so a malformed report leaves the
  // state as it was.
  apply_control_sync(*state, *payload);
  return json(nullptr);
}

Result<ordered_json> resolve_control_window_request(CommandCall& call) {
  auto* state = control_state(call);
  if (state == nullptr) return make_error(kControlNotReady);
  if (call.origin.window_label != kMainWindowLabel) return make_error(kNotMainWindow);
  const std::string& id = call.args.text("requestId");
  // Starts as the generic failure. A reply with ok false and no error text still resolves the
  // request, as a failure carrying kMainWindowRequestFailed.
  ControlBridgeReply reply = make_error(kMainWindowRequestFailed);
  if (call.args.boolean("ok")) {
    reply = call.args.value("payload");
  } else if (auto error = call.args.text_or_null("error")) {
    reply = make_error(*error);
  }
  // A failure to resolve the id goes back to the calling window, with its text taken from
  // resolve_main_window_request.
  auto resolved = resolve_main_window_request(*state, id, std::move(reply));
  if (!resolved) return make_error(resolved.error());
  return json(nullptr);
}

Result<ordered_json> get_control_connection_info(CommandCall& call) {
  auto* state = control_state(call);
  if (state == nullptr) return make_error(kControlNotReady);
  auto path = connection_file_path(state->data_dir);
  auto info = read_connection_info(path);
  if (!info) {
    // The error text gets the status number and its reason phrase appended. For example, if the
    // constant were 503, the suffix would read " (503 Service Unavailable)".
    auto status = static_cast<boost::beast::http::status>(kConnectionInfoErrorStatus);
    return make_error(info.error() + " (" + std::to_string(kConnectionInfoErrorStatus) + " " +
                      std::string(boost::beast::http::obsolete_reason(status)) + ")");
  }
  // Mixes two sources: connectedTabs and instanceId come from the in-memory state at call time,
  // and the rest comes from the file as read just now.
  return ordered_json{
      {"ok", true},
      {"baseUrl", info->baseUrl},
      {"authToken", info->authToken},
      {"infoPath", lossy_utf8(path.string())},
      {"updatedAtMs", info->updatedAtMs},
      {"connectedTabs", control_tab_count(*state)},
      {"instanceId", state->instance_id},
      {"windowLabel", "main"},
  };
}

// The call is not used; any error from the installer passes through unchanged as the command's
// error.
Result<ordered_json> install_control_cli_helper(CommandCall&) {
  auto paths = install_cli_helper();
  if (!paths) return make_error(paths.error());
  return ordered_json{
      {"commandPath", paths->commandPath},
      {"scriptPath", paths->scriptPath},
      {"instructionsPath", paths->instructionsPath},
  };
}

// The installer's single path becomes the whole answer, as a JSON string.
Result<ordered_json> install_control_mcp_helper(CommandCall&) {
  auto path = install_mcp_helper();
  if (!path) return make_error(path.error());
  return ordered_json(*path);
}

}  // namespace marrowlark
