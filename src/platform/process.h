#pragma once
// Running a short helper program and collecting what it prints.
#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "base/result.h"

namespace marrowlark::platform {

struct CapturedOutput {
  int exit_code = 0;            // the program's exit status; -1 when a signal ended it
  std::string standard_output;  // everything it wrote to standard output
};

// More output than any listing the host asks for: a helper that writes more is broken, and
// must not grow the host's memory without end.
inline constexpr std::size_t kMaxCapturedOutputBytes = 1 << 20;

// Runs `program` (a path) with `args` and the host's environment, standard input empty and
// standard error discarded, and waits for it to end. A program still running after `timeout`,
// or writing more than kMaxCapturedOutputBytes, is killed with everything it started in its
// process group, and answered as an error: a hung helper cannot hold its caller for ever.
Result<CapturedOutput> run_and_capture(const std::string& program, const std::vector<std::string>& args,
                                       std::chrono::milliseconds timeout);

}  // namespace marrowlark::platform
