// The main window's start-up chain: profile and configuration, the first-run language question,
// the boot splash, and the first terminal tab with the optional start-up display.
import type { AppConfig } from "../../config/schema";
import { errorMessageOf } from "../../lib/errors";
import type { DisplayContent, OpenDisplayTabRequest } from "../../stores/tabStore";
import { displayTabRequest } from "../display/displayContent";
import type { LanguageChoice } from "../localization/FirstRunLanguageDialog";
import type { PreparedStart } from "./preparedStart";

export interface StartupDeps {
  logDebug(scope: string, message: string, payload?: unknown): void;
  logError(scope: string, message: string, payload?: unknown): void;
  /** The profile, configuration and maybe first tab loaded before the root rendered; null when none was. */
  takePreparedStart(): Promise<PreparedStart> | null;
  initializeProfiles(): Promise<void>;
  activeProfile(): string | null;
  loadConfig(): Promise<void>;
  config(): AppConfig;
  updateConfig(partial: Partial<Pick<AppConfig, "localization">>): void;
  saveConfig(): Promise<void>;
  addTab(): Promise<unknown>;
  loadStartupDisplay(): Promise<DisplayContent | null>;
  openDisplayTab(request: OpenDisplayTabRequest): unknown;
  notifyError(message: string): void;
  /** The root's state changes. */
  setConfigLoaded(): void;
  setFirstRunDialog(open: boolean): void;
  setFirstRunBusy(busy: boolean): void;
  /** Opens the splash; resolves once it can show, so no tab is drawn before it. */
  openBootSplash(): void | Promise<void>;
  /** Shows the user that start-up failed, with a way to try again; null clears it. */
  setStartupFailure(message: string | null): void;
}

export const STARTUP_FAILURE_FALLBACK = "Could not finish startup.";

/** The start-up display opens behind the first terminal tab, never taking focus from it. */
export function startupDisplayRequest(record: DisplayContent): OpenDisplayTabRequest {
  return { ...displayTabRequest(record), focusOnOpen: false };
}

export function createStartup(deps: StartupDeps) {
  let startupTabsOpened = false;
  let firstTabAdded = false;
  let startupDisplayProfile: string | null | undefined;
  let chainRunning: Promise<void> | null = null;

  const openBootSplashUnlessDismissed = async () => {
    if (deps.config().features.bootSplashDismissed !== true) await deps.openBootSplash();
  };

  const openStartupDisplay = async () => {
    if (!deps.config().features.startupDisplayEnabled) return;
    const profile = deps.activeProfile();
    if (startupDisplayProfile !== undefined && startupDisplayProfile === profile) return;
    startupDisplayProfile = profile;
    try {
      const record = await deps.loadStartupDisplay();
      if (record) deps.openDisplayTab(startupDisplayRequest(record));
    } catch (error) {
      deps.logError("startup-display", "Failed to load startup display", { error });
    }
  };

  /** Opens the first terminal tab and the start-up display, once per page. */
  const openStartupTabs = async () => {
    if (startupTabsOpened) return;
    startupTabsOpened = true;
    try {
      if (!firstTabAdded) await deps.addTab();
    } catch (error) {
      startupTabsOpened = false;
      throw error;
    }
    await openStartupDisplay();
  };

  const failed = (error: unknown) => {
    deps.logError("app", "Startup initialization failed", { error });
    deps.setStartupFailure(errorMessageOf(error, STARTUP_FAILURE_FALLBACK));
  };

  const chain = async () => {
    deps.setStartupFailure(null);
    try {
      deps.logDebug("app", "Loading active profile and persisted config");
      const prepared = deps.takePreparedStart();
      if (prepared) firstTabAdded = (await prepared).firstTabAdded;
      else {
        await deps.initializeProfiles();
        await deps.loadConfig();
      }
      deps.logDebug("app", "Config load completed", { profile: deps.activeProfile() });
      deps.setConfigLoaded();
      if (deps.config().localization.firstRunLanguageConfirmed !== true) {
        deps.setFirstRunDialog(true);
        return;
      }
      await openBootSplashUnlessDismissed();
      await openStartupTabs();
    } catch (error) {
      failed(error);
    }
  };

  return {
    openStartupTabs,

    /** The feed again, after a profile switch or the setting turned on, once start-up is done. */
    async openStartupDisplayAgain(): Promise<void> {
      if (!startupTabsOpened) return;
      await openStartupDisplay();
    },

    /** Runs the chain; a call while it runs joins that run. Also the retry after a failure. */
    runStartupChain(): Promise<void> {
      if (!chainRunning) chainRunning = chain().finally(() => (chainRunning = null));
      return chainRunning;
    },

    async confirmFirstRunLanguage(choice: LanguageChoice): Promise<void> {
      deps.setFirstRunBusy(true);
      let dialogClosed = false;
      try {
        const localization = deps.config().localization;
        deps.updateConfig({
          localization: { ...localization, mode: choice.mode, manualLocale: choice.manualLocale, firstRunLanguageConfirmed: true },
        });
        await deps.saveConfig();
        deps.setFirstRunDialog(false);
        dialogClosed = true;
        await openBootSplashUnlessDismissed();
        await openStartupTabs();
      } catch (error) {
        deps.notifyError(errorMessageOf(error, STARTUP_FAILURE_FALLBACK));
        // With the dialog gone the window would stay empty: offer the retry instead.
        if (dialogClosed) failed(error);
      } finally {
        deps.setFirstRunBusy(false);
      }
    },
  };
}

export type Startup = ReturnType<typeof createStartup>;
