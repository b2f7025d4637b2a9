#pragma once
// What the typing routes share: the payload an agent sends, how it is delivered into a tab's
// terminal, and the answer of a tab action.
#include <boost/asio/awaitable.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "control_api/control_pipeline.h"
#include "base/result.h"

namespace marrowlark {

enum class ControlDelivery { Raw, SlowTyped };

// "raw" or "slow-typed", as JSON and telemetry write it.
std::string_view delivery_name(ControlDelivery delivery);

// A pause between slow-typed bytes short enough to feel like typing, long enough for programs
// that read their input byte by byte.
inline constexpr std::uint64_t kDefaultDelayMs = 14;

// Carriage return: what the Enter key sends into a terminal.
inline constexpr char kEnterByte = '\r';

struct ControlPayload {
  std::string bytes;   // written into the terminal
  std::string text;    // recorded as the tab's last input
  std::string source;  // "text" or "base64"
};

// Absent means raw; otherwise exactly "raw" or "slow-typed".
Result<ControlDelivery> parse_delivery(const std::optional<std::string>& delivery);
// Absent means the default; 0 is refused, whatever the delivery.
Result<std::uint64_t> resolve_delay_ms(const std::optional<std::uint64_t>& delay_ms);
// Exactly one of the two sources; base64 is decoded strictly.
Result<ControlPayload> resolve_payload_source(const std::optional<std::string>& text,
                                              const std::optional<std::string>& payload_base64);
// Appends one carriage return to the bytes and to the recorded text.
void append_enter(ControlPayload& payload);

// Standard base64 (RFC 4648, "+" and "/"), padded, canonical and without blanks; the error
// describes the first fault.
Result<std::string> decode_base64_strict(std::string_view encoded);

// Waits `ms` milliseconds on a timer of the runtime: the task yields, no thread sleeps. False
// when the wait was cancelled, which the server does when the request's client has gone.
boost::asio::awaitable<bool> wait_ms(std::uint64_t ms);

// What a request that stopped because its client went away ends with; nobody reads it.
inline constexpr std::string_view kClientGone = "The client closed the connection.";

// Writes through the session's write queue: raw in one write (also when empty), slow-typed one
// byte a write with the delay between bytes on a timer of the runtime. Stops at the first failed
// write, whose error it answers, and when its client goes away (kClientGone): no byte is typed
// after that.
boost::asio::awaitable<Status> deliver_payload(PtyManager& manager, std::uint32_t pty_id, std::string_view bytes,
                                               ControlDelivery delivery, std::uint64_t delay_ms);

// The byte that a named control key sends, after blanks are trimmed and ASCII letters folded.
std::optional<char> control_key_byte(std::string_view key);

// The answer of a tab action; `delivery` and `bytesSent` are written only when set.
struct ControlActionResponse {
  bool ok = true;
  ControlTabSummary tab;
  std::string detail;
  std::optional<std::string> delivery;
  std::optional<std::uint64_t> bytesSent;
};
nlohmann::ordered_json to_json(const ControlActionResponse& response);
// The answer of a tab action, with the tab resolved again to report it as it is after the work;
// 400 with the selector's message when it no longer resolves. `response.tab` is filled here.
ControlAnswer action_answer(ControlApiState& state, std::string_view selector, ControlActionResponse response);

// The request records of the typing routes, read from the parsed body. Errors are the reader's
// message, answered as a 422 by the route.
struct ControlSendRequest {
  std::optional<std::string> text;
  std::optional<std::string> payloadBase64;
  std::optional<std::string> delivery;
  std::optional<std::uint64_t> delayMs;
  std::optional<bool> enter;
};
Result<ControlSendRequest> read_control_send_request(const nlohmann::json& value, std::string_view body);

struct ControlKeyRequest {
  std::string key;
};
Result<ControlKeyRequest> read_control_key_request(const nlohmann::json& value, std::string_view body);

struct ControlRunRequest {
  std::optional<std::string> text;
  std::optional<std::string> payloadBase64;
  std::optional<std::string> delivery;
  std::optional<std::uint64_t> delayMs;
  std::optional<bool> enter;
  std::optional<std::uint64_t> chars;
  std::optional<std::uint64_t> quietMs;
  std::optional<std::uint64_t> maxWaitMs;
  std::optional<std::uint64_t> intervalMs;
  std::optional<std::string> waitForText;
  std::optional<bool> ignoreCase;
};
Result<ControlRunRequest> read_control_run_request(const nlohmann::json& value, std::string_view body);

}  // namespace marrowlark
