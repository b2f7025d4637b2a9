// Repairs a workspace whose layout or active tab points at tabs that no longer exist.
import type { LayoutNode } from "../../stores/layoutTree";

export interface WorkspaceView {
  tabs: readonly { id: string }[];
  activeTabId: string | null;
  workspaceLayout: LayoutNode | null;
  visibleTabIds: readonly string[];
}

export interface RecoveryActions {
  focusTab(tabId: string): void;
  clearWorkspaceLayout(): void;
  requestTerminalLayoutSync(reason: string): void;
  logError(scope: string, message: string, payload?: unknown): void;
}

const SCOPE = "app";

export function recoverWorkspaceLayout(view: WorkspaceView, actions: RecoveryActions): void {
  const { tabs, activeTabId, workspaceLayout, visibleTabIds } = view;
  if (tabs.length === 0) return;
  const tabIds = new Set(tabs.map((tab) => tab.id));

  if (workspaceLayout) {
    const renderable = visibleTabIds.filter((id) => tabIds.has(id));
    if (renderable.length === 0) {
      actions.logError(SCOPE, "Workspace layout had no renderable tabs; collapsing layout", {
        activeTabId,
        visibleTabIds,
        tabCount: tabs.length,
      });
      actions.clearWorkspaceLayout();
      actions.requestTerminalLayoutSync("recovered empty workspace layout");
      return;
    }
    if (activeTabId === null || !renderable.includes(activeTabId)) {
      actions.logError(SCOPE, "Active tab was not renderable in workspace layout; refocusing", {
        activeTabId,
        nextActiveTabId: renderable[0],
        visibleTabIds: renderable,
      });
      actions.focusTab(renderable[0]);
      actions.requestTerminalLayoutSync("recovered active split tab");
    }
    return;
  }

  if (activeTabId === null || !tabIds.has(activeTabId)) {
    actions.logError(SCOPE, "Active tab was missing in single workspace; refocusing", {
      activeTabId,
      nextActiveTabId: tabs[0].id,
      tabCount: tabs.length,
    });
    actions.focusTab(tabs[0].id);
    actions.requestTerminalLayoutSync("recovered active single tab");
  }
}
