// Typed wrappers of the host's commands: one function per command, answer passed on unchanged.
import { invoke } from "./bridge";

export function getSystemLocale(): Promise<string | null> {
  return invoke<string | null>("get_system_locale");
}

export function loadConfig(): Promise<string> {
  return invoke<string>("load_config");
}

export function saveConfig(config: string): Promise<null> {
  return invoke<null>("save_config", { config });
}

export function getConfigPathDisplay(): Promise<string> {
  return invoke<string>("get_config_path_display");
}

export function listProfiles(): Promise<string[]> {
  return invoke<string[]>("list_profiles");
}

export function createProfile(name: string): Promise<string> {
  return invoke<string>("create_profile", { name });
}

export function getActiveProfile(): Promise<string> {
  return invoke<string>("get_active_profile");
}

export function setActiveProfile(name: string): Promise<string> {
  return invoke<string>("set_active_profile", { name });
}

export function listCustomThemes(): Promise<string[]> {
  return invoke<string[]>("list_custom_themes");
}

export function saveCustomTheme(name: string, content: string): Promise<string> {
  return invoke<string>("save_custom_theme", { name, content });
}

export function getCustomThemesPathDisplay(): Promise<string> {
  return invoke<string>("get_custom_themes_path_display");
}

export function listCustomShaders(): Promise<string[]> {
  return invoke<string[]>("list_custom_shaders");
}

export function saveCustomShader(name: string, content: string): Promise<string> {
  return invoke<string>("save_custom_shader", { name, content });
}

export function getCustomShadersPathDisplay(): Promise<string> {
  return invoke<string>("get_custom_shaders_path_display");
}

export function setMainWindowOpacity(opacity: number): Promise<null> {
  return invoke<null>("set_main_window_opacity", { opacity });
}
