#pragma once
// The user's own themes and shaders: one JSON file per item in the active profile's themes and
// shaders folders. The host stores and lists the texts as they are; it reads one only to keep a
// save from replacing a file that is not an item, and to list the ids of the items.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "base/atomic_file.h"
#include "base/result.h"

namespace marrowlark {

enum class CustomItemKind { Theme, Shader };

// A theme or shader file holds some kilobytes (the largest built-in theme under 10). No link is
// followed, so a link swapped in after the listing is not read through.
inline constexpr FileReadLimit kThemeFileLimit{1u << 20, "a theme file", false};
inline constexpr FileReadLimit kShaderFileLimit{1u << 20, "a shader file", false};
inline const FileReadLimit& item_file_limit(CustomItemKind kind) {
  return kind == CustomItemKind::Theme ? kThemeFileLimit : kShaderFileLimit;
}

// The start of the error a save answers when the file of its name is not an item of the kind.
inline constexpr std::string_view kItemNotReplacedError = "Not replaced: ";

// The active profile's themes or shaders folder (resolving the profile creates it).
Result<std::filesystem::path> custom_items_dir(CustomItemKind kind);
inline Result<std::filesystem::path> custom_themes_dir() { return custom_items_dir(CustomItemKind::Theme); }
inline Result<std::filesystem::path> custom_shaders_dir() { return custom_items_dir(CustomItemKind::Shader); }

// True for a file name whose extension is "json" in any case; ".json" alone has none.
bool is_item_file_name(std::string_view file_name);

// The reason a listing gives for a file whose bytes are not UTF-8 text.
inline constexpr std::string_view kItemNotTextReason = "it is not UTF-8 text";

// A listed file that could not be taken: its path as text, and why.
struct SkippedItemFile {
  std::string path;
  std::string reason;
};

struct CustomItemListing {
  std::vector<std::string> texts;
  std::vector<SkippedItemFile> skipped;
};

// The texts of the folder's plain *.json files in the order of their names' bytes. A file that
// cannot be read (not UTF-8, too large for an item, access denied) is left out and named in
// `skipped`, in the same order, so that one bad file never hides the others.
Result<CustomItemListing> list_custom_items(CustomItemKind kind);

// The metadata ids of the folder's files that hold an item of the kind, in the order of
// list_custom_items: what the interface learns from the texts when it needs only the ids.
Result<std::vector<std::string>> list_custom_item_ids(CustomItemKind kind);

// True when the text passes the interface's own check for a theme or shader file: version 1, a
// metadata record with a non-empty id and name, and the kind's sections.
bool holds_custom_item(CustomItemKind kind, std::string_view text);

// Writes <sanitised name>.json with exactly `content`; answers the file's path as text. An
// existing file is replaced only when it holds an item of the kind; otherwise the save fails
// with kItemNotReplacedError and the file stays as it is.
Result<std::string> save_custom_item(CustomItemKind kind, std::string_view name, std::string_view content);

}  // namespace marrowlark
