// The main window's first frame, loaded before its root renders: the active profile, the
// configuration and, on a start past the first-run language question and the boot splash, the
// first tab. The start-up chain then takes this outcome instead of loading them again, so the
// root's first commit already holds the configured workspace with the tab whose pane asks for the
// shell, instead of three commits (first render, configuration, tab) before the spawn.
import type { AppConfig } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { useProfileStore } from "../../stores/profileStore";
import { useTabStore } from "../../stores/tabStore";

export interface PreparedStart {
  /** The first terminal tab was added (the chain adds none). */
  firstTabAdded: boolean;
}

export interface PrepareDeps {
  initializeProfiles(): Promise<void>;
  loadConfig(): Promise<void>;
  config(): AppConfig;
  addTab(): Promise<unknown>;
}

const storeDeps: PrepareDeps = {
  initializeProfiles: () => useProfileStore.getState().initialize(),
  loadConfig: () => useConfigStore.getState().loadConfig(),
  config: () => useConfigStore.getState().config,
  addTab: () => useTabStore.getState().addTab(),
};

let prepared: Promise<PreparedStart> | null = null;

/** Starts the loads, once per page; the page renders its root when the answer is in. */
export function prepareMainWindowStart(deps: PrepareDeps = storeDeps): Promise<PreparedStart> {
  const run = async (): Promise<PreparedStart> => {
    await deps.initializeProfiles();
    await deps.loadConfig();
    const { localization, features } = deps.config();
    // A question or the splash comes before the tab: the chain opens them, then the tab.
    if (localization.firstRunLanguageConfirmed !== true || features.bootSplashDismissed !== true) return { firstTabAdded: false };
    await deps.addTab();
    return { firstTabAdded: true };
  };
  prepared = run();
  // The chain that takes it sees a failure; one never taken is no unhandled rejection.
  prepared.catch(() => undefined);
  return prepared;
}

/** The prepared start for the chain to take, once; null when none was started or it is taken. */
export function takePreparedStart(): Promise<PreparedStart> | null {
  const taken = prepared;
  prepared = null;
  return taken;
}
