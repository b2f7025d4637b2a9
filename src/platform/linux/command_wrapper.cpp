#include "platform/command_wrapper.h"

namespace marrowlark::platform {

namespace {

// Inside single quotes a POSIX shell takes every byte literally except the quote itself,
// which is closed, escaped and reopened.
std::string single_quoted(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += '\'';
  return out;
}

// Characters a POSIX shell still interprets between double quotes (and history expansion's '!').
constexpr std::string_view kDoubleQuoteSpecials = "\"$`\\!";

}  // namespace

std::optional<WrapperFile> native_script_wrapper(const std::filesystem::path& script) {
  // The script's own bytes, so a folder name that is not UTF-8 still works.
  return WrapperFile{
      .name = script.stem().string(),
      .content = "#!/bin/sh\nexec node " + single_quoted(script.native()) + " \"$@\"\n",
      .executable = true,
  };
}

std::string quote_command_path(std::string_view path_text) {
  if (path_text.find_first_of(kDoubleQuoteSpecials) == std::string_view::npos) {
    return "\"" + std::string(path_text) + "\"";
  }
  return single_quoted(path_text);
}

}  // namespace marrowlark::platform
