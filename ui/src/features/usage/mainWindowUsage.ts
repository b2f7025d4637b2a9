// The main window's use of the usage metrics: it alone configures the client (so events of the
// other windows are dropped), records the application's open, install and close, and takes the
// control API's telemetry from the host.
import { PACKED_THEME_IDS } from "../../config/builtInThemeIds";
import type { AppConfig } from "../../config/schema";
import { configureAnalytics, flushAnalytics, recordHeldEvents, trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { useProfileStore } from "../../stores/profileStore";
import { useRuntimeConfigStore, type RuntimeConfig } from "../../stores/runtimeConfigStore";
import { connectControlTelemetry } from "./controlTelemetry";

const SURFACE = "main";
/** The theme id when the colours were edited by hand after the last theme was applied. */
const EDITED_THEME_ID = "custom-edited";
/** A theme the user saved under a name of their own: the name is theirs and is not reported. */
const USER_THEME_ID = "custom-theme";

/** "app_opened" goes once per run of the window, even when the start is repeated. */
let openedInThisRun = false;

// The ids alone: the built-in theme files themselves are a large chunk the main window does not need.
const BUILT_IN_THEME_IDS: ReadonlySet<string> = new Set(PACKED_THEME_IDS);

/** The active theme as reported: a built-in id, or a word for the user's own and edited themes. */
export function usageThemeId(config: AppConfig): string {
  const { activeCustomThemeId, activeBundlePresetId } = config.theme.presetState;
  if (activeCustomThemeId) return BUILT_IN_THEME_IDS.has(activeCustomThemeId) ? activeCustomThemeId : USER_THEME_ID;
  return activeBundlePresetId || EDITED_THEME_ID;
}

export interface MainWindowUsageSources {
  runtime(): Pick<RuntimeConfig, "analyticsEnabled" | "analyticsBaseUrl">;
  subscribeRuntime(listener: () => void): () => void;
  profile(): string;
  subscribeProfile(listener: () => void): () => void;
  config(): AppConfig;
  window: Pick<Window, "addEventListener" | "removeEventListener">;
}

const storeSources: MainWindowUsageSources = {
  runtime: () => useRuntimeConfigStore.getState().runtimeConfig,
  subscribeRuntime: (listener) => useRuntimeConfigStore.subscribe(listener),
  profile: () => useProfileStore.getState().activeProfile,
  subscribeProfile: (listener) => useProfileStore.subscribe(listener),
  config: () => useConfigStore.getState().config,
  window: globalThis.window,
};

/** Starts the metrics of the main window; the answer stops them. */
export function startMainWindowUsage(sources: MainWindowUsageSources = storeSources): () => void {
  const props = () => ({ surface: SURFACE, themeId: usageThemeId(sources.config()) });
  let configured = "";

  const configure = () => {
    const { analyticsEnabled, analyticsBaseUrl } = sources.runtime();
    const profile = sources.profile();
    const key = JSON.stringify([analyticsEnabled, analyticsBaseUrl, profile]);
    if (key === configured) return;
    configured = key;
    const { firstRun } = configureAnalytics({ enabled: analyticsEnabled, endpointBaseUrl: analyticsBaseUrl, profile });
    if (firstRun) trackEvent("app_installed", props(), { immediate: true });
    if (!openedInThisRun) {
      openedInThisRun = true;
      trackEvent("app_opened", props(), { immediate: true });
    }
  };

  const onPageHide = () => {
    trackEvent("app_closed", props(), { immediate: true });
    void flushAnalytics();
  };

  configure();
  recordHeldEvents();
  const stopRuntime = sources.subscribeRuntime(configure);
  const stopProfile = sources.subscribeProfile(configure);
  connectControlTelemetry((name, eventProps) => trackEvent(name, eventProps));
  sources.window.addEventListener("pagehide", onPageHide);
  return () => {
    stopRuntime();
    stopProfile();
    connectControlTelemetry(null);
    sources.window.removeEventListener("pagehide", onPageHide);
  };
}

export function resetMainWindowUsageForTests(): void {
  openedInThisRun = false;
}
