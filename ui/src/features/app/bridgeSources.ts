// The main window's stores as the window bridge's responder reads them.
import { useTabStore } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { tabIdleDetectionEnabled, useIdleDetectionStore } from "../../stores/idleDetectionStore";
import { switchMainWindowProfile } from "./profileSwitch";
import { sourcesWithoutStores, type MainWindowBridgeSources } from "../windows/mainWindowBridge";

export const mainWindowBridgeSources: MainWindowBridgeSources = {
  ...sourcesWithoutStores,
  activeTab() {
    const { tabs, activeTabId } = useTabStore.getState();
    const tab = tabs.find((t) => t.id === activeTabId);
    if (!tab) return null;
    return { id: tab.id, title: tab.title, shell: tab.kind === "terminal" ? tab.shell : null, ptyId: tab.kind === "terminal" ? tab.ptyId : null };
  },
  terminalText(tabId) {
    return useTerminalTextStore.getState().sessions[tabId] ?? null;
  },
  recentTextByLines(tabId, maxLines) {
    return useTerminalTextStore.getState().getRecentTextByLines(tabId, maxLines);
  },
  idleDetectionEnabled: tabIdleDetectionEnabled,
  setTabIdleDetectionEnabled(tabId, enabled) {
    if (!useTabStore.getState().tabs.some((tab) => tab.id === tabId)) throw new Error(`Unknown tab: ${tabId}`);
    useIdleDetectionStore.getState().setTabIdleDetectionEnabled(tabId, enabled);
  },
  writeToTab(tabId, data) {
    return useTabStore.getState().writeToTab(tabId, data);
  },
  switchProfile: switchMainWindowProfile,
};
