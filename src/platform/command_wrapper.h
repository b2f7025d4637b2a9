#pragma once
// How a person or an agent on this platform starts a helper script from a command line: the
// platform's own wrapper file beside the script, and how a path is quoted in a command.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace marrowlark::platform {

struct WrapperFile {
  std::string name;     // file name beside the script
  std::string content;  // exact bytes
  bool executable = false;
};

// The wrapper that runs `script` with `node` and passes every argument on, when the platform
// needs one besides the Windows command file (which is written everywhere).
std::optional<WrapperFile> native_script_wrapper(const std::filesystem::path& script);

// `path_text` as one word of a command line in this platform's usual shell.
std::string quote_command_path(std::string_view path_text);

}  // namespace marrowlark::platform
