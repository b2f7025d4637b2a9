// The settings window's one panel store, wired to this window's configuration and profiles, and
// the page-wide door through which open requests reach the panel once it has mounted.
import * as commands from "../../host/commands";
import { closeCurrentWindow } from "../../host/windows";
import { sendWindowBridgeRequest } from "../../host/windowBridge";
import { trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { useProfileStore } from "../../stores/profileStore";
import { loadSavedThemes } from "../themes/themeLibrary";
import { createSettingsPanelStore } from "./settingsPanel";

// An open request that arrives before the panel mounted is retried this often, this many times.
export const OPEN_RETRY_INTERVAL_MS = 40;
export const OPEN_RETRY_LIMIT = 20;

export const useSettingsPanel = createSettingsPanelStore({
  config: () => useConfigStore.getState().config,
  saveConfig: () => useConfigStore.getState().saveConfig(),
  holdConfigWrites: () => useConfigStore.getState().holdWrites(),
  loadConfig: () => useConfigStore.getState().loadConfig(),
  replaceConfig: (config, options) => useConfigStore.getState().replaceConfig(config, options),
  closeWindow: () => closeCurrentWindow().catch((error: unknown) => console.error("Failed to close settings window", error)),
  track: trackEvent,
  initializeProfiles: () => useProfileStore.getState().initialize(),
  configPathDisplay: commands.getConfigPathDisplay,
  loadSavedThemes: () => loadSavedThemes(),
  shellInfo: commands.getShellInfo,
  requestProfileSwitch: (profile) => sendWindowBridgeRequest<{ changed: boolean }>("profiles:switch", { profile }),
});

type OpenPanel = (tab: string) => void;
let registeredOpen: OpenPanel | null = null;

/** The panel registers how it opens while it is mounted; the answer unregisters it. */
export function registerPanelOpener(open: OpenPanel): () => void {
  registeredOpen = open;
  return () => {
    if (registeredOpen === open) registeredOpen = null;
  };
}

/** Opens the panel on `tab`, waiting for the panel to mount (a bounded number of retries). */
export function requestPanelOpen(tab: string, attempt = 0): void {
  if (registeredOpen) {
    registeredOpen(tab);
    return;
  }
  if (attempt >= OPEN_RETRY_LIMIT) return;
  setTimeout(() => requestPanelOpen(tab, attempt + 1), OPEN_RETRY_INTERVAL_MS);
}
