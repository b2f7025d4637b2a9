/*
 * Every handler has one shape: it takes the CommandCall that carries its arguments and answers an
 * ordered_json value or an error. The config, path and profile handlers may create folders or
 * files along the way, because the profile functions behind them do.
 */
#pragma once
// Host commands of the profile tree and the custom theme and shader folders.
#include "dispatch/dispatcher.h"

namespace marrowlark {

Result<ordered_json> load_config_command(CommandCall& call);
Result<ordered_json> save_config_command(CommandCall& call);
Result<ordered_json> get_config_path_display_command(CommandCall& call);
Result<ordered_json> list_profiles_command(CommandCall& call);
Result<ordered_json> create_profile_command(CommandCall& call);
Result<ordered_json> get_active_profile_command(CommandCall& call);
// The name is sanitised before it is stored, and the answer is the sanitised form.
Result<ordered_json> set_active_profile_command(CommandCall& call);

Result<ordered_json> list_custom_themes_command(CommandCall& call);
Result<ordered_json> list_custom_theme_ids_command(CommandCall& call);
Result<ordered_json> save_custom_theme_command(CommandCall& call);
Result<ordered_json> get_custom_themes_path_display_command(CommandCall& call);
Result<ordered_json> list_custom_shaders_command(CommandCall& call);
Result<ordered_json> save_custom_shader_command(CommandCall& call);
Result<ordered_json> get_custom_shaders_path_display_command(CommandCall& call);

}  // namespace marrowlark
