// The profiles as every window sees them (the list and the active one), creating a profile, and
// switching: the main window closes its terminals, points the host at the other profile, loads
// that profile's configuration and starts over with one tab.
import { create } from "zustand";
import * as commands from "../host/commands";
import { readOnce } from "../host/earlyReads";
import { logDebug, logError } from "../lib/logger";
import type { SaveOutcome } from "./configStore";

const LOG_SCOPE = "profiles";
export const DEFAULT_PROFILE = "default";
export const PROFILE_NAME_REQUIRED = "Profile name is required.";
export const SWITCH_ALREADY_RUNNING = "A profile switch is already running.";

export interface ProfileHost {
  getActiveProfile(): Promise<string>;
  listProfiles(): Promise<string[]>;
  createProfile(name: string): Promise<string>;
  setActiveProfile(name: string): Promise<string>;
}

const hostProfiles: ProfileHost = {
  getActiveProfile: () => readOnce("activeProfile", commands.getActiveProfile),
  listProfiles: () => readOnce("profiles", commands.listProfiles),
  createProfile: commands.createProfile,
  setActiveProfile: commands.setActiveProfile,
};

/** What a switch does to the main window's terminals and configuration. */
export interface SwitchDeps {
  saveConfig(): Promise<SaveOutcome>;
  /** Keeps the configuration in memory from being written or sent until the next load. */
  holdConfigWrites(): void;
  /** Ends the hold when the host stayed on the profile whose configuration is in memory. */
  releaseConfigWrites(): void;
  terminalTabs(): Array<{ tabId: string; ptyId: number }>;
  closePty(ptyId: number): Promise<unknown>;
  forgetPtySpawned(ptyId: number): void;
  clearSpawnedPtys(): void;
  /** Empties the tab list; sessions waiting for their delayed close are closed at once. */
  resetTabs(): void;
  resetSessions(): void;
  loadConfig(): Promise<void>;
  addTab(): Promise<unknown>;
  tabCount(): number;
  requestLayoutSync(reason: string): void;
}

export interface ProfileStoreState {
  activeProfile: string;
  profiles: string[];
  isLoading: boolean;
  isCreating: boolean;
  isSwitching: boolean;
  initialize(): Promise<void>;
  refreshProfiles(): Promise<void>;
  createProfile(name: string): Promise<string>;
  switchProfile(name: string, deps: SwitchDeps): Promise<boolean>;
}

/** The host's folder name for a profile name: one '_' per character outside [A-Za-z0-9-]. */
export function sanitizeProfileName(name: string): string {
  let out = "";
  for (const ch of name) out += /^[A-Za-z0-9-]$/.test(ch) ? ch : "_";
  return /^_*$/.test(out) ? DEFAULT_PROFILE : out;
}

/** The host's list plus the active profile and "default", without duplicates, by UTF-16 units. */
export function profileNameList(listed: readonly string[], active: string): string[] {
  const names = new Set([...listed, active || DEFAULT_PROFILE, DEFAULT_PROFILE]);
  return [...names].sort((a, b) => (a < b ? -1 : a > b ? 1 : 0));
}

export function createProfileStore(host: ProfileHost = hostProfiles) {
  return create<ProfileStoreState>()((set, get) => {
    const fetchProfiles = async () => {
      const [active, listed] = await Promise.all([host.getActiveProfile(), host.listProfiles()]);
      set({ activeProfile: active, profiles: profileNameList(listed, active) });
    };

    return {
      activeProfile: DEFAULT_PROFILE,
      profiles: [DEFAULT_PROFILE],
      isLoading: false,
      isCreating: false,
      isSwitching: false,

      async initialize() {
        set({ isLoading: true });
        try {
          await fetchProfiles();
        } catch (error) {
          logError(LOG_SCOPE, "Failed to initialize profiles", { error });
        } finally {
          set({ isLoading: false });
        }
      },

      refreshProfiles: fetchProfiles,

      async createProfile(name) {
        const trimmed = name.trim();
        if (trimmed === "") throw new Error(PROFILE_NAME_REQUIRED);
        set({ isCreating: true });
        try {
          const created = await host.createProfile(trimmed);
          await fetchProfiles();
          logDebug(LOG_SCOPE, "Created profile", { createdProfile: created });
          return created;
        } finally {
          set({ isCreating: false });
        }
      },

      async switchProfile(name, deps) {
        const target = name.trim();
        if (target === "" || sanitizeProfileName(target) === get().activeProfile) return false;
        if (get().isSwitching) throw new Error(SWITCH_ALREADY_RUNNING);
        set({ isSwitching: true });
        // Which profile the configuration in memory belongs to, and whether the tabs are gone.
        let loadedProfile = get().activeProfile;
        let terminalsClosed = false;
        try {
          const saved = await deps.saveConfig();
          if (!saved.ok) throw saved.error;
          // From here the host may move at any moment: the old configuration stays in memory
          // until the new profile's has loaded, and is neither auto-saved nor sent meanwhile.
          deps.holdConfigWrites();

          terminalsClosed = true;
          await Promise.all(
            deps.terminalTabs().map(async ({ tabId, ptyId }) => {
              try {
                await deps.closePty(ptyId);
              } catch (error) {
                logError(LOG_SCOPE, "Failed to close PTY during profile switch", { profile: target, tabId, ptyId, error });
              }
              deps.forgetPtySpawned(ptyId);
            }),
          );
          deps.clearSpawnedPtys();
          deps.resetTabs();
          deps.resetSessions();

          const next = await host.setActiveProfile(target);
          await deps.loadConfig();
          loadedProfile = next;
          await fetchProfiles();
          await deps.addTab();
          deps.requestLayoutSync("profile switched");
          logDebug(LOG_SCOPE, "Switched active profile", { activeProfile: next });
          set({ activeProfile: next });
          return true;
        } catch (error) {
          logError(LOG_SCOPE, "Failed to switch profile", { targetProfile: target, error });
          if (terminalsClosed) await reopenAfterFailedSwitch(host, deps, loadedProfile, (active) => set({ activeProfile: active }));
          throw error;
        } finally {
          set({ isSwitching: false });
        }
      },
    };
  });
}

/** A switch that failed after the terminals closed leaves one tab of the host's active profile. */
async function reopenAfterFailedSwitch(host: ProfileHost, deps: SwitchDeps, loadedProfile: string, setActive: (profile: string) => void): Promise<void> {
  try {
    const active = await host.getActiveProfile();
    if (active !== loadedProfile) await deps.loadConfig();
    else deps.releaseConfigWrites();
    setActive(active);
    if (deps.tabCount() === 0) await deps.addTab();
  } catch (error) {
    logError(LOG_SCOPE, "Failed to reopen a tab after a failed profile switch", { error });
  }
}

export type ProfileStore = ReturnType<typeof createProfileStore>;

/** This window's profiles store. */
export const useProfileStore = createProfileStore();
