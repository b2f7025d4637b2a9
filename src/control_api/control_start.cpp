/*
 * Starts the control server and publishes how to reach it. prepare_control_api draws the token and
 * instance id, binds a loopback listener on a port the system picks, and writes the base URL and
 * token into the connection file. It hands the socket to the caller only after the file is
 * written. remove_own_connection_file undoes that write at exit, but only while the file still
 * holds this state's token. read_connection_info and parse_connection_info read the same file
 * back, checking its encoding and three fields.
 */
#include "control_api/control_start.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <nlohmann/json.hpp>

#include "control_api/control_json.h"
#include "base/atomic_file.h"
#include "base/utf8.h"
#include "platform/data_dir.h"
#include "platform/random.h"

namespace marrowlark {

namespace {
constexpr std::string_view kTokenAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
// 62 · 2^26: values at or above it would make the first alphabet entries more likely.
constexpr std::uint32_t kRejectionBound = 0xF8000000u;
constexpr int kListenBacklog = 128;
}  // namespace

// Values at or above the bound are drawn again until `length` characters are kept, so the loop's
// number of draws varies. A length of 0 returns an empty string without drawing.
std::string generate_random_text(std::size_t length) {
  std::string out;
  out.reserve(length);
  while (out.size() < length) {
    std::uint32_t value = platform::secure_random_u32();
    if (value >= kRejectionBound) continue;
    // The top six bits pick the character. For example, 0x7C000000 >> 26 = 31, which is 'f'; below
    // the bound the index never exceeds 61.
    out.push_back(kTokenAlphabet[value >> 26]);
  }
  return out;
}

std::string generate_random_token() { return generate_random_text(kAuthTokenLength); }

Result<Listener> bind_loopback_listener() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return make_error(os_error_text(errno));
  // errno is saved before close, because close may overwrite it and the error text would then
  // describe the wrong call.
  auto fail = [fd]() {
    int code = errno;
    ::close(fd);
    return make_error(os_error_text(code));
  };
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the system choose a free port; getsockname below reads back which one it chose.
  address.sin_port = 0;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) return fail();
  if (::listen(fd, kListenBacklog) != 0) return fail();
  socklen_t length = sizeof address;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) return fail();
  return Listener{fd, ntohs(address.sin_port)};
}

std::string format_connection_info(const std::string& base_url, const std::string& token, std::uint64_t updated_at_ms) {
  // dump() writes each string as a quoted JSON string with any quotes or control characters
  // escaped. The number is written as plain digits, and the keys always come out in this order.
  return "{\n  \"baseUrl\": " + nlohmann::json(base_url).dump() +
         ",\n  \"authToken\": " + nlohmann::json(token).dump() +
         ",\n  \"updatedAtMs\": " + std::to_string(updated_at_ms) + "\n}";
}

std::filesystem::path connection_file_path(const std::filesystem::path& data_dir) {
  return data_dir / kConnectionFileName;
}

Result<ControlConnectionInfo> parse_connection_info(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (!parsed) return make_error(parsed.error());
  const auto& value = *parsed;
  if (auto shape = check_record_shape(value, {"ControlConnectionInfo", 3}); !shape) {
    return make_error(shape.error());
  }
  auto base_url = read_string_field(value, "baseUrl", 0);
  if (!base_url) return make_error(base_url.error());
  auto token = read_string_field(value, "authToken", 1);
  if (!token) return make_error(token.error());
  auto updated = read_u64_field(value, "updatedAtMs", 2);
  if (!updated) return make_error(updated.error());
  return ControlConnectionInfo{std::move(*base_url), std::move(*token), *updated};
}

Result<ControlConnectionInfo> read_connection_info(const std::filesystem::path& path) {
  auto content = read_file_text_within(path, kConnectionFileLimit);
  if (!content) return make_error(content.error());
  // Invalid bytes are refused before parsing, so they get the fixed UTF-8 message rather than a
  // parser error.
  if (!is_valid_utf8(*content)) return make_error(std::string(kInvalidUtf8Error));
  return parse_connection_info(*content);
}

Result<std::shared_ptr<ControlApiState>> prepare_control_api(AppHandle* app, const std::filesystem::path& data_dir,
                                                             const PrivateDataDir& folder,
                                                             std::shared_ptr<PtyManager> pty, Listener& listener) {
  auto state = std::make_shared<ControlApiState>();
  state->app_handle = app;
  state->data_dir = data_dir;
  state->auth_token = generate_random_token();
  state->instance_id = generate_random_text(kInstanceIdLength);
  state->pty_manager = std::move(pty);

  // The token and id are drawn before binding. A bind failure returns before any file exists, so
  // nothing needs closing.
  auto bound = bind_loopback_listener();
  if (!bound) return make_error(bound.error());
  state->base_url = "http://127.0.0.1:" + std::to_string(bound->port);

  // Without the file no agent can find this instance: a program that runs unreachable would only
  // puzzle them, so start-up ends instead.
  auto written = write_file_atomic_at(folder.folder.get(), kConnectionFileName,
                                      format_connection_info(state->base_url, state->auth_token, now_ms()));
  // `listener` has not been assigned yet, so this function still owns the socket and must close
  // it, or the descriptor would leak.
  if (!written) {
    ::close(bound->fd);
    // Start-up ends on this error: it names the file, which the system's text alone does not.
    return make_error(display_path(connection_file_path(data_dir)) + ": " + written.error());
  }
  // The caller's listener is filled only on full success; on every error path it keeps its
  // previous value.
  listener = *bound;
  return state;
}

void remove_own_connection_file(const ControlApiState& state) {
  auto path = connection_file_path(state.data_dir);
  auto content = read_file_text_within(path, kConnectionFileLimit);
  if (!content) return;
  try {
    auto info = nlohmann::json::parse(*content);
    // A missing authToken yields an empty string, which never equals a drawn 48-character token. A
    // non-string value makes value() throw, which the catch turns into keeping the file.
    if (!info.is_object() || info.value("authToken", std::string()) != state.auth_token) return;
  } catch (const std::exception&) {
    return;
  }
  ::unlink(path.c_str());
}

}  // namespace marrowlark
