// The typing routes: POST /v1/tabs/:selector/send writes a payload into a tab's terminal, and
// POST /v1/tabs/:selector/key writes one named control key.
#include "control_api/control_payload.h"
#include "control_api/control_routes.h"
#include "control_api/control_session.h"
#include "terminal/pty_manager.h"

namespace marrowlark {

namespace {

// The tab is resolved before the delivery, delay and payload are read, so an unknown selector is
// reported ahead of any bad option. Unlike the run route, Enter is appended only when the request
// asks for it, and no blank-payload check is made here.
ControlWork handle_send(ControlRequest& request, ControlSendRequest send) {
  auto& state = request.state;
  auto tab = resolve_tab_selector(state, request.selector);
  if (!tab) co_return bad_request(tab.error());
  auto delivery = parse_delivery(send.delivery);
  if (!delivery) co_return bad_request(delivery.error());
  auto delay = resolve_delay_ms(send.delayMs);
  if (!delay) co_return bad_request(delay.error());
  auto payload = resolve_payload_source(send.text, send.payloadBase64);
  if (!payload) co_return bad_request(payload.error());
  if (send.enter.value_or(false)) append_enter(*payload);

  // The write is awaited because deliver_payload takes the delivery mode and delay. A failed write
  // answers server_error, while every earlier refusal is a bad_request.
  auto wrote = co_await deliver_payload(*state.pty_manager, tab->ptyId, payload->bytes, *delivery, *delay);
  if (!wrote) co_return server_error(wrote.error());
  // Input is recorded only after a successful write, and as the payload's text rather than the
  // bytes sent.
  record_tab_input(state, tab->ptyId, payload->text);
  // The telemetry carries the delivery name, payload source and byte count, never the payload
  // itself.
  emit_control_telemetry(state, "control_cli_send",
                         {{"delivery", delivery_name(*delivery)},
                          {"payloadSource", payload->source},
                          {"bytesSent", payload->bytes.size()}});

  co_return action_answer(
      state, request.selector,
      {true, {}, "Sent payload to terminal.", std::string(delivery_name(*delivery)), payload->bytes.size()});
}

// Exactly one byte is written, the one control_key_byte gives for the name, straight through
// write_pty with no delivery mode or delay. A name it does not map is refused with that name
// quoted back.
ControlWork handle_key(ControlRequest& request, ControlKeyRequest key) {
  auto& state = request.state;
  auto tab = resolve_tab_selector(state, request.selector);
  if (!tab) co_return bad_request(tab.error());
  auto byte = control_key_byte(key.key);
  if (!byte) co_return bad_request("Unsupported key '" + key.key + "'.");
  std::string sent(1, *byte);
  if (auto wrote = write_pty(*state.pty_manager, tab->ptyId, sent); !wrote) co_return server_error(wrote.error());
  record_tab_input(state, tab->ptyId, sent);
  emit_control_telemetry(state, "control_cli_key", nlohmann::json::object());

  co_return action_answer(state, request.selector, {true, {}, "Sent key '" + key.key + "'.", {}, {}});
}

}  // namespace

ControlDecoded send_route(ControlRequest& request) {
  return with_body_record(request, read_control_send_request, handle_send);
}
ControlDecoded key_route(ControlRequest& request) {
  return with_body_record(request, read_control_key_request, handle_key);
}

}  // namespace marrowlark
