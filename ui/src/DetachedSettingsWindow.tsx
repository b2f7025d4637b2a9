import { useEffect, useState } from "react";
import type { RootProps } from "./bootstrap";
import { listen } from "./host/bridge";
import { DEFAULT_SETTINGS_TAB, SETTINGS_OPEN_TAB_EVENT } from "./host/windows";
import { startWindowConfiguration } from "./stores/configStore";
import { logDebug } from "./lib/logger";

function tabFromAddress(): string {
  const tab = new URLSearchParams(window.location.search).get("settingsTab");
  return tab !== null && tab.trim() !== "" ? tab : DEFAULT_SETTINGS_TAB;
}

// The settings window's root: shows which settings tab is open until the settings panel fills it.
export default function DetachedSettingsWindow({ windowLabel }: RootProps) {
  const [tab, setTab] = useState(tabFromAddress);

  useEffect(() => startWindowConfiguration(), []);

  useEffect(() => {
    logDebug("settings", "Settings window started", { windowLabel, tab: tabFromAddress() });
    return listen<{ tab?: unknown }>(SETTINGS_OPEN_TAB_EVENT, (event) => {
      const next = event.payload?.tab;
      if (typeof next === "string" && next !== "") setTab(next);
    });
  }, [windowLabel]);

  return (
    <main className="marrowlark-root" data-window-label={windowLabel ?? ""} data-root="DetachedSettingsWindow">
      <h1>Settings</h1>
      <p data-testid="settings-tab">{tab}</p>
    </main>
  );
}
