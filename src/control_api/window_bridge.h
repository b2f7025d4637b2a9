#pragma once
// The bridge to the main window: a control request that needs the interface to act (open, name or
// arrange tabs) is announced to the main window as an event and waits for the answer that the
// window sends back through a host command.
#include <boost/asio/awaitable.hpp>

#include <chrono>
#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "control_api/control_state.h"

namespace marrowlark {

inline constexpr const char* kControlBridgeRequestEvent = "marrowlark:control-bridge-request";
// Long enough for the window to create several tabs; short enough that an agent is not left
// hanging when no main window listens.
inline constexpr std::chrono::milliseconds kMainWindowRequestLimit = std::chrono::seconds(15);

inline constexpr const char* kMainWindowTimedOut =
    "Timed out waiting for the main window to handle the control request.";
inline constexpr const char* kMainWindowNoResponse = "Main window did not respond to the control request.";
inline constexpr const char* kMainWindowRequestFailed = "Main window request failed.";
inline constexpr const char* kMainWindowChannelClosed = "Main window response channel closed.";

// Announces `kind` with `payload` to the main window and waits at most `limit` for its answer:
// the answered value, the window's error text, or the bridge's own error. The request's entry
// in `window_requests` is gone when this returns, and also when the waiting request is abandoned
// (cancelled, or its task destroyed) before an answer came.
boost::asio::awaitable<ControlBridgeReply> request_main_window(
    ControlApiState& state, std::string kind, nlohmann::json payload,
    std::chrono::milliseconds limit = kMainWindowRequestLimit);

// Hands the main window's answer to the request waiting under `request_id`. Fails with
// "Unknown control bridge request '…'." when none waits (answered already, timed out or made
// up), and with the channel-closed text when the waiting side went away meanwhile.
Status resolve_main_window_request(ControlApiState& state, const std::string& request_id, ControlBridgeReply reply);

std::size_t pending_window_request_count(ControlApiState& state);

}  // namespace marrowlark
