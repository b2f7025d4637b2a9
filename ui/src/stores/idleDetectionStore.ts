// Which tabs stall recovery watches. In memory only: every tab starts switched off.
import { create } from "zustand";

export type TabIdleSettings = { idleDetectionEnabled: boolean };

export interface IdleDetectionState {
  tabSettings: Readonly<Record<string, TabIdleSettings>>;
  setTabIdleDetectionEnabled(tabId: string, enabled: boolean): void;
  replaceTabSettings(tabSettings: Record<string, TabIdleSettings>): void;
  /** Drops the switches of tabs that are gone. */
  pruneTabs(liveTabIds: readonly string[]): void;
}

export const useIdleDetectionStore = create<IdleDetectionState>()((set, get) => ({
  tabSettings: {},
  setTabIdleDetectionEnabled(tabId, enabled) {
    set((state) => ({ tabSettings: { ...state.tabSettings, [tabId]: { idleDetectionEnabled: enabled } } }));
  },
  replaceTabSettings(tabSettings) {
    set({ tabSettings: { ...tabSettings } });
  },
  pruneTabs(liveTabIds) {
    const live = new Set(liveTabIds);
    const current = get().tabSettings;
    if (Object.keys(current).every((id) => live.has(id))) return;
    set({ tabSettings: Object.fromEntries(Object.entries(current).filter(([id]) => live.has(id))) });
  },
}));

export function tabIdleDetectionEnabled(tabId: string): boolean {
  return useIdleDetectionStore.getState().tabSettings[tabId]?.idleDetectionEnabled === true;
}
