import { useEffect } from "react";
import { listen } from "./host/bridge";
import { DEFAULT_SETTINGS_TAB, SETTINGS_OPEN_TAB_EVENT, type RootProps } from "./host/windows";
import { trackEvent } from "./lib/usage";
import { startWindowConfiguration, useConfigStore, windowConfigurationLoaded } from "./stores/configStore";
import { SettingsPanel } from "./features/settings/SettingsPanel";
import { requestPanelOpen, useSettingsPanel } from "./features/settings/settingsWindow";
import { ShaderDesignerSession } from "./features/shaderDesigner/shaderDesignerSession";
import type { ThemeDesignerDeps } from "./features/themeDesigner/themeDesignerPanel";
import { ThemeDesignerSession } from "./features/themeDesigner/themeDesignerSession";
import { saveGeneratedTheme } from "./features/themes/themeLibrary";

// The theme designer writes its candidate's name into the Themes tab's fields and saves into the
// profile's theme library.
export const THEME_DESIGNER_DEPS: ThemeDesignerDeps = {
  config: () => useConfigStore.getState().config,
  configStore: useConfigStore,
  themeFields: () => {
    const { themeName, themeDescription } = useSettingsPanel.getState();
    return { themeName, themeDescription };
  },
  setThemeFields: (fields) => useSettingsPanel.getState().setThemeFields(fields),
  saveGenerated: (candidate) => saveGeneratedTheme(candidate, undefined, trackEvent),
  reloadSavedThemes: () => useSettingsPanel.getState().reloadSavedThemes(),
};

// The settings window's root: takes over the configuration, opens the panel on the tab its
// address or the main window's open requests name, and shows the panel with the designers'
// sessions, which last as long as the window.
export default function DetachedSettingsWindow({ windowLabel }: RootProps) {
  useEffect(() => startWindowConfiguration(), []);

  useEffect(() => {
    // The snapshot that "Revert & Close" goes back to is taken when the panel opens, so the panel
    // opens only once the stored configuration has loaded.
    const open = (tab: string) => void windowConfigurationLoaded().then(() => requestPanelOpen(tab));
    const tab = new URLSearchParams(window.location.search).get("settingsTab");
    if (tab !== null) open(tab);
    return listen<{ tab?: unknown }>(SETTINGS_OPEN_TAB_EVENT, (event) => {
      const next = event.payload?.tab;
      open(typeof next === "string" && next !== "" ? next : DEFAULT_SETTINGS_TAB);
    });
  }, []);

  return (
    <main className="marrowlark-root" data-window-label={windowLabel ?? ""} data-root="DetachedSettingsWindow">
      <ThemeDesignerSession deps={THEME_DESIGNER_DEPS}>
        <ShaderDesignerSession>
          <SettingsPanel />
        </ShaderDesignerSession>
      </ThemeDesignerSession>
    </main>
  );
}
