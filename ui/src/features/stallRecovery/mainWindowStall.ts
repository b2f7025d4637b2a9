// Stall recovery's watcher over the main window's tabs, with what it reads and does there. Loaded
// as its own chunk when the setting is first on.
import { notifications } from "@mantine/notifications";
import { requestAssistantCompletion } from "../../host/assistantCommands";
import { getPtyForeground, writeToPty } from "../../host/commands";
import { logDebug, logWarn } from "../../lib/logger";
import { useConfigStore } from "../../stores/configStore";
import { tabIdleDetectionEnabled } from "../../stores/idleDetectionStore";
import { useTabStore } from "../../stores/tabStore";
import { terminalRegistry } from "../../stores/terminalRegistry";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { LOG_SCOPE, STALL_TICK_MS, createStallWatcher, typeCharacters, type StallWatcherDeps, type WatchedTab } from "./stallWatcher";
import { compareScreenshots } from "./comparisonImage";

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function terminalTab(id: string): WatchedTab | null {
  const tab = useTabStore.getState().tabs.find((t) => t.id === id);
  return tab && tab.kind === "terminal" ? { id: tab.id, title: tab.title, shell: tab.shell, ptyId: tab.ptyId } : null;
}

function offerNudge(tab: WatchedTab, text: string): void {
  const message = `Stall recovery suggests typing "${text}" into ${tab.title}. It was not typed: check it and type it yourself if it is right.`;
  notifications.show({ color: "yellow", message, withBorder: true, autoClose: false, "data-testid": "stall-recovery-offer" } as Parameters<
    typeof notifications.show
  >[0]);
}

export const mainWindowStallDeps: StallWatcherDeps = {
  settings: () => useConfigStore.getState().config.assistant,
  active: () => !document.hidden && document.hasFocus(),
  liveTabIds: () => useTabStore.getState().tabs.map((tab) => tab.id),
  candidateTabs() {
    const { visibleTabIds, activeTabId } = useTabStore.getState();
    const ids = visibleTabIds.length > 0 ? visibleTabIds : activeTabId ? [activeTabId] : [];
    return ids.map(terminalTab).filter((tab): tab is WatchedTab => tab !== null);
  },
  tabEnabled: tabIdleDetectionEnabled,
  text: (tabId) => useTerminalTextStore.getState().sessions[tabId] ?? null,
  recentLines: (tabId, lines) => useTerminalTextStore.getState().getRecentTextByLines(tabId, lines),
  capturePreview: (tabId) => terminalRegistry.capturePreviewDataUrl(tabId),
  compareScreenshots,
  complete: requestAssistantCompletion,
  nudgeTarget: (tab, word) => getPtyForeground(tab.ptyId, word === "" ? null : word),
  async typeNudge(tab, text, pressEnter) {
    if (!terminalTab(tab.id)) return;
    await typeCharacters(
      text,
      pressEnter,
      (data) => writeToPty(tab.ptyId, data),
      (data) => useTerminalTextStore.getState().appendInput(tab.id, data),
      sleep,
    );
  },
  offer: offerNudge,
  logDebug: (message, payload) => logDebug(LOG_SCOPE, message, payload),
  logWarn: (message, payload) => logWarn(LOG_SCOPE, message, payload),
  now: () => Date.now(),
};

/** Starts the watcher's ticks; the returned call stops them and forgets the watch. */
export function startStallWatcher(deps: StallWatcherDeps = mainWindowStallDeps): () => void {
  const watcher = createStallWatcher(deps);
  const timer = setInterval(() => watcher.tick(), STALL_TICK_MS);
  return () => {
    clearInterval(timer);
    watcher.clear();
  };
}
