// The main window's side of a profile switch: its terminals, tabs and configuration.
import { closePty } from "../../host/commands";
import { useConfigStore } from "../../stores/configStore";
import { useProfileStore, type SwitchDeps } from "../../stores/profileStore";
import { clearSpawnedPtys, forgetPtySpawned } from "../../stores/spawnedPtys";
import { useTabStore } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { requestTerminalLayoutSync } from "../terminal/layoutSync";

export const mainWindowSwitchDeps: SwitchDeps = {
  saveConfig: () => useConfigStore.getState().saveConfig(),
  holdConfigWrites: () => useConfigStore.getState().holdWrites(),
  releaseConfigWrites: () => useConfigStore.getState().releaseWrites(),
  terminalTabs: () =>
    useTabStore
      .getState()
      .tabs.filter((tab) => tab.kind === "terminal")
      .map((tab) => ({ tabId: tab.id, ptyId: tab.ptyId })),
  closePty,
  forgetPtySpawned,
  clearSpawnedPtys,
  resetTabs: () => useTabStore.getState().resetTabs(),
  resetSessions: () => useTerminalTextStore.getState().resetSessions(),
  loadConfig: () => useConfigStore.getState().loadConfig(),
  addTab: () => useTabStore.getState().addTab(),
  tabCount: () => useTabStore.getState().tabs.length,
  requestLayoutSync: requestTerminalLayoutSync,
};

/** Switches this window to `profile`; answers false when there was nothing to do. */
export function switchMainWindowProfile(profile: string): Promise<boolean> {
  return useProfileStore.getState().switchProfile(profile, mainWindowSwitchDeps);
}
