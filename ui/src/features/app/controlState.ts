// What the control session learns of the main window's tabs: the terminal tabs and the active one.
import type { ControlStatePayload } from "../../host/commands";
import type { TerminalTab } from "../../stores/tabStore";

export function buildControlStatePayload(tabs: readonly TerminalTab[], activeTabId: string | null): ControlStatePayload {
  const terminals = tabs.filter((tab) => tab.kind === "terminal");
  const items = terminals.map((tab) => ({ tabId: tab.id, ptyId: tab.ptyId, title: tab.title, shell: tab.shell }));
  const active = items.some((item) => item.tabId === activeTabId) ? activeTabId : (items[0]?.tabId ?? null);
  return { tabs: items, activeTabId: active };
}
