import { useEffect } from "react";
import { listen } from "./host/bridge";
import { DEFAULT_SETTINGS_TAB, SETTINGS_OPEN_TAB_EVENT, type RootProps } from "./host/windows";
import { startWindowConfiguration, windowConfigurationLoaded } from "./stores/configStore";
import { SettingsPanel } from "./features/settings/SettingsPanel";
import { requestPanelOpen } from "./features/settings/settingsWindow";

// The settings window's root: takes over the configuration, opens the panel on the tab its
// address or the main window's open requests name, and shows the panel.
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
      <SettingsPanel />
    </main>
  );
}
