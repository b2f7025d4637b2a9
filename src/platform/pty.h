#pragma once
// Pseudo-terminals: open one of a given size, start a program on its client end, move bytes
// through its master end, resize it, and close it by releasing the object.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace marrowlark::platform {

// The answer when the system cannot give the host a pseudo-terminal at all.
inline constexpr const char* kNoPseudoTerminalError =
    "this system does not support conpty.  Windows 10 October 2018 or newer is required";

// A program to start: the path of its file, its arguments (without the program itself) and,
// when set, the folder it starts in (otherwise the host's current folder).
struct SpawnCommand {
  std::string program;
  std::vector<std::string> args;
  std::optional<std::string> cwd;
};

enum class ReadOutcome {
  Data,         // `bytes` bytes were read
  End,          // the output has ended: every client of the terminal is gone, or a read failed
  Interrupted,  // interrupt() was called
};

struct ReadResult {
  ReadOutcome outcome;
  std::size_t bytes = 0;
};

// Who reads the terminal's input now: the program spawn() started (a tab's shell), another
// program (one the shell runs in the foreground), or nobody can tell.
enum class Foreground { Shell, Other, Unknown };

// One pseudo-terminal. The master end closes, and the programs on it are hung up, when the
// object is destroyed; share it to keep it open while a reader or writer still runs.
class PseudoTerminal {
 public:
  virtual ~PseudoTerminal() = default;

  // Starts `command` as the leader of a new session whose controlling terminal is this one,
  // with the host's environment plus `environment` entries ("NAME=value", replacing the
  // host's of the same name), less what the host set for the toolkit's processes only
  // (platform/environment.h). Answers the child's process id, which the host only keeps for
  // diagnostics: the child is reaped in the background once it ends, and nothing else may wait
  // for it. The client end is released once the first program has started.
  virtual Result<int> spawn(const SpawnCommand& command, const std::vector<std::string>& environment) = 0;

  // Blocks until output is available, the output ends, or interrupt() is called.
  virtual ReadResult read(char* buffer, std::size_t capacity) = 0;

  // Writes what it can without waiting: the count written (0 when the terminal's input is
  // full), or the system's error.
  virtual Result<std::size_t> write_some(const char* data, std::size_t size) = 0;

  // Blocks until write_some can make progress (or will fail). False once interrupted.
  virtual bool wait_writable() = 0;

  virtual Status resize(std::uint16_t cols, std::uint16_t rows) = 0;

  // Whether the started program itself holds the terminal's foreground. A terminal that cannot
  // tell answers Unknown, which callers treat as the shell.
  virtual Foreground foreground() const { return Foreground::Unknown; }

  // Wakes every blocked read() and wait_writable() and makes later calls return at once.
  // Callable from any thread.
  virtual void interrupt() = 0;
};

// A new pseudo-terminal of `rows` × `cols`. No descriptor of it is inherited by any program
// the host starts, except by the programs started on it through spawn().
Result<std::unique_ptr<PseudoTerminal>> open_pseudo_terminal(std::uint16_t cols, std::uint16_t rows);

// Where a bare program name is looked for: fixed folders of the system's own shells first, then
// the pieces of PATH split at this separator.
std::vector<std::string> fixed_program_folders();
char path_list_separator();

// The shells the default shell is chosen from, in order of preference (bare names that
// find_program should find), and the one taken when none is found.
std::vector<std::string> preferred_shells();
std::string fallback_shell();

// How a command line that names no program file is run: the system's command interpreter
// given the whole line.
SpawnCommand shell_line_command(const std::string& line);

}  // namespace marrowlark::platform
