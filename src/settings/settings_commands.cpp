/*
 * Adapts the profile and custom-item functions into host command handlers. Each handler reads its
 * text arguments from the call, calls one settings function, and turns that function's Result into
 * a JSON answer; any error text passes through unchanged. to_answer wraps a plain value,
 * path_display sends a path as display text, and list_items reshapes a listing into its texts plus
 * the skipped files with their reasons. The handlers keep no state of their own.
 */
#include "settings/settings_commands.h"

#include "platform/data_dir.h"
#include "settings/custom_items.h"
#include "settings/profiles.h"
#include "base/utf8.h"

namespace marrowlark {

namespace {

// Works for any T that json can be built from; the value is moved into the answer, not copied.
template <class T>
Result<json> to_answer(Result<T> result) {
  if (!result) return make_error(result.error());
  return json(std::move(*result));
}

// Paths go out as the text display_path gives, not as the raw path.
Result<json> path_display(Result<std::filesystem::path> path) {
  if (!path) return make_error(path.error());
  return json(display_path(*path));
}

// The texts, and the files left out with the reason, so the interface can name them.
Result<json> list_items(CustomItemKind kind) {
  auto listing = list_custom_items(kind);
  if (!listing) return make_error(listing.error());
  json skipped = json::array();
  // The listing's strings are moved out, so the listing must not be read after this loop.
  for (auto& file : listing->skipped)
    skipped.push_back({{"path", std::move(file.path)}, {"reason", std::move(file.reason)}});
  return json{{"texts", std::move(listing->texts)}, {"skipped", std::move(skipped)}};
}

Result<json> save_item(CustomItemKind kind, CommandCall& call) {
  return to_answer(save_custom_item(kind, call.args.text("name"), call.args.text("content")));
}

}  // namespace

// Answers an empty string when the active profile has no config.json, so a fresh profile is not an
// error.
Result<ordered_json> load_config_command(CommandCall&) { return to_answer(load_config_text()); }

// A successful save answers JSON null. save_config_text first keeps a damaged stored file beside
// the new one.
Result<ordered_json> save_config_command(CommandCall& call) {
  if (auto status = save_config_text(call.args.text("config")); !status) return make_error(status.error());
  return json(nullptr);
}

// Even this query can write: config_file_path copies the older top-level config.json into a
// profile that has none.
Result<ordered_json> get_config_path_display_command(CommandCall&) { return path_display(config_file_path()); }

Result<ordered_json> list_profiles_command(CommandCall&) { return to_answer(list_profiles()); }

Result<ordered_json> create_profile_command(CommandCall& call) {
  return to_answer(create_profile(call.args.text("name")));
}

// A missing active-profile.json is written as "default" before the name is answered.
Result<ordered_json> get_active_profile_command(CommandCall&) { return to_answer(read_active_profile()); }

Result<ordered_json> set_active_profile_command(CommandCall& call) {
  return to_answer(write_active_profile(call.args.text("name")));
}

Result<ordered_json> list_custom_themes_command(CommandCall&) { return list_items(CustomItemKind::Theme); }
Result<ordered_json> list_custom_theme_ids_command(CommandCall&) {
  return to_answer(list_custom_item_ids(CustomItemKind::Theme));
}
Result<ordered_json> save_custom_theme_command(CommandCall& call) { return save_item(CustomItemKind::Theme, call); }
Result<ordered_json> get_custom_themes_path_display_command(CommandCall&) { return path_display(custom_themes_dir()); }

Result<ordered_json> list_custom_shaders_command(CommandCall&) { return list_items(CustomItemKind::Shader); }
Result<ordered_json> save_custom_shader_command(CommandCall& call) { return save_item(CustomItemKind::Shader, call); }
Result<ordered_json> get_custom_shaders_path_display_command(CommandCall&) {
  return path_display(custom_shaders_dir());
}

}  // namespace marrowlark
