// The settings window's tabs, in the order of its tab strip.
export const SETTINGS_TABS = [
  { id: "themes", label: "Themes" },
  { id: "app-look", label: "App Look" },
  { id: "terminal", label: "Terminal" },
  { id: "fonts", label: "Fonts" },
  { id: "layout", label: "Layout" },
  { id: "effects", label: "Effects" },
  { id: "assistant", label: "AI Help" },
  { id: "shortcuts", label: "Shortcuts" },
  { id: "advanced", label: "Advanced" },
] as const;

export type SettingsTabId = (typeof SETTINGS_TABS)[number]["id"];

export const DEFAULT_TAB: SettingsTabId = "themes";

export function isSettingsTab(value: unknown): value is SettingsTabId {
  return SETTINGS_TABS.some((tab) => tab.id === value);
}

/** The translation key of a tab's label. */
export function tabLabelKey(id: SettingsTabId): string {
  return `settings.tabs.${id}`;
}
