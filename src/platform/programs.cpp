/*
 * Finds a program by name and quotes command-line arguments. find_program tries the name as a
 * path, then the platform's fixed folders, then each PATH piece, and answers the first candidate
 * that entry_exists reports.
 */
#include "platform/programs.h"

#include <cstdlib>
#include <system_error>

#include "base/utf8.h"
#include "platform/pty.h"

namespace marrowlark {

bool entry_exists(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

std::optional<std::string> find_program(std::string_view name) {
  // An empty name would join to the folders themselves.
  if (name.empty()) return std::nullopt;
  std::string text(name);
  if (text.find_first_of("/\\") != std::string::npos && entry_exists(text)) return text;
  for (const auto& folder : platform::fixed_program_folders()) {
    // This is plain concatenation, so each fixed folder must already end in its separator.
    std::string candidate = folder + text;
    if (entry_exists(candidate)) return candidate;
  }
  const char* path = std::getenv("PATH");
  // A missing or non-UTF-8 PATH ends the search with nothing.
  if (path == nullptr || !is_valid_utf8(path)) return std::nullopt;
  std::string_view pieces = path;
  const char separator = platform::path_list_separator();
  for (;;) {
    auto end = pieces.find(separator);
    std::string_view piece = pieces.substr(0, end);
    std::string candidate = piece.empty() ? text : (std::filesystem::path(piece) / text).string();
    if (entry_exists(candidate)) return candidate;
    if (end == std::string_view::npos) return std::nullopt;
    // Skips past the separator, so "/a::/b" gives the pieces /a, an empty piece, then /b.
    pieces.remove_prefix(end + 1);
  }
}

std::string quote_command_argument(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // A quote is doubled, so a"b becomes "a""b".
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

}  // namespace marrowlark
