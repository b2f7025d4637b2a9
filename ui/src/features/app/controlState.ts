// What the control session learns of the main window's tabs: the terminal tabs and the active one.
import { syncControlState, type ControlStatePayload } from "../../host/commands";
import { logError } from "../../lib/logger";
import type { TerminalTab } from "../../stores/tabStore";

export function buildControlStatePayload(tabs: readonly TerminalTab[], activeTabId: string | null): ControlStatePayload {
  const terminals = tabs.filter((tab) => tab.kind === "terminal");
  const items = terminals.map((tab) => ({ tabId: tab.id, ptyId: tab.ptyId, title: tab.title, shell: tab.shell }));
  const active = items.some((item) => item.tabId === activeTabId) ? activeTabId : (items[0]?.tabId ?? null);
  return { tabs: items, activeTabId: active };
}

/** Tells the control session the tabs as they are now; a failure is logged. */
export function syncControlSession(tabs: readonly TerminalTab[], activeTabId: string | null): void {
  syncControlState(buildControlStatePayload(tabs, activeTabId)).catch((error: unknown) =>
    logError("control", "Failed to sync control API tab state", { error }),
  );
}
