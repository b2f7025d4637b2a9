#pragma once
// The shell's own commands, the ones the page calls with a group prefix ("window:set_title"): one
// row per command, as in the host's command table. A row answers at once (`now`) or hands the
// call on to be answered later (`later`: the clipboard's text comes when its owner sends it).
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/result.h"
#include "shell/shell.h"

namespace marrowlark {

// Which window a window command acts on. Window commands act on the calling window; only showing
// and unminimising may name another by `label`: that is how a window brings back an open one.
enum class Subject {
  None,           // not a window command
  Caller,         // the calling window; `label`, if given, must be its own
  CallerOrNamed,  // the calling window, or the window `label` names
};

struct ShellCall {
  Shell& shell;
  Shell::Window& caller;
  Shell::Window* subject = nullptr;  // set for rows with a Subject
  const nlohmann::json& args;
  // The string argument `key`; "" when it is missing or not a string.
  std::string text(const char* key) const;
};

using NowHandler = Result<nlohmann::json> (*)(ShellCall& call);
using LaterHandler = void (*)(ShellCall& call, PendingCallPtr pending);

struct ShellCommandRow {
  std::string_view name;
  Subject subject = Subject::None;
  NowHandler now = nullptr;
  LaterHandler later = nullptr;
};

const std::vector<ShellCommandRow>& shell_command_table();
const ShellCommandRow* find_shell_command(std::string_view name);

// Runs `row` (null: no such shell command) for a call of `caller`'s page and answers `pending`.
void run_shell_command(const ShellCommandRow* row, Shell& shell, Shell::Window& caller, const std::string& name,
                       const nlohmann::json& args, PendingCallPtr pending);

}  // namespace marrowlark
