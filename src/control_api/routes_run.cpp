// POST /v1/tabs/:selector/run: types a command into a tab, then watches the tab's stored output
// until an awaited text shows up, the output stays unchanged for a quiet time, or a deadline
// passes. The looks wait on timers, so a waiting run holds no thread and no lock.
#include <limits>

#include "control_api/control_payload.h"
#include "control_api/control_routes.h"
#include "control_api/control_session.h"
#include "control_api/output_tail.h"
#include "base/utf8.h"
#include "terminal/pty_manager.h"

namespace marrowlark {

namespace {

// Defaults of the wait: a command's output usually settles within a second; most finish within
// eight; four looks a second answer promptly at little cost.
constexpr std::uint64_t kDefaultQuietMs = 1200;
constexpr std::uint64_t kDefaultMaxWaitMs = 8000;
constexpr std::uint64_t kDefaultIntervalMs = 250;
// The watched tail: enough for a screenful of a long command's output; never more than is stored.
constexpr std::uint64_t kDefaultRunChars = 12000;
constexpr std::uint64_t kMinRunChars = 1;
constexpr std::uint64_t kMaxRunChars = kControlOutputMaxChars;

void strip_trailing_line_breaks(std::string& text) {
  while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
}

std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}

std::uint64_t elapsed_since(std::uint64_t from, std::uint64_t to) { return to > from ? to - from : 0; }

ControlWork handle_run(ControlRequest& request, ControlRunRequest run) {
  auto& state = request.state;
  auto delivery = parse_delivery(run.delivery);
  if (!delivery) co_return bad_request(delivery.error());
  auto delay = resolve_delay_ms(run.delayMs);
  if (!delay) co_return bad_request(delay.error());
  auto payload = resolve_payload_source(run.text, run.payloadBase64);
  if (!payload) co_return bad_request(payload.error());
  if (payload->bytes.empty() || !has_non_blank(payload->text)) co_return bad_request("Run payload is required.");
  if (payload->source == "text") {
    strip_trailing_line_breaks(payload->text);
    payload->bytes = payload->text;
  }
  std::uint64_t quiet_ms = run.quietMs.value_or(kDefaultQuietMs);
  std::uint64_t max_wait_ms = run.maxWaitMs.value_or(kDefaultMaxWaitMs);
  std::uint64_t interval_ms = run.intervalMs.value_or(kDefaultIntervalMs);
  std::uint64_t chars = std::clamp(run.chars.value_or(kDefaultRunChars), kMinRunChars, kMaxRunChars);
  if (quiet_ms == 0) co_return bad_request("quietMs must be greater than 0.");
  if (max_wait_ms == 0) co_return bad_request("maxWaitMs must be greater than 0.");
  if (interval_ms == 0) co_return bad_request("intervalMs must be greater than 0.");

  auto target = resolve_tab_selector(state, request.selector);
  if (!target) co_return bad_request(target.error());
  if (run.enter.value_or(true)) append_enter(*payload);
  auto wrote = co_await deliver_payload(*state.pty_manager, target->ptyId, payload->bytes, *delivery, *delay);
  if (!wrote) co_return server_error(wrote.error());
  record_tab_input(state, target->ptyId, payload->text);

  std::optional<std::string> awaited;
  if (run.waitForText) awaited = run.ignoreCase.value_or(false) ? ascii_lowercase(*run.waitForText) : *run.waitForText;
  std::uint64_t start = now_ms();
  std::uint64_t deadline = saturating_add(start, max_wait_ms);
  std::optional<std::uint64_t> seen_stamp;  // with `seen_tail`, what changed last
  std::string seen_tail;
  std::uint64_t last_change = now_ms();
  std::string_view reason;
  ControlTabSummary seen_tab;
  std::uint64_t now = start;
  for (;;) {
    std::string tail;
    std::optional<std::string> lost;
    {
      // A look copies the record and the tail only, so the reader thread is held up briefly.
      std::lock_guard lock(state.control_session.lock);
      auto look = find_selected_tab(state.control_session, request.selector);
      if (look) {
        seen_tab = tab_summary(**look);
        tail = tail_chars((*look)->output.text(), chars).first;
      } else {
        lost = look.error();
      }
    }
    if (lost) co_return bad_request(std::move(*lost));
    now = now_ms();
    if (seen_stamp != seen_tab.lastUpdatedAtMs || tail != seen_tail) {
      seen_stamp = seen_tab.lastUpdatedAtMs;
      seen_tail = std::move(tail);
      last_change = now;
    }
    if (awaited) {
      bool found = run.ignoreCase.value_or(false) ? ascii_lowercase(seen_tail).find(*awaited) != std::string::npos
                                                  : seen_tail.find(*awaited) != std::string::npos;
      if (found) {
        reason = "matched-text";
        break;
      }
    }
    if (elapsed_since(last_change, now) >= quiet_ms) {
      reason = "quiet";
      break;
    }
    if (now >= deadline) {
      reason = "timeout";
      break;
    }
    if (!co_await wait_ms(interval_ms)) {
      co_return error_answer({http_status::kInternalServerError, std::string(kClientGone)});
    }
  }

  bool matched = reason == "matched-text";
  bool timed_out = reason == "timeout";
  emit_control_telemetry(state, "control_cli_run",
                         {{"delivery", delivery_name(*delivery)},
                          {"payloadSource", payload->source},
                          {"bytesSent", payload->bytes.size()},
                          {"completionReason", reason},
                          {"timedOut", timed_out},
                          {"waitForText", matched}});
  co_return json_answer(nlohmann::ordered_json{
      {"ok", true},
      {"tab", to_json(seen_tab)},
      {"detail", "Ran payload on tab '" + request.selector + "'."},
      {"delivery", delivery_name(*delivery)},
      {"bytesSent", payload->bytes.size()},
      {"text", std::move(seen_tail)},
      {"chars", chars},
      {"elapsedMs", elapsed_since(start, now)},
      {"timedOut", timed_out},
      {"stable", !timed_out},
      {"completionReason", reason},
      {"matchedText", matched ? nlohmann::ordered_json(*run.waitForText) : nlohmann::ordered_json(nullptr)},
  });
}

}  // namespace

ControlDecoded run_route(ControlRequest& request) {
  return with_body_record(request, read_control_run_request, handle_run);
}

}  // namespace marrowlark
