#pragma once
// Running a short helper program and collecting what it prints.
#include <chrono>
#include <string>
#include <vector>

#include "main/result.h"

namespace marrowlark::platform {

struct CapturedOutput {
  int exit_code = 0;            // the program's exit status; -1 when a signal ended it
  std::string standard_output;  // everything it wrote to standard output
};

// Runs `program` (a path) with `args` and the host's environment, standard input empty and
// standard error discarded, and waits for it to end. A program still running after `timeout`
// is killed and answered as an error, so a hung helper cannot hold its caller for ever.
Result<CapturedOutput> run_and_capture(const std::string& program, const std::vector<std::string>& args,
                                       std::chrono::milliseconds timeout);

}  // namespace marrowlark::platform
