// The settings window's tabs, in the order of its tab strip.
// The AI Help tab is named like the AI Help window, so it shares the window's title.
export const SETTINGS_TABS = [
  { id: "themes", labelKey: "settings.tabs.themes" },
  { id: "app-look", labelKey: "settings.tabs.appLook" },
  { id: "terminal", labelKey: "settings.tabs.terminal" },
  { id: "fonts", labelKey: "settings.tabs.fonts" },
  { id: "layout", labelKey: "settings.tabs.layout" },
  { id: "effects", labelKey: "settings.tabs.effects" },
  { id: "assistant", labelKey: "windowTitle.assistant" },
  { id: "shortcuts", labelKey: "settings.tabs.shortcuts" },
  { id: "advanced", labelKey: "settings.tabs.advanced" },
] as const;

export type SettingsTabId = (typeof SETTINGS_TABS)[number]["id"];

export const DEFAULT_TAB: SettingsTabId = "themes";

export function isSettingsTab(value: unknown): value is SettingsTabId {
  return SETTINGS_TABS.some((tab) => tab.id === value);
}
