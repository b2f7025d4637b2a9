// Stall recovery in the main window: the watcher over its tabs, started while the setting is on
// (its code loads then), and the per-tab switch of the tab bar's menu.
import { useEffect } from "react";
import { useConfigStore } from "../../stores/configStore";
import { useIdleDetectionStore } from "../../stores/idleDetectionStore";
import { useTabStore } from "../../stores/tabStore";

/** Runs the watcher while stall recovery is switched on; switches of closed tabs are dropped. */
export function useStallRecovery(): void {
  const enabled = useConfigStore((state) => state.config.assistant.idleDetection.enabled);
  useEffect(
    () =>
      useTabStore.subscribe((state, previous) => {
        if (state.tabs !== previous.tabs) useIdleDetectionStore.getState().pruneTabs(state.tabs.map((tab) => tab.id));
      }),
    [],
  );
  useEffect(() => {
    if (!enabled) return;
    let stop: (() => void) | null = null;
    let stopped = false;
    void import("./mainWindowStall").then(({ startStallWatcher }) => {
      if (!stopped) stop = startStallWatcher();
    });
    return () => {
      stopped = true;
      stop?.();
    };
  }, [enabled]);
}

/** The tab's switch and its setter, for the tab bar's menu. */
export function useTabIdleDetection(tabId: string): { enabled: boolean; setEnabled(enabled: boolean): void } {
  const enabled = useIdleDetectionStore((state) => state.tabSettings[tabId]?.idleDetectionEnabled === true);
  return { enabled, setEnabled: (next) => useIdleDetectionStore.getState().setTabIdleDetectionEnabled(tabId, next) };
}
