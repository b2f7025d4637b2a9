// The files of the data folder as the settings read them: active-profile.json, the older
// top-level config.json a new profile starts from, a custom theme, and a name the page gives.
// Input: the four texts, separated by NUL bytes.
//
// The active profile is a safe name whose folder sits directly in the profiles folder; the
// configuration answered is the file's text exactly, or the UTF-8 error; a save keeps a damaged
// configuration beside it byte for byte; custom items list their texts as stored; a saved item
// lands in its own folder under its sanitised name, and a second save of that name replaces it
// only when it holds an item of the kind.
#include <algorithm>

#include "base/atomic_file.h"
#include "fuzz_check.h"
#include "fuzz_home.h"
#include "platform/data_dir.h"
#include "settings/custom_items.h"
#include "settings/profiles.h"

namespace {

using namespace marrowlark;
namespace fs = std::filesystem;
using nlohmann::json;

constexpr std::size_t kParts = 4;
constexpr std::string_view kSavedConfig = "{\"saved\":true}";

bool is_safe_name(std::string_view name) {
  return !name.empty() && std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
  });
}

bool damaged_config(std::string_view text) {
  if (text.find_first_not_of(" \t\r\n") == std::string_view::npos) return false;
  if (!is_valid_utf8(text)) return true;
  auto parsed = json::parse(text, nullptr, /*allow_exceptions=*/false);
  return !parsed.is_object();
}

std::vector<fs::path> broken_copies(const fs::path& folder) {
  std::vector<fs::path> found;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().filename().string().starts_with("config.json.broken-")) found.push_back(entry.path());
  }
  return found;
}

void write(const fs::path& path, std::string_view bytes) {
  fs::create_directories(path.parent_path());
  auto status = write_file_atomic(path, bytes);
  FUZZ_CHECK(status.ok(), status.error());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  while (parts.size() + 1 < kParts) {
    auto nul = input.find('\0');
    if (nul == std::string_view::npos) break;
    parts.push_back(input.substr(0, nul));
    input.remove_prefix(nul + 1);
  }
  parts.push_back(input);
  parts.resize(kParts);
  auto [active_file, older_config, theme, page_name] = std::tuple(parts[0], parts[1], parts[2], parts[3]);

  const fs::path data_dir = fuzz::fuzz_home() / kDataDirName;
  fs::remove_all(data_dir);
  write(data_dir / kActiveProfileFileName, active_file);
  write(data_dir / kConfigFileName, older_config);

  // The name sanitiser: one safe path component for any text.
  std::string safe_page_name = sanitize_name(page_name);
  FUZZ_CHECK(is_safe_name(safe_page_name), safe_page_name);

  auto stored = parse_active_profile(active_file);
  auto active = read_active_profile();
  if (!active) {
    FUZZ_CHECK_UTF8(active.error());
    // Only a stored file that does not read fails; the folder itself is always there.
    FUZZ_CHECK(!is_valid_utf8(active_file) || !stored, active.error());
    return 0;
  }
  FUZZ_CHECK(is_safe_name(*active), *active);
  FUZZ_CHECK(stored && *active == sanitize_name(*stored));
  const fs::path profile = data_dir / kProfilesDirName / *active;
  FUZZ_CHECK(fs::is_directory(profile / kThemesDirName));

  auto config = load_config_text();
  if (is_valid_utf8(older_config)) {
    FUZZ_CHECK(config && *config == older_config, config ? "other text" : config.error());
  } else {
    FUZZ_CHECK(!config && config.error() == kInvalidUtf8Error);
  }
  auto saved = save_config_text(kSavedConfig);
  FUZZ_CHECK(saved.ok(), saved.error());
  FUZZ_CHECK(read_whole_file(profile / kConfigFileName).value() == kSavedConfig);
  auto copies = broken_copies(profile);
  FUZZ_CHECK(copies.size() == (damaged_config(older_config) ? 1u : 0u));
  if (!copies.empty()) FUZZ_CHECK(read_whole_file(copies.front()).value() == older_config);

  write(profile / kThemesDirName / "stored.json", theme);
  auto items = list_custom_items(CustomItemKind::Theme);
  FUZZ_CHECK(items.ok(), items.error());
  if (is_valid_utf8(theme)) {
    FUZZ_CHECK(items->texts.size() == 1 && items->texts.front() == theme && items->skipped.empty());
  } else {
    FUZZ_CHECK(items->texts.empty() && items->skipped.size() == 1 &&
               items->skipped.front().reason == kItemNotTextReason);
  }
  auto path = save_custom_item(CustomItemKind::Shader, page_name, theme);
  FUZZ_CHECK(path.ok(), path.error());
  FUZZ_CHECK_UTF8(*path);
  FUZZ_CHECK(fs::path(*path) == profile / kShadersDirName / (safe_page_name + ".json"), *path);
  bool replaceable = holds_custom_item(CustomItemKind::Shader, theme);
  auto again = save_custom_item(CustomItemKind::Shader, page_name, kSavedConfig);
  FUZZ_CHECK(again.ok() == replaceable, again.ok() ? "replaced a file that is no shader" : again.error());
  FUZZ_CHECK(read_whole_file(*path).value() == (replaceable ? kSavedConfig : theme));

  auto profiles = list_profiles();
  FUZZ_CHECK(profiles.ok(), profiles.error());
  FUZZ_CHECK(std::is_sorted(profiles->begin(), profiles->end()));
  FUZZ_CHECK(std::find(profiles->begin(), profiles->end(), *active) != profiles->end());
  return 0;
}
