#include "platform/process.h"
#include "platform/linux/spawn_support.h"

#include "base/unique_fd.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

extern char** environ;

namespace marrowlark::platform {

namespace {

constexpr std::size_t kReadChunk = 4096;

// How often a program that has closed its output is checked for its end.
constexpr std::chrono::milliseconds kExitPollInterval{5};

int exit_code_of(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

// The program leads its own process group, so what it started in the background goes with it.
void kill_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

// The exit code once the program ends before `deadline`; none when it is still running then.
std::optional<int> wait_until(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid) return exit_code_of(status);
    if (done < 0 && errno != EINTR) return -1;
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    ::usleep(static_cast<useconds_t>(std::chrono::microseconds(kExitPollInterval).count()));
  }
}

}  // namespace

Result<CapturedOutput> run_and_capture(const std::string& program, const std::vector<std::string>& args,
                                       std::chrono::milliseconds timeout) {
  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) return make_error(os_error_text(errno));
  UniqueFd output(pipe_fds[0]);
  UniqueFd child_end(pipe_fds[1]);

  SpawnArgv argv(program, args);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, child_end.get(), 1);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, 3);
  CleanSignalSpawnAttributes attr(POSIX_SPAWN_SETPGROUP);  // process group 0: its own

  pid_t pid = -1;
  int rc = ::posix_spawn(&pid, program.c_str(), &actions, attr.get(), argv.get(), environ);
  posix_spawn_file_actions_destroy(&actions);
  child_end.reset();  // the child holds the write end now: our reads see its end of output
  if (rc != 0) return make_error(os_error_text(rc));

  CapturedOutput captured;
  auto deadline = std::chrono::steady_clock::now() + timeout;
  char buffer[kReadChunk];
  bool timed_out = false;
  bool too_long = false;
  for (;;) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) {
      timed_out = true;
      break;
    }
    if (captured.standard_output.size() > kMaxCapturedOutputBytes) {
      too_long = true;
      break;
    }
    pollfd poll_fd{output.get(), POLLIN, 0};
    int ready = ::poll(&poll_fd, 1, static_cast<int>(left.count()));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) {
      timed_out = ready == 0;
      break;
    }
    ssize_t got = ::read(output.get(), buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;  // end of output (or a read error): the program is done writing
    captured.standard_output.append(buffer, static_cast<std::size_t>(got));
  }
  output.reset();
  std::optional<int> exit_code;
  if (!timed_out && !too_long) exit_code = wait_until(pid, deadline);
  if (!exit_code) {
    kill_and_reap(pid);
    if (too_long) return make_error("the program wrote more output than the host reads");
    return make_error("the program did not finish in time");
  }
  captured.exit_code = *exit_code;
  return captured;
}

}  // namespace marrowlark::platform
