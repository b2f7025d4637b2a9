/*
 * Builds the list of shells a user can pick from, in a fixed order: the built-in rows first, then
 * one entry per WSL distribution that `wsl.exe` lists, then the profiles found in Windows Terminal
 * settings and fragment files. Every entry goes through `append_entry`, which keys it by its
 * trimmed, lower-cased command line, so when two sources offer the same command the earlier one
 * wins. `load_shell_info` runs the discovery at most once per cache under the cache's mutex.
 * `start_shell_info_warmup` does that on a detached thread, so a later caller either waits on the
 * lock or finds the cached answer.
 */
#include "terminal/shell_info.h"

#include <cstdlib>
#include <system_error>
#include <thread>

#include "base/atomic_file.h"
#include "base/utf8.h"
#include "platform/process.h"
#include "platform/shells.h"
#include "terminal/command_line.h"

namespace marrowlark {

namespace {

namespace fs = std::filesystem;

// This is removed from the front of each listing line and each settings file before parsing. The
// removal loops, so repeated copies all go.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// A `wsl.exe` that does not answer within this time lists no distributions; the discovery holds
// the cache lock meanwhile, so a hung child must not hold it for ever.
constexpr std::chrono::milliseconds kWslListTimeout{5000};

// A variable that is unset or holds invalid UTF-8 counts as absent, so no path is ever built from
// undecodable bytes.
std::optional<std::string> environment_text(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || !is_valid_utf8(value)) return std::nullopt;
  return std::string(value);
}

// `wsl.exe` writes its listing in UTF-16 unless told otherwise; UTF-8 is taken otherwise.
bool looks_like_utf16le(std::string_view bytes) {
  // Leading FF FE bytes decide the question at once, whatever the length.
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') return true;
  // Without that mark, the input must have even length, a zero in every odd position and some
  // nonzero even byte: "U\0b\0" qualifies, but "ab" and "\0\0" do not.
  if (bytes.size() < 2 || bytes.size() % 2 != 0) return false;
  bool any_text = false;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    if (bytes[i + 1] != '\0') return false;
    any_text = any_text || bytes[i] != '\0';
  }
  return any_text;
}

// Failing to run, or a nonzero exit code, yields no distributions rather than an error.
std::vector<std::string> list_wsl_distributions(const std::string& wsl_path) {
  auto listing = platform::run_and_capture(wsl_path, {"--list", "--quiet"}, kWslListTimeout);
  if (!listing || listing->exit_code != 0) return {};
  return parse_wsl_distributions(listing->standard_output);
}

// A missing or non-string member gives nullopt, while a blank string gives "". Callers treat both
// as unusable.
std::optional<std::string> trimmed_text_member(const nlohmann::json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || !found->is_string()) return std::nullopt;
  return std::string(trim_unicode_whitespace(found->get_ref<const std::string&>()));
}

// The comparison ignores case, so "a.JSON" counts as a settings file.
bool has_json_extension(const fs::path& path) { return ascii_lowercase(path.extension().string()) == ".json"; }

void append_all(std::vector<AvailableShell>& into, std::vector<AvailableShell> more) {
  into.insert(into.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

nlohmann::ordered_json to_json(const ShellInfo& info) {
  nlohmann::ordered_json shells = nlohmann::ordered_json::array();
  for (const auto& shell : info.availableShells) {
    shells.push_back({{"label", shell.label}, {"command", shell.command}});
  }
  return {{"defaultShell", info.defaultShell},
          {"availableShells", std::move(shells)},
          {"wslAvailable", info.wslAvailable},
          {"platform", info.platform}};
}

// For example, "  Bash  " and "bash" share the key "bash", so the second is dropped.
std::string shell_dedup_key(std::string_view line) { return ascii_lowercase(trim_unicode_whitespace(line)); }

namespace {

// The label is not part of the key, so the same command under two labels keeps only the first
// label.
void append_entry(ShellList& list, std::string label, std::string command) {
  if (!list.seen.insert(shell_dedup_key(command)).second) return;
  list.shells.push_back({std::move(label), std::move(command)});
}

}  // namespace

// The command stored is the full path that was found, not the bare program name.
void add_found_program(ShellList& list, std::string_view label, std::string_view program) {
  if (auto found = find_program(program)) append_entry(list, std::string(label), *found);
}

// Only `probe` is checked for existence; the stored command may be something else.
void add_shell_if_exists(ShellList& list, std::string_view label, const fs::path& probe, std::string_view command) {
  if (entry_exists(probe)) add_unique_shell(list, label, command);
}

void add_unique_shell(ShellList& list, std::string_view label, std::string_view command) {
  auto trimmed_label = trim_unicode_whitespace(label);
  auto trimmed_command = trim_unicode_whitespace(command);
  if (trimmed_label.empty() || trimmed_command.empty()) return;
  append_entry(list, std::string(trimmed_label), std::string(trimmed_command));
}

std::vector<std::string> parse_wsl_distributions(std::string_view output) {
  // Non-UTF-16 input goes through `lossy_utf8`, so invalid bytes are replaced instead of failing
  // the parse.
  std::string text = looks_like_utf16le(output) ? utf16le_to_utf8(output) : lossy_utf8(output);
  std::vector<std::string> names;
  std::string_view rest = text;
  while (!rest.empty()) {
    auto end = rest.find('\n');
    std::string_view line = trim_unicode_whitespace(rest.substr(0, end));
    // A last line with no newline is still taken, and then `rest` becomes empty, which ends the
    // loop.
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    while (line.starts_with(kByteOrderMark)) line.remove_prefix(kByteOrderMark.size());
    while (line.ends_with('\0')) line.remove_suffix(1);
    // Stripping marks and trailing NULs can expose white space, so the line is trimmed a second
    // time.
    line = trim_unicode_whitespace(line);
    if (!line.empty()) names.emplace_back(line);
  }
  return names;
}

// The command is keyed like any other, so a distribution listed twice yields one entry.
void add_wsl_distribution(ShellList& list, std::string_view name) {
  add_unique_shell(list, std::string(name) + " (WSL)", "wsl.exe -d " + quote_command_argument(name));
}

std::optional<AvailableShell> read_terminal_profile(const nlohmann::json& profile) {
  if (!profile.is_object()) return std::nullopt;
  // Only a JSON boolean true hides a profile; "hidden": "yes" does not.
  if (auto hidden = profile.find("hidden"); hidden != profile.end() && hidden->is_boolean() && hidden->get<bool>()) {
    return std::nullopt;
  }
  auto name = trimmed_text_member(profile, "name");
  auto command = trimmed_text_member(profile, "commandline");
  if (!name || !command || name->empty() || command->empty()) return std::nullopt;
  // With a starting folder the command becomes `cd /d <quoted folder> && <command>`. A blank
  // folder is ignored.
  if (auto folder = trimmed_text_member(profile, "startingDirectory"); folder && !folder->empty()) {
    return AvailableShell{*name, "cd /d " + quote_command_argument(*folder) + " && " + *command};
  }
  return AvailableShell{*name, *command};
}

std::vector<AvailableShell> read_terminal_settings_file(const fs::path& path) {
  auto content = read_file_within(path, kTerminalSettingsLimit);
  // An unreadable file, one over the limit, or one that is not valid UTF-8 contributes nothing.
  if (!content.ok() || !is_valid_utf8(content.text)) return {};
  std::string_view text = content.text;
  while (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  // Strict JSON: comments and trailing commas make the file unreadable, and it is skipped.
  auto settings = nlohmann::json::parse(text, nullptr, false);
  if (settings.is_discarded() || !settings.is_object()) return {};

  std::vector<AvailableShell> shells;
  auto take = [&](const nlohmann::json& list) {
    for (const auto& profile : list) {
      if (auto shell = read_terminal_profile(profile)) shells.push_back(std::move(*shell));
    }
  };
  // `profiles` may be an object holding a `list` array, or a bare array. Any other shape gives no
  // shells.
  auto profiles = settings.find("profiles");
  if (profiles == settings.end()) return shells;
  if (profiles->is_object()) {
    if (auto list = profiles->find("list"); list != profiles->end() && list->is_array()) take(*list);
  }
  if (profiles->is_array()) take(*profiles);
  return shells;
}

// Reads three fixed settings files under LOCALAPPDATA, then every `.json` file one folder deep
// under each Fragments root. LOCALAPPDATA comes first, then ProgramData.
std::vector<AvailableShell> import_windows_terminal_profiles() {
  std::vector<AvailableShell> shells;
  auto local = environment_text("LOCALAPPDATA");
  auto program_data = environment_text("ProgramData");
  if (local) {
    const fs::path root(*local);
    const fs::path settings_files[] = {
        root / "Packages" / "Microsoft.WindowsTerminal_8wekyb3d8bbwe" / "LocalState" / "settings.json",
        root / "Packages" / "Microsoft.WindowsTerminalPreview_8wekyb3d8bbwe" / "LocalState" / "settings.json",
        root / "Microsoft" / "Windows Terminal" / "settings.json",
    };
    for (const auto& file : settings_files) {
      if (entry_exists(file)) append_all(shells, read_terminal_settings_file(file));
    }
  }

  std::vector<fs::path> fragment_roots;
  if (local) fragment_roots.push_back(fs::path(*local) / "Microsoft" / "Windows Terminal" / "Fragments");
  if (program_data) fragment_roots.push_back(fs::path(*program_data) / "Microsoft" / "Windows Terminal" / "Fragments");
  for (const auto& root : fragment_roots) {
    std::error_code ec;
    // An error opening or advancing a root ends that root only; the other root is still read.
    for (fs::directory_iterator folders(root, ec), end; !ec && folders != end; folders.increment(ec)) {
      std::error_code kind_ec;
      // If the entry's type cannot be read, the error makes it count as not a directory, and it is
      // skipped.
      if (!folders->is_directory(kind_ec)) continue;
      std::error_code list_ec;
      for (fs::directory_iterator files(folders->path(), list_ec); !list_ec && files != end; files.increment(list_ec)) {
        if (has_json_extension(files->path())) append_all(shells, read_terminal_settings_file(files->path()));
      }
    }
  }
  return shells;
}

ShellInfo discover_shells(const std::vector<BuiltinShellRow>& rows) {
  ShellList list;
  for (const auto& row : rows) {
    if (row.kind == BuiltinShellRow::Kind::FoundProgram) {
      add_found_program(list, row.label, row.program);
    } else {
      add_shell_if_exists(list, row.label, row.program, row.command);
    }
  }
  // `wslAvailable` reports only that `wsl.exe` was found, even when its listing failed or was
  // empty.
  auto wsl = find_program(kWslProgram);
  if (wsl) {
    for (const auto& name : list_wsl_distributions(*wsl)) add_wsl_distribution(list, name);
  }
  // Profiles go through `add_unique_shell` as well, so they are trimmed and drop out when their
  // command duplicates an earlier entry.
  for (const auto& profile : import_windows_terminal_profiles()) {
    add_unique_shell(list, profile.label, profile.command);
  }
  return ShellInfo{default_shell(), std::move(list.shells), wsl.has_value(), platform::platform_name()};
}

Result<ShellInfo> load_shell_info(ShellInfoCache& cache) {
  std::lock_guard lock(cache.lock);
  // Callers that waited on the lock while another thread ran the discovery return the cached
  // result here.
  if (cache.cached) return *cache.cached;
  try {
    cache.cached = discover_shells(builtin_shell_rows());
  } catch (const std::exception& failure) {
    // On an exception the cache stays empty, so the next call runs the discovery again.
    return make_error(std::string("Shell discovery failed: ") + failure.what());
  }
  return *cache.cached;
}

// The result, including any error, is dropped; a failed discovery is simply retried by the next
// `load_shell_info`.
void warm_shell_info(const std::shared_ptr<ShellInfoCache>& cache) { (void)load_shell_info(*cache); }

Status start_shell_info_warmup(std::shared_ptr<ShellInfoCache> cache) {
  try {
    // The lambda owns a copy of the shared pointer, so the cache outlives the caller's reference
    // for as long as the thread runs.
    std::thread([cache = std::move(cache)] { warm_shell_info(cache); }).detach();
  } catch (const std::system_error& failure) {
    return make_error(std::string("Failed to start shell discovery: ") + failure.what());
  }
  return {};
}

}  // namespace marrowlark
