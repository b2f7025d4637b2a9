#include "platform/pty.h"
#include "platform/environment.h"
#include "platform/shells.h"
#include "platform/linux/spawn_support.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string_view>
#include <thread>

#include "base/unique_fd.h"

extern char** environ;

namespace marrowlark::platform {

namespace {

// Longest slave device path the kernel hands out ("/dev/pts/N").
constexpr std::size_t kSlavePathCapacity = 128;
// Without pidfds the reaper looks for ended children this often (milliseconds).
constexpr int kReaperFallbackPollMs = 1000;

// Waits for every started child by its own pid, so none stays a zombie, without ever waiting
// for children that other parts of the host started themselves.
class Reaper {
 public:
  static Reaper& instance() {
    // Never destroyed: its thread runs until the process ends.
    static Reaper* reaper = new Reaper();
    return *reaper;
  }

  void add(pid_t pid) {
    // Close-on-exec by default. Called directly: the C library's wrapper is new.
    UniqueFd pidfd(static_cast<int>(::syscall(SYS_pidfd_open, pid, 0)));
    {
      std::lock_guard lock(lock_);
      children_.push_back({pid, std::move(pidfd)});
    }
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(wake_fd_, &one, sizeof one);
  }

 private:
  struct Child {
    pid_t pid;
    UniqueFd pidfd;  // none when the system has no pidfds: then polled on a timer
  };

  Reaper() {
    wake_fd_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wake_fd_ < 0) {
      std::fputs("[marrowlark:error] cannot create the child reaper's wake-up descriptor\n", stderr);
      std::abort();
    }
    std::thread([this] { run(); }).detach();
  }

  void run() {
    std::vector<pollfd> fds;
    std::vector<pid_t> pids;
    for (;;) {
      fds.assign(1, pollfd{wake_fd_, POLLIN, 0});
      pids.assign(1, 0);
      bool timed = false;
      {
        std::lock_guard lock(lock_);
        for (const auto& child : children_) {
          if (!child.pidfd) {
            timed = true;
            continue;
          }
          fds.push_back(pollfd{child.pidfd.get(), POLLIN, 0});
          pids.push_back(child.pid);
        }
      }
      int ready = ::poll(fds.data(), fds.size(), timed ? kReaperFallbackPollMs : -1);
      if (ready < 0 && errno != EINTR) {
        std::fputs("[marrowlark:error] the child reaper cannot wait\n", stderr);
        std::abort();
      }
      if (fds[0].revents != 0) {
        std::uint64_t count;
        [[maybe_unused]] ssize_t ignored = ::read(wake_fd_, &count, sizeof count);
      }
      reap_ended();
    }
  }

  void reap_ended() {
    std::lock_guard lock(lock_);
    for (std::size_t i = 0; i < children_.size();) {
      int status = 0;
      pid_t done = ::waitpid(children_[i].pid, &status, WNOHANG);
      if (done == children_[i].pid || (done < 0 && errno == ECHILD)) {
        children_[i] = std::move(children_.back());
        children_.pop_back();
      } else {
        ++i;
      }
    }
  }

  std::mutex lock_;
  std::vector<Child> children_;
  int wake_fd_ = -1;
};

// An argument as it would appear in a command line, for error texts.
std::string display_argument(const std::string& arg) {
  if (!arg.empty() && arg.find_first_of(" \t\"") == std::string::npos) return arg;
  std::string out = "\"";
  for (char c : arg) {
    if (c == '"') out += '\\';
    out += c;
  }
  return out + '"';
}

// A text as a quoted, escaped literal, for error texts.
std::string escaped_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + '"';
}

std::string spawn_error(const SpawnCommand& command, int code) {
  std::string line = display_argument(command.program);
  for (const auto& arg : command.args) line += ' ' + display_argument(arg);
  std::string cwd = command.cwd ? "Some(" + escaped_literal(*command.cwd) + ")" : "None";
  return "CreateProcessW `" + escaped_literal(line) + "` in cwd `" + cwd + "` failed: " + os_error_text(code);
}

// Errors that say the system ran short of something (descriptors, terminals, memory).
// Descriptors a new terminal must leave free for the rest of the program: the window's channels
// to its web processes, the control server's connections, settings being saved. A terminal
// that took the last ones would leave the window unable to draw or answer at all.
constexpr std::size_t kDescriptorReserve = 32;

// EMFILE when opening a terminal would eat into kDescriptorReserve, else 0. Where the open
// descriptors cannot be listed (no /proc) the opening itself finds out.
int descriptor_shortage() {
  rlimit limit{};
  if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return 0;
  DIR* listing = ::opendir("/proc/self/fd");
  if (listing == nullptr) return errno == EMFILE || errno == ENFILE ? errno : 0;
  std::size_t open = 0;
  while (const dirent* entry = ::readdir(listing)) open += entry->d_name[0] != '.';
  ::closedir(listing);
  return open + kDescriptorReserve > limit.rlim_cur ? EMFILE : 0;  // the listing's own is slack
}

bool is_resource_limit(int code) {
  return code == EMFILE || code == ENFILE || code == ENOSPC || code == ENOMEM || code == EAGAIN;
}

std::string_view variable_name(std::string_view entry) { return entry.substr(0, entry.find('=')); }

class LinuxPseudoTerminal final : public PseudoTerminal {
 public:
  LinuxPseudoTerminal(UniqueFd master, UniqueFd slave, std::string slave_path, UniqueFd interrupt_fd)
      : master_(std::move(master)),
        slave_(std::move(slave)),
        slave_path_(std::move(slave_path)),
        interrupt_fd_(std::move(interrupt_fd)) {}

  Result<int> spawn(const SpawnCommand& command, const std::vector<std::string>& environment) override {
    std::vector<std::string> env_entries;
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
      std::string_view name = variable_name(*entry);
      // The host's settings for the web view's own processes are not the shell's.
      if (is_toolkit_only_variable(name)) continue;
      bool replaced = false;
      for (const auto& extra : environment) replaced = replaced || variable_name(extra) == name;
      if (!replaced) env_entries.emplace_back(*entry);
    }
    env_entries.insert(env_entries.end(), environment.begin(), environment.end());
    std::vector<char*> envp;
    for (auto& entry : env_entries) envp.push_back(entry.data());
    envp.push_back(nullptr);

    SpawnArgv argv(command.program, command.args);
    CleanSignalSpawnAttributes attr(POSIX_SPAWN_SETSID);

    // In the child, after setsid: opening the slave makes it the controlling terminal.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (command.cwd) posix_spawn_file_actions_addchdir_np(&actions, command.cwd->c_str());
    posix_spawn_file_actions_addopen(&actions, 0, slave_path_.c_str(), O_RDWR, 0);
    posix_spawn_file_actions_adddup2(&actions, 0, 1);
    posix_spawn_file_actions_adddup2(&actions, 0, 2);
    posix_spawn_file_actions_addclosefrom_np(&actions, 3);

    pid_t pid = -1;
    int rc = ::posix_spawn(&pid, command.program.c_str(), &actions, attr.get(), argv.get(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return make_error(spawn_error(command, rc));

    Reaper::instance().add(pid);
    // The child holds the terminal now; the host keeps only the master end.
    slave_.reset();
    leader_ = pid;
    return static_cast<int>(pid);
  }

  ReadResult read(char* buffer, std::size_t capacity) override {
    for (;;) {
      if (interrupted_.load(std::memory_order_acquire)) return {ReadOutcome::Interrupted};
      ssize_t got = ::read(master_.get(), buffer, capacity);
      if (got > 0) return {ReadOutcome::Data, take_ready(buffer, static_cast<std::size_t>(got), capacity)};
      if (got == 0) return {ReadOutcome::End};
      if (errno == EINTR) continue;
      // EIO: every client end is closed. Any other error ends the output the same way.
      if (errno != EAGAIN) return {ReadOutcome::End};
      if (!wait_for(POLLIN)) return {ReadOutcome::Interrupted};
    }
  }

  // A read gives at most one line-discipline buffer (4 KiB); what else is ready at once joins it,
  // so a flood goes on in few large pieces while a keystroke's echo still comes back alone. An
  // end or an error met here is left for the next read to report.
  std::size_t take_ready(char* buffer, std::size_t got, std::size_t capacity) {
    while (got < capacity) {
      ssize_t more = ::read(master_.get(), buffer + got, capacity - got);
      if (more <= 0) break;
      got += static_cast<std::size_t>(more);
    }
    return got;
  }

  Result<std::size_t> write_some(const char* data, std::size_t size) override {
    for (;;) {
      ssize_t wrote = ::write(master_.get(), data, size);
      if (wrote >= 0) return static_cast<std::size_t>(wrote);
      if (errno == EINTR) continue;
      if (errno == EAGAIN) return std::size_t{0};
      return make_error(os_error_text(errno));
    }
  }

  bool wait_writable() override { return wait_for(POLLOUT); }

  Status resize(std::uint16_t cols, std::uint16_t rows) override {
    winsize size{rows, cols, 0, 0};
    if (::ioctl(master_.get(), TIOCSWINSZ, &size) != 0) {
      return make_error("failed to resize console to " + std::to_string(cols) + "x" + std::to_string(rows) +
                        ": HRESULT: " + std::to_string(errno));
    }
    return {};
  }

  // The child leads its own session, so its process group id is its pid; the shell gives the
  // terminal to each job it runs in the foreground, and takes it back at its prompt.
  Foreground foreground() const override {
    if (leader_ <= 0) return Foreground::Unknown;
    pid_t group = ::tcgetpgrp(master_.get());
    if (group <= 0) return Foreground::Unknown;  // no foreground group: the session has ended
    return group == leader_ ? Foreground::Shell : Foreground::Other;
  }

  void interrupt() override {
    interrupted_.store(true, std::memory_order_release);
    std::uint64_t one = 1;
    [[maybe_unused]] ssize_t ignored = ::write(interrupt_fd_.get(), &one, sizeof one);
  }

 private:
  // Waits until the master is ready for `events` (or hung up); false once interrupted.
  bool wait_for(short events) {
    for (;;) {
      if (interrupted_.load(std::memory_order_acquire)) return false;
      pollfd fds[2] = {{master_.get(), events, 0}, {interrupt_fd_.get(), POLLIN, 0}};
      int ready = ::poll(fds, 2, -1);
      if (ready < 0) {
        if (errno == EINTR) continue;
        return true;  // the next read or write reports the failure
      }
      if (fds[1].revents != 0) return false;
      if (fds[0].revents != 0) return true;
    }
  }

  UniqueFd master_;
  UniqueFd slave_;  // until the first spawn hands the terminal to its child
  std::string slave_path_;
  UniqueFd interrupt_fd_;
  std::atomic<bool> interrupted_{false};
  pid_t leader_ = -1;  // set by spawn, before the terminal is shared with another thread
};

}  // namespace

Result<std::unique_ptr<PseudoTerminal>> open_pseudo_terminal(std::uint16_t cols, std::uint16_t rows) {
  if (int shortage = descriptor_shortage()) return make_error(os_error_text(shortage));
  // Opened by hand rather than with openpty so both ends are close-on-exec from the first
  // instant: another thread's spawn must never inherit them.
  UniqueFd master(::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!master) {
    // Out of descriptors or terminals is the system's own error, not a missing facility.
    int code = errno;
    if (is_resource_limit(code)) return make_error(os_error_text(code));
    return make_error(kNoPseudoTerminalError);
  }
  auto fail = [](int code) -> Result<std::unique_ptr<PseudoTerminal>> { return make_error(os_error_text(code)); };
  if (::grantpt(master.get()) != 0 || ::unlockpt(master.get()) != 0) return fail(errno);
  char path[kSlavePathCapacity];
  if (int rc = ::ptsname_r(master.get(), path, sizeof path); rc != 0) return fail(rc);

  winsize size{rows, cols, 0, 0};
  if (::ioctl(master.get(), TIOCSWINSZ, &size) != 0) return fail(errno);
  UniqueFd slave(::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC));
  if (!slave) return fail(errno);
  termios modes;
  if (::tcgetattr(slave.get(), &modes) == 0) {
    // Output is decoded as UTF-8; line editing should erase whole characters too.
    modes.c_iflag |= IUTF8;
    ::tcsetattr(slave.get(), TCSANOW, &modes);
  }
  // Reads wait in poll() beside the interrupt descriptor; writes never block the caller.
  if (::fcntl(master.get(), F_SETFL, ::fcntl(master.get(), F_GETFL) | O_NONBLOCK) != 0) return fail(errno);
  UniqueFd interrupt_fd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  if (!interrupt_fd) return fail(errno);
  return std::unique_ptr<PseudoTerminal>(
      new LinuxPseudoTerminal(std::move(master), std::move(slave), path, std::move(interrupt_fd)));
}

std::vector<std::string> fixed_program_folders() { return {}; }

char path_list_separator() { return ':'; }

std::vector<std::string> preferred_shells() {
  std::string login = login_shell_path();
  std::vector<std::string> shells;
  if (auto slash = login.rfind('/'); slash != std::string::npos) login.erase(0, slash + 1);
  if (!login.empty()) shells.push_back(login);
  if (login != "bash") shells.push_back("bash");
  return shells;
}

std::string fallback_shell() { return "sh"; }

SpawnCommand shell_line_command(const std::string& line) { return {"/bin/sh", {"-c", line}, std::nullopt}; }

}  // namespace marrowlark::platform
