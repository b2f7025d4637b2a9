import { useEffect } from "react";
import type { RootProps } from "./bootstrap";
import { listen } from "./host/bridge";
import { DEFAULT_SETTINGS_TAB, SETTINGS_OPEN_TAB_EVENT } from "./host/windows";
import { startWindowConfiguration } from "./stores/configStore";
import { SettingsPanel } from "./features/settings/SettingsPanel";
import { requestPanelOpen } from "./features/settings/settingsWindow";

// The settings window's root: takes over the configuration, opens the panel on the tab its
// address or the main window's open requests name, and shows the panel.
export default function DetachedSettingsWindow({ windowLabel }: RootProps) {
  useEffect(() => startWindowConfiguration(), []);

  useEffect(() => {
    const tab = new URLSearchParams(window.location.search).get("settingsTab");
    if (tab !== null) requestPanelOpen(tab);
    return listen<{ tab?: unknown }>(SETTINGS_OPEN_TAB_EVENT, (event) => {
      const next = event.payload?.tab;
      requestPanelOpen(typeof next === "string" && next !== "" ? next : DEFAULT_SETTINGS_TAB);
    });
  }, []);

  return (
    <main className="marrowlark-root" data-window-label={windowLabel ?? ""} data-root="DetachedSettingsWindow">
      <SettingsPanel />
    </main>
  );
}
