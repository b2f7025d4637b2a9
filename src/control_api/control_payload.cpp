/*
 * Turns control requests into bytes for a terminal. Request records are read from a parsed body
 * (object or array form) together with its raw text. The payload comes from exactly one of plain
 * text or strict base64, and named keys map to single control bytes. deliver_payload writes bytes
 * to a PTY either in one write or one byte at a time with a timer pause between bytes.
 * parse_delivery and resolve_delay_ms check mode and delay separately, and answers are built as
 * JSON with the resolved tab attached.
 */
#include "control_api/control_payload.h"

#include <boost/asio/as_tuple.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/this_coro.hpp>
#include <boost/asio/use_awaitable.hpp>

#include <array>
#include <chrono>
#include <limits>

#include "control_api/control_json.h"
#include "base/utf8.h"
#include "terminal/pty_manager.h"

namespace marrowlark {

namespace asio = boost::asio;

namespace {

// A symbol's index in this alphabet is its six-bit value.
constexpr std::string_view kBase64Alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char kBase64Pad = '=';
// Marks every byte outside the alphabet in the lookup table. The pad symbol is marked too, and the
// decoder handles it on its own.
constexpr int kNotBase64 = -1;
// Four symbols carry three bytes; a group ends in at most two pad symbols.
constexpr std::size_t kBase64Group = 4;
constexpr int kBitsPerSymbol = 6;

// Built at compile time with one entry per byte value, so decoding a symbol is a single table
// read.
constexpr std::array<int, 256> base64_values() {
  std::array<int, 256> values{};
  for (auto& v : values) v = kNotBase64;
  for (std::size_t i = 0; i < kBase64Alphabet.size(); ++i) {
    values[static_cast<unsigned char>(kBase64Alphabet[i])] = static_cast<int>(i);
  }
  return values;
}
constexpr auto kBase64Values = base64_values();

// Gives the byte as a decimal number, e.g. '!' at position 7 yields "Invalid symbol 33, offset
// 7.".
std::string invalid_symbol(std::string_view what, unsigned char byte, std::size_t offset) {
  return std::string(what) + " " + std::to_string(byte) + ", offset " + std::to_string(offset) + ".";
}

struct KeyRow {
  std::string_view name;
  char byte;
};
// Names are compared exactly after control_key_byte trims and lower-cases the input, which is why
// several aliases share one byte.
constexpr KeyRow kControlKeys[] = {
    {"enter", '\r'},    {"return", '\r'}, {"tab", '\t'},      {"esc", '\x1b'}, {"escape", '\x1b'}, {"^c", '\x03'},
    {"ctrl+c", '\x03'}, {"^d", '\x04'},   {"ctrl+d", '\x04'}, {"^z", '\x1a'},  {"ctrl+z", '\x1a'},
};

}  // namespace

std::string_view delivery_name(ControlDelivery delivery) {
  // Any value other than SlowTyped is named raw.
  return delivery == ControlDelivery::SlowTyped ? "slow-typed" : "raw";
}

Result<ControlDelivery> parse_delivery(const std::optional<std::string>& delivery) {
  // Absent means Raw. Matching is exact and case-sensitive, so "Raw" is refused.
  if (!delivery || *delivery == "raw") return ControlDelivery::Raw;
  if (*delivery == "slow-typed") return ControlDelivery::SlowTyped;
  return make_error("delivery must be one of: raw, slow-typed. Received '" + *delivery + "'.");
}

// Absent takes kDefaultDelayMs and zero is refused. There is no upper bound here; wait_ms caps
// overlong waits.
Result<std::uint64_t> resolve_delay_ms(const std::optional<std::uint64_t>& delay_ms) {
  if (!delay_ms) return kDefaultDelayMs;
  if (*delay_ms == 0) return make_error("delayMs must be greater than 0.");
  return *delay_ms;
}

// Strict decoding: every symbol must be in the alphabet, pads may appear only at the end and
// exactly as many as the last group needs, and unused trailing bits must be zero. White space is
// not allowed.
Result<std::string> decode_base64_strict(std::string_view encoded) {
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    auto byte = static_cast<unsigned char>(encoded[i]);
    if (kBase64Values[byte] == kNotBase64 && byte != kBase64Pad) {
      return make_error(invalid_symbol("Invalid symbol", byte, i));
    }
  }
  std::size_t pad = 0;
  while (pad < encoded.size() && encoded[encoded.size() - 1 - pad] == kBase64Pad) ++pad;
  std::string_view symbols = encoded.substr(0, encoded.size() - pad);
  // Padding belongs at the end only.
  if (auto inner = symbols.find(kBase64Pad); inner != std::string_view::npos) {
    return make_error(invalid_symbol("Invalid symbol", static_cast<unsigned char>(kBase64Pad), inner));
  }
  // For "QQ==": 2 symbols, leftover 2, expected_pad 2, so it passes. "QQ=" fails with Invalid
  // padding, "QQ" fails the same way because padding is required, and "Q" fails on length.
  std::size_t leftover = symbols.size() % kBase64Group;
  // One symbol alone holds only six bits: no byte can end there.
  if (leftover == 1) return make_error("Invalid input length.");
  std::size_t expected_pad = leftover == 0 ? 0 : kBase64Group - leftover;
  if (pad != expected_pad) return make_error("Invalid padding.");

  std::string out;
  // Three bytes per whole group, plus at most two for a final partial group.
  out.reserve(symbols.size() / kBase64Group * 3 + 2);
  // acc gathers six bits per symbol. Whenever eight or more bits wait, their top eight form the
  // next byte and `bits` keeps the count left below them. Bits shifted out of the 32-bit acc were
  // already emitted.
  std::uint32_t acc = 0;
  int bits = 0;
  for (char c : symbols) {
    acc = (acc << kBitsPerSymbol) | static_cast<std::uint32_t>(kBase64Values[static_cast<unsigned char>(c)]);
    bits += kBitsPerSymbol;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xFF));
    }
  }
  // The bits below the last whole byte must be zero, or two encodings would give one payload.
  if (bits > 0 && (acc & ((1u << bits) - 1)) != 0) {
    std::size_t last = symbols.size() - 1;
    return make_error(invalid_symbol("Invalid last symbol", static_cast<unsigned char>(symbols[last]), last));
  }
  return out;
}

Result<ControlPayload> resolve_payload_source(const std::optional<std::string>& text,
                                              const std::optional<std::string>& payload_base64) {
  // Both sources or neither is refused.
  if (text.has_value() == payload_base64.has_value()) {
    return make_error("Provide exactly one payload source: text or payloadBase64.");
  }
  // The third field names the source. Text serves as its own display copy, while decoded base64
  // gets a lossy UTF-8 display copy, so invalid bytes show as U+FFFD but the bytes sent stay
  // exact.
  if (text) return ControlPayload{*text, *text, "text"};
  auto bytes = decode_base64_strict(*payload_base64);
  if (!bytes) return make_error("payloadBase64 must be valid base64: " + bytes.error());
  auto shown = lossy_utf8(*bytes);
  return ControlPayload{std::move(*bytes), std::move(shown), "base64"};
}

// Adds the byte to both copies so the shown text keeps matching what is sent.
void append_enter(ControlPayload& payload) {
  payload.bytes.push_back(kEnterByte);
  payload.text.push_back(kEnterByte);
}

// Answers false when the coroutine is already cancelled or the wait ends with an error
// (cancellation included). Answers true only after the full delay.
asio::awaitable<bool> wait_ms(std::uint64_t ms) {
  // A wait beyond what the timer's clock can hold waits as long as it can.
  using Ms = std::chrono::milliseconds;
  constexpr auto kLongestWait = std::chrono::duration_cast<Ms>(asio::steady_timer::duration::max()).count();
  if ((co_await asio::this_coro::cancellation_state).cancelled() != asio::cancellation_type::none) co_return false;
  asio::steady_timer timer(co_await asio::this_coro::executor);
  timer.expires_after(Ms(static_cast<Ms::rep>(std::min<std::uint64_t>(ms, kLongestWait))));
  auto [ec] = co_await timer.async_wait(asio::as_tuple(asio::use_awaitable));
  co_return !ec;
}

// Raw mode writes all bytes in one write_pty call. Slow-typed mode writes one byte per call and
// waits between bytes but not after the last, so 4 bytes at 50 ms wait 150 ms in all; a multi-byte
// character goes out split across writes. A failed write stops at once with its error, and an
// interrupted wait answers kClientGone after the earlier bytes have already gone out.
asio::awaitable<Status> deliver_payload(PtyManager& manager, std::uint32_t pty_id, std::string_view bytes,
                                        ControlDelivery delivery, std::uint64_t delay_ms) {
  if (delivery == ControlDelivery::Raw) co_return write_pty(manager, pty_id, bytes);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (auto wrote = write_pty(manager, pty_id, bytes.substr(i, 1)); !wrote) co_return wrote;
    if (i + 1 < bytes.size() && !co_await wait_ms(delay_ms)) co_return make_error(std::string(kClientGone));
  }
  co_return Status{};
}

std::optional<char> control_key_byte(std::string_view key) {
  // E.g. "  Ctrl+C " becomes "ctrl+c" and is found. Only ASCII letters are folded, and an unknown
  // name answers nullopt.
  std::string name = ascii_lowercase(trim_unicode_whitespace(key));
  for (const auto& row : kControlKeys) {
    if (row.name == name) return row.byte;
  }
  return std::nullopt;
}

nlohmann::ordered_json to_json(const ControlActionResponse& response) {
  nlohmann::ordered_json out{{"ok", response.ok}, {"tab", to_json(response.tab)}, {"detail", response.detail}};
  // delivery and bytesSent appear only when set, so a response without them has no such keys
  // rather than null values.
  if (response.delivery) out["delivery"] = *response.delivery;
  if (response.bytesSent) out["bytesSent"] = *response.bytesSent;
  return out;
}

ControlAnswer action_answer(ControlApiState& state, std::string_view selector, ControlActionResponse response) {
  auto tab = resolve_tab_selector(state, selector);
  // A selector that does not resolve turns the whole answer into a bad request carrying the
  // resolver's text, and the prepared response is dropped.
  if (!tab) return error_answer({http_status::kBadRequest, tab.error()});
  response.tab = std::move(*tab);
  return json_answer(to_json(response));
}

namespace {

// Reads one optional field into `target`; false (with `error` set) when it does not fit.
template <class T, class Reader>
bool read_into(std::optional<T>& target, Reader reader, const nlohmann::json& value, std::string_view key,
               std::size_t index, std::string& error) {
  // `reader` is one of the read_optional_* functions. On success, `target` takes its optional,
  // which may itself be empty.
  auto read = reader(value, key, index);
  if (!read) {
    error = read.error();
    return false;
  }
  target = std::move(*read);
  return true;
}

// The payload keys that the send and run records share, in their order.
template <class Request>
bool read_payload_keys(const nlohmann::json& value, Request& r, std::string& error) {
  // The indexes 0 to 4 are these keys' array positions in both records. The && chain stops at the
  // first failing field, so `error` holds that field's message.
  return read_into(r.text, read_optional_string, value, "text", 0, error) &&
         read_into(r.payloadBase64, read_optional_string, value, "payloadBase64", 1, error) &&
         read_into(r.delivery, read_optional_string, value, "delivery", 2, error) &&
         read_into(r.delayMs, read_optional_u64, value, "delayMs", 3, error) &&
         read_into(r.enter, read_optional_bool, value, "enter", 4, error);
}

}  // namespace

Result<ControlSendRequest> read_control_send_request(const nlohmann::json& value, std::string_view body) {
  // Checks run in order: shape, then repeats in the raw body, then the fields. A body that is both
  // repeated and mistyped reports the repeat, and the 5 must match the keys read by
  // read_payload_keys.
  if (auto shape = check_record_shape(value, {"ControlSendRequest", 5}); !shape) return make_error(shape.error());
  if (auto once = check_unrepeated_fields(body, {"text", "payloadBase64", "delivery", "delayMs", "enter"}); !once) {
    return make_error(once.error());
  }
  ControlSendRequest r;
  std::string error;
  if (read_payload_keys(value, r, error)) return r;
  return make_error(error);
}

Result<ControlKeyRequest> read_control_key_request(const nlohmann::json& value, std::string_view body) {
  if (auto shape = check_record_shape(value, {"ControlKeyRequest", 1}); !shape) return make_error(shape.error());
  if (auto once = check_unrepeated_fields(body, {"key"}); !once) return make_error(once.error());
  // The key is required; a missing or non-string key refuses the whole request.
  auto key = read_string_field(value, "key", 0);
  if (!key) return make_error(key.error());
  return ControlKeyRequest{std::move(*key)};
}

// The run record's first five positions are the payload keys, followed by positions 5 to 10. The
// shape count of 11, the repeat list and these indexes must stay in step.
Result<ControlRunRequest> read_control_run_request(const nlohmann::json& value, std::string_view body) {
  if (auto shape = check_record_shape(value, {"ControlRunRequest", 11}); !shape) return make_error(shape.error());
  if (auto once = check_unrepeated_fields(body, {"text", "payloadBase64", "delivery", "delayMs", "enter", "chars",
                                                 "quietMs", "maxWaitMs", "intervalMs", "waitForText", "ignoreCase"});
      !once) {
    return make_error(once.error());
  }
  ControlRunRequest r;
  std::string error;
  if (read_payload_keys(value, r, error) && read_into(r.chars, read_optional_u64, value, "chars", 5, error) &&
      read_into(r.quietMs, read_optional_u64, value, "quietMs", 6, error) &&
      read_into(r.maxWaitMs, read_optional_u64, value, "maxWaitMs", 7, error) &&
      read_into(r.intervalMs, read_optional_u64, value, "intervalMs", 8, error) &&
      read_into(r.waitForText, read_optional_string, value, "waitForText", 9, error) &&
      read_into(r.ignoreCase, read_optional_bool, value, "ignoreCase", 10, error)) {
    return r;
  }
  return make_error(error);
}

}  // namespace marrowlark
