// The settings panel's state: the tab shown, the snapshot taken when it opened (for "Revert &
// Close"), the theme tab's fields and lists, and the actions that close the window.
import { create } from "zustand";
import type { AppConfig, ThemeSection } from "../../config/schema";
import type { ThemeFile } from "../../config/themeFile";
import { initialApplySections } from "../../config/applySections";
import { errorMessageOf } from "../../lib/errors";
import type { SaveOutcome, UpdateOptions } from "../../stores/configStore";
import type { ShellInfo } from "../../host/commands";
import type { SavedThemesResult } from "../themes/themeLibrary";
import { DEFAULT_TAB, isSettingsTab, type SettingsTabId } from "./settingsTabs";
import { groupOf, INITIALLY_EXPANDED_GROUPS, type PresetGroupId } from "../themes/presets/groups";

// The terminal weights the Fonts tab offers before it has checked the font.
export const INITIAL_DETECTED_WEIGHTS: readonly number[] = [300, 400, 500, 600, 700];

export const SETTINGS_SURFACE = "settings-window";
export const LOADING_TEXT = "Loading...";
export const UNKNOWN_PATH_TEXT = "Unknown";

/** What the panel needs from the window; tests pass fakes. */
export interface SettingsPanelDeps {
  config(): AppConfig;
  saveConfig(): Promise<SaveOutcome>;
  /** Keeps this window's configuration from being written or sent until the next load. */
  holdConfigWrites(): void;
  /** Loads the host's active profile's configuration (which ends a hold). */
  loadConfig(): Promise<void>;
  replaceConfig(config: AppConfig, options: UpdateOptions): void;
  closeWindow(): unknown;
  track(name: string, props: Record<string, string>): void;
  initializeProfiles(): Promise<void>;
  configPathDisplay(): Promise<string>;
  loadSavedThemes(): Promise<SavedThemesResult>;
  shellInfo(): Promise<ShellInfo>;
  /** Asks the main window to switch profiles; answers whether it did. */
  requestProfileSwitch(profile: string): Promise<{ changed: boolean }>;
}

export interface SettingsPanelState {
  isOpen: boolean;
  currentTab: SettingsTabId;
  snapshot: AppConfig | null;
  applySections: ThemeSection[];
  selectedPresetId: string | null;
  expandedPresetGroups: PresetGroupId[];
  /** The terminal font's weights that render differently, and whether they are being checked. */
  detectedWeights: number[];
  checkingWeights: boolean;
  themeName: string;
  themeDescription: string;
  savedThemes: ThemeFile[];
  themesLoading: boolean;
  themeFolder: string;
  themeStatus: string;
  configPath: string;
  /** Why the last close did not happen (the save failed); the window stays open. */
  closeError: string | null;
  isClosing: boolean;
  isSwitchingProfile: boolean;
  /** The discovered shells, fetched the first time the Terminal tab shows; null until then. */
  shellInfo: ShellInfo | null;

  openPanel(tab?: string): void;
  setTab(tab: string): void;
  saveAndClose(): Promise<boolean>;
  /** Closes the panel and the window as they are (the caller has saved what it changed). */
  close(): void;
  revertAndClose(): Promise<boolean>;
  /**
   * Saves, asks the main window to switch, and closes without saving once it did. Otherwise the
   * window takes the configuration of whichever profile the host is on, with a new snapshot.
   */
  switchProfile(profile: string): Promise<{ changed: boolean; error?: string }>;
  reloadSavedThemes(): Promise<void>;
  loadShells(): void;
  setThemeStatus(status: string): void;
  setThemeFields(fields: Partial<Pick<SettingsPanelState, "themeName" | "themeDescription">>): void;
  setApplySections(sections: ThemeSection[]): void;
  setSelectedPreset(id: string | null): void;
  /** Selects a preset and shows its group. */
  selectPreset(id: string): void;
  togglePresetGroup(group: PresetGroupId): void;
  setDetectedWeights(weights: number[], checking: boolean): void;
}

function failedSaveText(error: unknown): string {
  return `Settings could not be saved: ${errorMessageOf(error, "unknown error")}. The window stays open so your changes are not lost.`;
}

export function createSettingsPanelStore(deps: SettingsPanelDeps) {
  return create<SettingsPanelState>()((set, get) => {
    const closed = () => {
      set({ isOpen: false, snapshot: null, isClosing: false });
      void deps.closeWindow();
    };

    /** Runs `save` once at a time; the window closes only when it stored the configuration. */
    const closeAfter = async (save: () => Promise<SaveOutcome>): Promise<boolean> => {
      if (get().isClosing) return false;
      set({ isClosing: true, closeError: null });
      const outcome = await save();
      if (!outcome.ok) {
        set({ isClosing: false, closeError: failedSaveText(outcome.error) });
        return false;
      }
      closed();
      return true;
    };

    const loadThemes = async () => {
      set({ themesLoading: true });
      const result = await deps.loadSavedThemes();
      if (result.ok) set({ savedThemes: result.themes, themeFolder: result.folder, themesLoading: false });
      else set({ themeStatus: result.message, themesLoading: false });
    };

    return {
      isOpen: false,
      currentTab: DEFAULT_TAB,
      snapshot: null,
      applySections: initialApplySections([]),
      selectedPresetId: null,
      expandedPresetGroups: [...INITIALLY_EXPANDED_GROUPS],
      detectedWeights: [...INITIAL_DETECTED_WEIGHTS],
      checkingWeights: false,
      themeName: "",
      themeDescription: "",
      savedThemes: [],
      themesLoading: false,
      themeFolder: LOADING_TEXT,
      themeStatus: "",
      configPath: LOADING_TEXT,
      closeError: null,
      isClosing: false,
      isSwitchingProfile: false,
      shellInfo: null,

      openPanel(tab) {
        const currentTab = isSettingsTab(tab) ? tab : DEFAULT_TAB;
        const config = deps.config();
        const presetState = config.theme.presetState;
        set({
          isOpen: true,
          currentTab,
          themeStatus: "",
          closeError: null,
          selectedPresetId: presetState.activeBundlePresetId,
          applySections: initialApplySections(presetState.lastAppliedSections),
          snapshot: structuredClone(config),
        });
        deps.track("settings_opened", { surface: SETTINGS_SURFACE, panelName: currentTab });
        deps.initializeProfiles().catch(() => undefined);
        deps.configPathDisplay().then(
          (configPath) => set({ configPath }),
          () => set({ configPath: UNKNOWN_PATH_TEXT }),
        );
        void loadThemes();
      },

      setTab(tab) {
        if (!isSettingsTab(tab) || tab === get().currentTab) return;
        set({ currentTab: tab });
        if (get().isOpen) deps.track("settings_tab_opened", { surface: SETTINGS_SURFACE, panelName: tab });
      },

      close: closed,

      saveAndClose() {
        deps.track("settings_saved", { surface: SETTINGS_SURFACE });
        return closeAfter(() => deps.saveConfig());
      },

      revertAndClose() {
        return closeAfter(async () => {
          const snapshot = get().snapshot;
          if (!snapshot) return { ok: true };
          deps.replaceConfig(structuredClone(snapshot), { persist: false, broadcast: true });
          return deps.saveConfig();
        });
      },

      async switchProfile(profile) {
        if (get().isSwitchingProfile) return { changed: false };
        set({ isSwitchingProfile: true });
        try {
          // The last changes reach this profile's file now; afterwards this window holds the new
          // profile's configuration and must not write it anywhere.
          const saved = await deps.saveConfig();
          if (!saved.ok) return { changed: false, error: failedSaveText(saved.error) };
          deps.holdConfigWrites();
          let outcome: { changed: boolean; error?: string };
          try {
            outcome = await deps.requestProfileSwitch(profile);
          } catch (error) {
            outcome = { changed: false, error: errorMessageOf(error, "The profile could not be switched.") };
          }
          if (outcome.changed) {
            deps.track("settings_profile_switched", { surface: SETTINGS_SURFACE });
            closed();
            return { changed: true };
          }
          // The main window may have moved the host all the same (a late answer, a failure after
          // the switch): the window goes on with what the host's active profile holds now.
          await deps.loadConfig();
          set({ snapshot: structuredClone(deps.config()) });
          deps.initializeProfiles().catch(() => undefined);
          return outcome;
        } finally {
          set({ isSwitchingProfile: false });
        }
      },

      reloadSavedThemes: loadThemes,
      loadShells() {
        if (get().shellInfo !== null) return;
        deps.shellInfo().then(
          (shellInfo) => set({ shellInfo }),
          (error: unknown) => console.error("Failed to load shells for settings", error),
        );
      },
      setThemeStatus: (themeStatus) => set({ themeStatus }),
      setThemeFields: (fields) => set(fields),
      setApplySections: (applySections) => set({ applySections }),
      setSelectedPreset: (selectedPresetId) => set({ selectedPresetId }),
      selectPreset(id) {
        const group = groupOf(id);
        const expanded = get().expandedPresetGroups;
        set({ selectedPresetId: id, expandedPresetGroups: expanded.includes(group) ? expanded : [...expanded, group] });
      },
      togglePresetGroup(group) {
        const expanded = get().expandedPresetGroups;
        set({ expandedPresetGroups: expanded.includes(group) ? expanded.filter((id) => id !== group) : [...expanded, group] });
      },
      setDetectedWeights: (detectedWeights, checkingWeights) => set({ detectedWeights, checkingWeights }),
    };
  });
}

export type SettingsPanelStore = ReturnType<typeof createSettingsPanelStore>;
