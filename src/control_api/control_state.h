#pragma once
// What the control API shares between the server, its requests and the host commands.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "control_api/output_tail.h"
#include "base/result.h"
#include "dispatch/app_handle.h"
#include "terminal/pty_session_sink.h"

namespace marrowlark {

struct PtyManager;

// One terminal session as the control API knows it, keyed by PTY id.
struct ControlSessionTab {
  std::string tabId;      // the interface's id; "" until the interface reports the tab
  std::string title;      // "PTY <id>" until the interface reports a title
  std::string shell;      // the shell command line
  OutputTail output;      // the last 200,000 code points of output
  std::string lastInput;  // the last input written, whole
  std::uint64_t lastUpdatedAtMs = 0;
  std::uint32_t ptyId = 0;  // equal to the entry's key
  bool isActive = false;
  bool outputTruncated = false;  // set once output was dropped; never cleared while the entry lives
};

// The control session. Held only for map work and string copies, never with another lock.
struct ControlSession {
  std::mutex lock;
  std::unordered_map<std::uint32_t, ControlSessionTab> tabs;
};

// What the main window answers to a bridge request: a JSON value, or its error text.
using ControlBridgeReply = Result<nlohmann::json>;

// The shared part of a one-shot reply slot: one reply at most, then nothing.
struct BridgeReplyChannel {
  std::mutex lock;
  std::optional<ControlBridgeReply> reply;
  bool closed = false;         // the sending end went away without a reply
  bool receiver_gone = false;  // the waiting request went away
  std::function<void()> wake;  // set by the waiting request; called after a reply or a close
};

// The sending end of a reply slot, kept in `window_requests` while the request waits. Dropping
// it unsent closes the slot, so the waiting request learns that no answer will come.
class BridgeReplySender {
 public:
  explicit BridgeReplySender(std::shared_ptr<BridgeReplyChannel> channel) : channel_(std::move(channel)) {}
  BridgeReplySender(BridgeReplySender&& other) noexcept = default;
  BridgeReplySender& operator=(BridgeReplySender&& other) noexcept;
  BridgeReplySender(const BridgeReplySender&) = delete;
  BridgeReplySender& operator=(const BridgeReplySender&) = delete;
  ~BridgeReplySender();

  // False when the waiting request is gone; the reply is then dropped.
  bool send(ControlBridgeReply reply);
  const BridgeReplyChannel* channel() const { return channel_.get(); }

 private:
  void finish(std::optional<ControlBridgeReply> reply);
  std::shared_ptr<BridgeReplyChannel> channel_;
};

// Requests waiting for the main window, by request id. Held only to insert or remove one entry,
// never while emitting or waiting, never with the control session lock.
struct WindowRequests {
  std::mutex lock;
  std::unordered_map<std::string, BridgeReplySender> pending;
};

// The terminal sessions feed it through the sink (implemented in control_session.cpp).
struct ControlApiState : PtySessionSink {
  void session_started(std::uint32_t pty_id, std::string_view shell) override;
  void session_output(std::uint32_t pty_id, std::string_view text) override;
  void session_input(std::uint32_t pty_id, std::string_view text) override;
  void session_ended(std::uint32_t pty_id) override;

  AppHandle* app_handle = nullptr;
  std::filesystem::path data_dir;
  std::string auth_token;  // secret: never written to diagnostics
  std::string instance_id;
  std::shared_ptr<PtyManager> pty_manager;
  ControlSession control_session;
  WindowRequests window_requests;
  // Reads the active profile's configuration text from the data folder; the settings own where
  // it lives, so the composition root hands their reader in.
  std::function<Result<std::string>(const std::filesystem::path& data_dir)> read_stored_config;
  std::string base_url;  // "http://127.0.0.1:<port>" as announced at start
};

}  // namespace marrowlark
