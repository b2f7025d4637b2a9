#pragma once
// The control server's start: random texts, the loopback listener and the connection file.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>

#include "control_api/control_session.h"
#include "control_api/control_state.h"
#include "base/atomic_file.h"
#include "base/result.h"
#include "platform/data_dir.h"

namespace marrowlark {

inline constexpr const char* kConnectionFileName = "control-api.json";
inline constexpr std::size_t kAuthTokenLength = 48;
inline constexpr std::size_t kInstanceIdLength = 8;

// n characters of A–Z a–z 0–9, each uniform (values ≥ 62·2^26 are drawn again).
std::string generate_random_text(std::size_t length);
std::string generate_random_token();

// A listening TCP socket on 127.0.0.1 with a system-chosen port, non-blocking, close-on-exec.
struct Listener {
  int fd = -1;
  std::uint16_t port = 0;
};
Result<Listener> bind_loopback_listener();

// The file's exact bytes: two-space indented, keys in record order, no final newline.
std::string format_connection_info(const std::string& base_url, const std::string& token, std::uint64_t updated_at_ms);

std::filesystem::path connection_file_path(const std::filesystem::path& data_dir);

// The content of the connection file.
struct ControlConnectionInfo {
  std::string baseUrl;
  std::string authToken;
  std::uint64_t updatedAtMs = 0;
};

// Reading the connection file fails with this status: the host's own file went missing or bad.
inline constexpr unsigned kConnectionInfoErrorStatus = 500;

// The connection file holds three short values.
inline constexpr FileReadLimit kConnectionFileLimit{1u << 20, "a connection file"};

// The system's error text for a missing or unreadable file, the reader's message for bad content;
// a pipe, a device or a file over the limit is refused with a message that names the file.
Result<ControlConnectionInfo> read_connection_info(const std::filesystem::path& path);
Result<ControlConnectionInfo> parse_connection_info(std::string_view text);

// Draws the token and id, binds, and writes the connection file into the opened data folder
// (`data_dir` names it). Any failure closes the socket and answers the step's error text;
// `listener` receives the bound socket for the server task.
Result<std::shared_ptr<ControlApiState>> prepare_control_api(AppHandle* app, const std::filesystem::path& data_dir,
                                                             const PrivateDataDir& folder,
                                                             std::shared_ptr<PtyManager> pty, Listener& listener);

// Deletes the connection file only while it still names this instance's token, so an instance
// started later stays reachable after this one exits. Errors are ignored.
void remove_own_connection_file(const ControlApiState& state);

}  // namespace marrowlark
