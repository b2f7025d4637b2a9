// The main window's Quick Secrets store: whether a vault exists and is open, its entries while it
// is open, and the auto-lock. The derived key lives only in this module's closure, never in the
// store's state, and is dropped whenever the vault locks, however it locks.
import { create } from "zustand";
import { errorMessageOf } from "../../lib/errors";
import { useConfigStore } from "../../stores/configStore";
import * as vault from "./vaultCrypto";
import type { VaultEntry, VaultEnvironment, VaultKey } from "./vaultCrypto";

export type VaultStatus = "setup" | "locked" | "unlocked";

/** The settings field offers 0 to 240 minutes; a stored value outside is held to that. */
export const AUTO_LOCK_MAX_MINUTES = 240;
/** The auto-lock of a setting that is not a number. */
export const AUTO_LOCK_DEFAULT_MINUTES = 15;
const MINUTE_MS = 60_000;

export const VAULT_FALLBACKS = {
  create: "Could not create the secret vault.",
  unlock: "Could not unlock the secret vault.",
  save: "Could not save the secret entry.",
  remove: "Could not remove the secret entry.",
} as const;
export const MISSING_ENTRY_FIELDS = "Add both a label and secret text before saving.";

export interface VaultState {
  status: VaultStatus;
  entries: VaultEntry[];
  isBusy: boolean;
  error: string | null;
  autoLockExpiresAt: number | null;
  initialize(): void;
  createVault(code: string): Promise<boolean>;
  unlockVault(code: string): Promise<boolean>;
  lockVault(): void;
  syncAutoLockTimer(): void;
  /** Locks the vault when its auto-lock time has passed; true while it stays unlocked. */
  checkAutoLock(): boolean;
  addEntry(label: string, secret: string, sendEnter: boolean): Promise<boolean>;
  removeEntry(id: string): Promise<boolean>;
  clearError(): void;
}

export interface VaultStoreDeps {
  environment(): VaultEnvironment;
  /** `features.secretVaultAutoLockMinutes` as configured. */
  autoLockMinutes(): number;
}

/** The minutes the auto-lock runs for; 0 for manual locking only. */
export function effectiveAutoLockMinutes(setting: unknown): number {
  if (typeof setting !== "number" || !Number.isFinite(setting)) return AUTO_LOCK_DEFAULT_MINUTES;
  return Math.min(Math.max(setting, 0), AUTO_LOCK_MAX_MINUTES);
}

type Outcome = { fields: Partial<VaultState>; key?: VaultKey };

export function createVaultStore(deps: VaultStoreDeps) {
  let key: VaultKey | null = null;
  let timer: ReturnType<typeof setTimeout> | null = null;
  // Bumped by every lock: an action still awaiting crypto when the vault locks keeps nothing.
  let epoch = 0;

  const stopTimer = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  };

  return create<VaultState>()((set, get) => {
    const statusFromStorage = (): { status: VaultStatus; error: string | null } => {
      try {
        return { status: vault.hasVaultRecord(deps.environment()) ? "locked" : "setup", error: null };
      } catch (error) {
        return { status: "setup", error: errorMessageOf(error, VAULT_FALLBACKS.unlock) };
      }
    };

    const closeVault = () => {
      stopTimer();
      key = null;
      epoch += 1;
      set({ ...statusFromStorage(), entries: [], isBusy: false, autoLockExpiresAt: null });
    };

    const startTimer = () => {
      stopTimer();
      const minutes = effectiveAutoLockMinutes(deps.autoLockMinutes());
      if (minutes <= 0) {
        set({ autoLockExpiresAt: null });
        return;
      }
      const duration = minutes * MINUTE_MS;
      timer = setTimeout(closeVault, duration);
      set({ autoLockExpiresAt: deps.environment().now() + duration });
    };

    /**
     * Runs one key operation with the buttons disabled; false when it failed or when the vault
     * locked meanwhile, in which case neither its fields nor its key are kept.
     */
    const run = async (fallback: string, work: () => Promise<Outcome>): Promise<boolean> => {
      if (get().isBusy) return false;
      const started = epoch;
      set({ isBusy: true, error: null });
      try {
        const outcome = await work();
        if (started !== epoch) return false;
        if (outcome.key) key = outcome.key;
        set({ ...outcome.fields, isBusy: false, error: null });
        if (outcome.key) startTimer();
        return true;
      } catch (error) {
        if (started === epoch) set({ isBusy: false, error: errorMessageOf(error, fallback) });
        return false;
      }
    };

    const stillOpen = (): boolean => get().checkAutoLock();

    return {
      status: "setup",
      entries: [],
      isBusy: false,
      error: null,
      autoLockExpiresAt: null,

      initialize() {
        closeVault();
      },

      createVault(code) {
        return run(VAULT_FALLBACKS.create, async () => ({
          key: await vault.createVault(deps.environment(), code),
          fields: { status: "unlocked", entries: [] },
        }));
      },

      unlockVault(code) {
        return run(VAULT_FALLBACKS.unlock, async () => {
          const opened = await vault.unlockVault(deps.environment(), code);
          return { key: opened.key, fields: { status: "unlocked", entries: opened.entries } };
        });
      },

      lockVault() {
        closeVault();
      },

      syncAutoLockTimer() {
        if (get().status !== "unlocked") {
          stopTimer();
          set({ autoLockExpiresAt: null });
          return;
        }
        startTimer();
      },

      checkAutoLock() {
        const { status, autoLockExpiresAt } = get();
        if (status !== "unlocked") return false;
        if (autoLockExpiresAt !== null && deps.environment().now() >= autoLockExpiresAt) {
          closeVault();
          return false;
        }
        return true;
      },

      async addEntry(label, secret, sendEnter) {
        if (!stillOpen()) return false;
        const trimmed = label.trim();
        if (trimmed === "" || secret === "") {
          set({ error: MISSING_ENTRY_FIELDS });
          return false;
        }
        const entry: VaultEntry = { id: crypto.randomUUID(), label: trimmed, secret, sendEnter, createdAt: deps.environment().now() };
        const next = [...get().entries, entry];
        return run(VAULT_FALLBACKS.save, async () => {
          await vault.saveEntries(deps.environment(), key, next);
          return { fields: { entries: next } };
        });
      },

      async removeEntry(id) {
        if (!stillOpen()) return false;
        const next = get().entries.filter((entry) => entry.id !== id);
        return run(VAULT_FALLBACKS.remove, async () => {
          await vault.saveEntries(deps.environment(), key, next);
          return { fields: { entries: next } };
        });
      },

      clearError() {
        set({ error: null });
      },
    };
  });
}

/** The main window's vault; only the main window shows the panel, so no other window holds a key. */
export const useVaultStore = createVaultStore({
  environment: vault.pageVaultEnvironment,
  autoLockMinutes: () => useConfigStore.getState().config.features.secretVaultAutoLockMinutes,
});
