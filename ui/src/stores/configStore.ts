// Each window's copy of the configuration: loading, the update operations, the auto-save after
// the last change, and `marrowlark:config-sync`, which keeps the other open windows in step.
import { create } from "zustand";
import { currentWindowLabel, emitEvent, getAllWindowLabels, listen, type Unlisten } from "../host/bridge";
import * as commands from "../host/commands";
import { readOnce } from "../host/earlyReads";
import { applyDefaultTheme } from "../config/defaultTheme";
import { sanitizeConfigFonts } from "../config/fontSanitizer";
import { hostThemeFolder, seedBuiltInThemes } from "./themeFolder";
import { configWritesStopped } from "./configWrites";
import { assistantSecrets, setSecretSource } from "../lib/secretMask";
import { errorMessageOf } from "../lib/errors";
import { logWarn } from "../lib/logger";
import { notify } from "../lib/notify";
import { isPlainObject, mergeConfigValues, normalizeConfig, serializeConfig, type FontSanitizer } from "../config/normalize";
import {
  createDefaultConfig,
  type AppConfig,
  type AppTheme,
  type DeepPartial,
  type EffectsConfig,
  type PresetState,
  type TerminalTheme,
  type TerminalTypography,
  type ThemeConfig,
  type Typography,
} from "../config/schema";

export const CONFIG_SYNC_EVENT = "marrowlark:config-sync";
// A burst of changes (a dragged slider) is written once, this long after the last of them.
export const CONFIG_AUTO_SAVE_DELAY_MS = 400;
// An explicit save refused because the configuration in memory is about to be replaced.
export const CONFIG_WRITES_HELD_ERROR = "The configuration is being replaced by another profile's; it was not saved.";
// An explicit save refused because this window could not render the configuration.
export const CONFIG_WRITES_STOPPED_ERROR = "This window could not show the configuration, so it does not save it.";
// Where a host error says the stored file is not text; the host keeps such a file aside too.
const INVALID_TEXT_ERROR = "stream did not contain valid UTF-8";
// How the host begins its error for a config.json that is no settings file at all (a folder, a
// link loop, a file far too large); its next save moves that aside too.
const UNREADABLE_CONFIG_ERROR = "config.json cannot be read as settings: ";

// How the host names an active-profile.json it cannot read: the file's path, ": ", then why.
const ACTIVE_PROFILE_FILE = "active-profile.json";

/**
 * What the user is told when the host cannot read active-profile.json (not JSON, no text `name`,
 * not text): which file, why, and what to do. Null for every other error. Until the file is fixed
 * nothing of the configuration can be loaded or saved.
 */
export function damagedActiveProfileNotice(error: unknown): string | null {
  if (typeof error !== "string") return null;
  const marker = `${ACTIVE_PROFILE_FILE}: `;
  const at = error.indexOf(marker);
  if (at < 0) return null;
  const path = error.slice(0, at + ACTIVE_PROFILE_FILE.length);
  const reason = error.slice(at + marker.length);
  return (
    `Marrowlark could not tell which profile to use: ${path} cannot be read (${reason}). ` +
    "It started with its defaults and cannot save settings until that file is fixed. " +
    'Quit Marrowlark, then make the file read {"name": "default"} (or the name of another profile) or delete it, ' +
    "and start Marrowlark again."
  );
}

export const DAMAGED_CONFIG_NOTICE =
  "Your saved settings could not be read, so Marrowlark started with its defaults. " +
  "The unreadable file is kept next to config.json as config.json.broken-<time> when settings are next saved.";

/** What the user is told when settings could not be written (a full disk, a read-only folder). */
export function saveFailedNotice(error: unknown): string {
  const profileNotice = damagedActiveProfileNotice(error);
  if (profileNotice !== null) return profileNotice;
  return (
    `Settings could not be saved: ${errorMessageOf(error, "unknown error")}. ` +
    "Your changes still apply and are saved with the next change once saving works again."
  );
}

export interface ConfigSyncPayload {
  sourceWindowLabel: string;
  config: AppConfig;
}

export interface UpdateOptions {
  /** Schedule the auto-save (default true). */
  persist?: boolean;
  /** Send the result to the other windows at once (default true). */
  broadcast?: boolean;
}

/** How an explicit save ended; a failure carries the host's error. */
export type SaveOutcome = { ok: true } | { ok: false; error: unknown };

export type TerminalFontSettings = Partial<TerminalTypography & Pick<TerminalTheme, "fontWeightBold">>;

export interface ConfigStoreState {
  config: AppConfig;
  isLoading: boolean;
  /** Set when a load found the stored file damaged; the main window shows it once. */
  damagedConfigNotice: string | null;
  /** Loads the active profile's configuration; writes are held while it runs and released after. */
  loadConfig(): Promise<void>;
  /** Stores the configuration now; a failure is logged and answered, never thrown. */
  saveConfig(): Promise<SaveOutcome>;
  /** `saveConfig` for a caller with no message of its own: a failed write shows the save notice. */
  saveConfigOrNotify(): Promise<SaveOutcome>;
  /**
   * From now until the next load finishes (or `releaseWrites`), changes stay in this window: no
   * auto-save, no save, nothing sent. The host is about to move to another profile, whose file
   * must not receive this configuration.
   */
  holdWrites(): void;
  /** Ends a hold when the host stayed on the profile whose configuration is in memory. */
  releaseWrites(): void;
  /** Makes `config` the whole configuration (a revert), sent and saved as the options say. */
  replaceConfig(config: AppConfig, options?: UpdateOptions): void;
  updateConfig(partial: DeepPartial<AppConfig>, options?: UpdateOptions): void;
  updateTheme(partial: DeepPartial<ThemeConfig>, options?: UpdateOptions): void;
  updateTerminalTheme(partial: DeepPartial<TerminalTheme>, options?: UpdateOptions): void;
  updateTerminalFontSettings(partial: TerminalFontSettings, options?: UpdateOptions): void;
  updateAppTheme(partial: DeepPartial<AppTheme>, options?: UpdateOptions): void;
  updateTypography(partial: DeepPartial<Typography>, options?: UpdateOptions): void;
  updatePresetState(partial: Partial<PresetState>, options?: UpdateOptions): void;
  updateEffects(partial: Partial<EffectsConfig>, options?: UpdateOptions): void;
  applyPreset(ignored: unknown, target: string | null): void;
  dismissDamagedConfigNotice(): void;
  /** Installs the sync listener once and returns what removes it; a call while it is installed does nothing, nor does its disposer. */
  installConfigSync(): Unlisten;
  /**
   * Shows `config` in this window only, neither saved nor sent. The preview ends before anything
   * could store or send it: the next change that saves or sends, an explicit save, or a load
   * first takes `revert` of the configuration, so a later edit keeps only its own change. `ended`
   * hears of every end but `endLocalPreview`.
   */
  beginLocalPreview(config: AppConfig, revert: (config: AppConfig) => AppConfig, ended?: () => void): void;
  /** Ends a running preview, reverting it in this window only; false when none ran. */
  endLocalPreview(): boolean;
}

/** What the store needs from the host; tests pass fakes. */
export interface ConfigStoreHost {
  windowLabel(): string;
  loadConfigText(): Promise<string>;
  saveConfigText(text: string): Promise<unknown>;
  listWindowLabels(): Promise<string[]>;
  emitToWindow(event: string, payload: unknown, label: string): Promise<void>;
  listen(event: string, handler: (payload: unknown) => void): Unlisten;
}

/** The load steps that come from the theme files and fonts; tests pass their own. */
export interface ConfigStoreHooks {
  /** Replaces every Google font by a packed one (run on load while Google fonts are off). */
  sanitizeFonts?: FontSanitizer;
  /** The defaults with the default built-in theme applied; unchanged when it is missing. */
  applyDefaultTheme?: (config: AppConfig) => AppConfig;
  /** Copies the built-in themes the profile lacks into its theme folder. */
  seedBundledThemes?: (config: AppConfig) => Promise<unknown>;
  /** Tells the user that an auto-save failed (once until a save succeeds again); an explicit
   *  save answers its failure to the caller, which tells the user in its own words. */
  saveFailed?: (message: string) => void;
}

const browserHost: ConfigStoreHost = {
  windowLabel: currentWindowLabel,
  loadConfigText: () => readOnce("configText", commands.loadConfig),
  saveConfigText: commands.saveConfig,
  listWindowLabels: getAllWindowLabels,
  emitToWindow: (event, payload, label) => emitEvent(event, payload, label),
  listen: (event, handler) => listen(event, (e) => handler(e.payload)),
};

class DamagedConfigError extends Error {}

function parseStoredConfig(text: string): Record<string, unknown> {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch (error) {
    throw new DamagedConfigError(`config.json is not JSON: ${String(error)}`);
  }
  if (!isPlainObject(parsed)) throw new DamagedConfigError("config.json does not hold a JSON object");
  return parsed;
}

export function createConfigStore(host: ConfigStoreHost = browserHost, hooks: ConfigStoreHooks = {}) {
  let autoSaveTimer: ReturnType<typeof setTimeout> | null = null;
  let syncInstalled = false;
  // Set while a load runs or a profile switch is under way: the configuration in memory is being
  // replaced, so writing it could land it in the wrong profile's file or over the stored one.
  let writesHeld = false;
  // Set once the user has been told of a failed save; a successful save clears it, so a run of
  // failures (every change while the disk is full) shows one notice, not one per change.
  let failureShown = false;
  const saved = () => {
    failureShown = false;
  };
  const saveFailed = (error: unknown) => {
    if (failureShown || !hooks.saveFailed) return;
    failureShown = true;
    hooks.saveFailed(saveFailedNotice(error));
  };

  const cancelAutoSave = () => {
    if (autoSaveTimer !== null) clearTimeout(autoSaveTimer);
    autoSaveTimer = null;
  };
  const normalize = (stored: Record<string, unknown>) => normalizeConfig(stored, { sanitizeFonts: hooks.sanitizeFonts });
  // The default theme names Google fonts; while those are off, its packed replacements are what
  // a new profile starts with and stores.
  const withDefaultTheme = (config: AppConfig) => {
    const themed = hooks.applyDefaultTheme ? hooks.applyDefaultTheme(config) : config;
    return themed.features.googleFontsEnabled !== true && hooks.sanitizeFonts ? hooks.sanitizeFonts(themed) : themed;
  };

  const scheduleAutoSave = (config: AppConfig) => {
    cancelAutoSave();
    autoSaveTimer = setTimeout(() => {
      autoSaveTimer = null;
      if (configWritesStopped()) return;
      host.saveConfigText(serializeConfig(config)).then(saved, (error: unknown) => {
        console.error("Failed to auto-save config:", error);
        saveFailed(error);
      });
    }, CONFIG_AUTO_SAVE_DELAY_MS);
  };

  const broadcast = (config: AppConfig) => {
    if (configWritesStopped()) return;
    const sourceWindowLabel = host.windowLabel();
    const payload: ConfigSyncPayload = { sourceWindowLabel, config };
    host
      .listWindowLabels()
      .then((labels) => {
        for (const label of labels) {
          if (label === sourceWindowLabel) continue;
          host.emitToWindow(CONFIG_SYNC_EVENT, payload, label).catch(() => {});
        }
      })
      .catch(() => {});
  };

  const seed = async (config: AppConfig) => {
    if (!hooks.seedBundledThemes) return;
    try {
      await hooks.seedBundledThemes(config);
    } catch (error) {
      console.error("Failed to seed bundled custom themes:", error);
    }
  };

  return create<ConfigStoreState>()((set, get) => {
    let preview: { revert: (config: AppConfig) => AppConfig; ended?: () => void } | null = null;
    // The preview is over: answers `config` with it reverted (or unchanged when there is none).
    const withoutPreview = (config: AppConfig, notify: boolean): AppConfig => {
      if (!preview) return config;
      const { revert, ended } = preview;
      preview = null;
      const reverted = revert(config);
      if (notify) ended?.();
      return reverted;
    };
    const commit = (next: AppConfig, options: UpdateOptions = {}) => {
      if (options.persist !== false || options.broadcast !== false) next = withoutPreview(next, true);
      set({ config: next });
      if (writesHeld || configWritesStopped()) return;
      if (options.persist !== false) scheduleAutoSave(next);
      if (options.broadcast !== false) broadcast(next);
    };
    const merged = <K extends keyof AppConfig>(section: K, partial: unknown): AppConfig => {
      const config = get().config;
      return { ...config, [section]: mergeConfigValues(config[section], partial) };
    };
    const mergedTheme = <K extends keyof ThemeConfig>(key: K, partial: unknown): AppConfig => {
      const config = get().config;
      return { ...config, theme: { ...config.theme, [key]: mergeConfigValues(config.theme[key], partial) } };
    };

    return {
      config: createDefaultConfig(),
      isLoading: false,
      damagedConfigNotice: null,

      async loadConfig() {
        withoutPreview(get().config, true);
        set({ isLoading: true });
        cancelAutoSave();
        writesHeld = true;
        try {
          const text = await host.loadConfigText();
          if (text !== "") {
            const config = normalize(parseStoredConfig(text));
            set({ config });
            broadcast(config);
            await seed(config);
          } else {
            const config = withDefaultTheme(createDefaultConfig());
            if (!configWritesStopped()) await host.saveConfigText(serializeConfig(config));
            set({ config });
            broadcast(config);
            await seed(config);
          }
        } catch (error) {
          console.error("Failed to load config:", error);
          const damaged =
            error instanceof DamagedConfigError || error === INVALID_TEXT_ERROR || (typeof error === "string" && error.startsWith(UNREADABLE_CONFIG_ERROR));
          const notice = damagedActiveProfileNotice(error) ?? (damaged ? DAMAGED_CONFIG_NOTICE : null);
          if (notice !== null && host.windowLabel() === "main") set({ damagedConfigNotice: notice });
          const config = withDefaultTheme(createDefaultConfig());
          set({ config });
          broadcast(config);
        } finally {
          writesHeld = false;
          set({ isLoading: false });
        }
      },

      async saveConfig() {
        if (preview) set({ config: withoutPreview(get().config, true) });
        cancelAutoSave();
        if (configWritesStopped()) {
          console.error("Failed to save config:", CONFIG_WRITES_STOPPED_ERROR);
          return { ok: false, error: CONFIG_WRITES_STOPPED_ERROR };
        }
        if (writesHeld) {
          console.error("Failed to save config:", CONFIG_WRITES_HELD_ERROR);
          return { ok: false, error: CONFIG_WRITES_HELD_ERROR };
        }
        try {
          await host.saveConfigText(serializeConfig(get().config));
          saved();
          return { ok: true };
        } catch (error) {
          console.error("Failed to save config:", error);
          return { ok: false, error };
        }
      },

      async saveConfigOrNotify() {
        const outcome = await get().saveConfig();
        // Held writes are the profile switch at work, not a failure: the next profile loads next.
        if (!outcome.ok && outcome.error !== CONFIG_WRITES_HELD_ERROR) saveFailed(outcome.error);
        return outcome;
      },

      holdWrites() {
        cancelAutoSave();
        writesHeld = true;
      },
      releaseWrites() {
        writesHeld = false;
      },

      replaceConfig(config, options) {
        commit(config, options);
      },

      updateConfig(partial, options) {
        commit(mergeConfigValues(get().config, partial), options);
      },
      updateTheme(partial, options) {
        commit(merged("theme", partial), options);
      },
      updateTerminalTheme(partial, options) {
        commit(mergedTheme("terminal", partial), options);
      },
      updateTerminalFontSettings(partial, options) {
        const config = get().config;
        const theme = config.theme;
        commit(
          {
            ...config,
            theme: {
              ...theme,
              terminal: mergeConfigValues(theme.terminal, partial),
              typography: { ...theme.typography, terminal: mergeConfigValues(theme.typography.terminal, partial) },
            },
          },
          options,
        );
      },
      updateAppTheme(partial, options) {
        commit(mergedTheme("app", partial), options);
      },
      updateTypography(partial, options) {
        commit(mergedTheme("typography", partial), options);
      },
      updatePresetState(partial, options) {
        commit(mergedTheme("presetState", partial), options);
      },
      updateEffects(partial, options) {
        commit(merged("effects", partial), options);
      },
      applyPreset(_ignored, target) {
        commit(mergedTheme("presetState", { lastAppliedTarget: target }));
      },

      dismissDamagedConfigNotice() {
        set({ damagedConfigNotice: null });
      },

      installConfigSync() {
        if (syncInstalled) return () => {};
        syncInstalled = true;
        const unlisten = host.listen(CONFIG_SYNC_EVENT, (payload) => {
          if (!isPlainObject(payload) || payload.sourceWindowLabel === host.windowLabel()) return;
          if (!isPlainObject(payload.config)) return;
          cancelAutoSave();
          withoutPreview(get().config, true);
          set({ config: normalize(payload.config) });
        });
        return () => {
          unlisten();
          syncInstalled = false;
        };
      },

      beginLocalPreview(config, revert, ended) {
        if (preview) set({ config: withoutPreview(get().config, true) });
        preview = { revert, ended };
        set({ config });
      },
      endLocalPreview() {
        if (!preview) return false;
        set({ config: withoutPreview(get().config, false) });
        return true;
      },
    };
  });
}

export type ConfigStore = ReturnType<typeof createConfigStore>;

let windowConfigurationLoad: Promise<void> | null = null;

/**
 * A settings or AI Help window's start: take over changes from the other windows, then load the
 * active profile's configuration (once per page, however often the root mounts).
 */
export function startWindowConfiguration(): void {
  void windowConfigurationLoaded();
}

/** Starts the window's configuration if needed; settles once its first load has finished. */
export function windowConfigurationLoaded(): Promise<void> {
  if (!windowConfigurationLoad) {
    const store = useConfigStore.getState();
    store.installConfigSync();
    windowConfigurationLoad = store.loadConfig();
  }
  return windowConfigurationLoad;
}

// The main window loads first at every start and tells of a damaged built-in theme file; the
// settings and AI Help windows, loading later in the same start, leave it to the main window.
function tellDamagedBuiltInTheme(notice: string): void {
  if (currentWindowLabel() !== "main") return;
  logWarn("themes", notice);
  notify("yellow", notice);
}

/** This window's configuration store. */
export const useConfigStore = createConfigStore(browserHost, {
  sanitizeFonts: sanitizeConfigFonts,
  applyDefaultTheme: (config) => applyDefaultTheme(config),
  seedBundledThemes: () => seedBuiltInThemes(hostThemeFolder, undefined, tellDamagedBuiltInTheme),
  saveFailed: (message) => notify("red", message),
});

// The window's logs, notifications and views mask the keys this configuration holds.
setSecretSource(() => assistantSecrets(useConfigStore.getState().config.assistant));
