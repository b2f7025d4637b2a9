// The main window's tabs, the active tab, the split layout and the tabs whose sessions are waiting
// to be closed. Every change of tabs goes through the operations here.
import { create } from "zustand";
import { closePty, createPtyId, writeToPty, type WriteOptions } from "../host/commands";
import { readOnce } from "../host/earlyReads";
import { logError } from "../lib/logger";
import { trackEvent, type UsageProps } from "../lib/usage";
import { useConfigStore } from "./configStore";
import { useTerminalTextStore } from "./terminalTextStore";
import {
  gridLayout,
  linearLayout,
  orderAroundActive,
  pruneLayout,
  replaceFocusedLeaf,
  setBranchSizes,
  splitLeaf,
  splitPaneCount,
  type LayoutNode,
  type LayoutOrientation,
} from "./layoutTree";
import { forgetPtySpawned } from "./spawnedPtys";
import { terminalRegistry } from "./terminalRegistry";

/** The PTY id of a display tab, which has no session. */
export const DISPLAY_TAB_PTY_ID = -1;
export const DISPLAY_TAB_SHELL = "marrowlark://display";
/** A closed tab's session outlives it this long before `close_pty`. */
export const TAB_CLOSE_DELAY_MS = 10_000;
const LOG_SCOPE = "tabs";
const SURFACE = "main";

export interface DisplayContent {
  key: string;
  title: string;
  sourceUrl: string;
  controlUrl: string | null;
  format: "markdown" | "text";
  body: string;
  fetchedAt: string;
  launchUrl: string | null;
  focusOnOpen: boolean;
}

export interface TerminalTab {
  id: string;
  kind: "terminal" | "display";
  ptyId: number;
  title: string;
  /** The folder the tab's shell starts in, when its creator gave one. */
  cwd?: string;
  shell: string;
  displayContent: DisplayContent | null;
}

export interface ClosedTab {
  tab: TerminalTab;
  closedAt: number;
  undoTimeout: ReturnType<typeof setTimeout>;
}

export type WorkspaceLayoutKind = LayoutOrientation | "grid";

export interface OpenDisplayTabRequest {
  key: string;
  title: string;
  content: Omit<DisplayContent, "key" | "title" | "focusOnOpen">;
  focusOnOpen?: boolean;
}

export interface ArrangeResult {
  ok: boolean;
  reason?: "no-tabs" | "insufficient-tabs";
}

export interface TabStoreData {
  tabs: TerminalTab[];
  activeTabId: string | null;
  workspaceLayout: LayoutNode | null;
  visibleTabIds: string[];
  closedTabs: ClosedTab[];
  nextTerminalNumber: number;
}

export interface TabStoreState extends TabStoreData {
  addTab(shell?: string | null, cwd?: string | null): Promise<string>;
  addNamedTab(name: string, shell?: string | null, cwd?: string | null): Promise<string>;
  openDisplayTab(request: OpenDisplayTabRequest): string;
  removeTab(tabId: string): void;
  setActiveTab(tabId: string): void;
  focusTab(tabId: string): void;
  updateTabTitle(tabId: string, title: string): void;
  clearWorkspaceLayout(): void;
  toggleSplit(): Promise<void>;
  splitPane(orientation: LayoutOrientation): Promise<void>;
  arrangeTabsInSplit(orientation: LayoutOrientation, count: number): ArrangeResult;
  showAllTabsInGrid(columns?: number): void;
  arrangeTabIds(tabIds: readonly string[], layout: WorkspaceLayoutKind, columns?: number): boolean;
  replaceFocusedPaneWithTab(tabId: string): boolean;
  updateBranchSizes(branchId: string, sizes: readonly number[]): void;
  /** `recordInput` false: the host keeps no copy of the text as the tab's last input. */
  writeToTab(tabId: string, text: string, options?: WriteOptions): Promise<void>;
  resetTabs(): void;
}

function initialData(): TabStoreData {
  return { tabs: [], activeTabId: null, workspaceLayout: null, visibleTabIds: [], closedTabs: [], nextTerminalNumber: 1 };
}

function track(name: string, props: Omit<UsageProps, "surface">): void {
  trackEvent(name, { surface: SURFACE, ...props });
}

const asciiFolded = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

/**
 * Two titles name the same tab when they match after trimming, by the locale's lower case or by
 * the host's ASCII folding (which its title selectors use), so no two tabs are ever ambiguous to
 * an agent.
 */
export function sameTitle(a: string, b: string): boolean {
  const x = a.trim();
  const y = b.trim();
  return x.toLocaleLowerCase() === y.toLocaleLowerCase() || asciiFolded(x) === asciiFolded(y);
}

function duplicateNameError(name: string): Error {
  return new Error(`A tab named '${name}' already exists. Use unique names so CLI selectors stay reliable.`);
}

const idsOf = (tabs: readonly TerminalTab[]) => tabs.map((tab) => tab.id);

export const useTabStore = create<TabStoreState>()((set, get) => {
  const takeTerminalNumber = (): number => {
    const number = get().nextTerminalNumber;
    set({ nextTerminalNumber: number + 1 });
    return number;
  };

  const createTerminalTab = async (number: number, shell?: string | null, cwd?: string | null, title?: string): Promise<TerminalTab> => {
    const ptyId = await readOnce("ptyId", createPtyId);
    const tab: TerminalTab = {
      id: crypto.randomUUID(),
      kind: "terminal",
      ptyId,
      title: title?.trim() || `term${number}`,
      shell: shell || useConfigStore.getState().config.window.defaultShell || "default",
      displayContent: null,
    };
    if (cwd != null) tab.cwd = cwd;
    return tab;
  };

  const focusWhenReady = (tabId: string) => {
    terminalRegistry.requestFocusWhenReady(tabId, () => {
      const state = get();
      const tab = state.tabs.find((t) => t.id === tabId);
      return tab !== undefined && tab.kind === "terminal" && state.activeTabId === tabId;
    });
  };

  /** Adds a new terminal tab into the active pane (or appends it) with the state as it is now. */
  const insertTerminalTab = (tab: TerminalTab) => {
    const state = get();
    const tabs = [...state.tabs, tab];
    if (state.workspaceLayout) {
      const replaced = replaceFocusedLeaf(state.workspaceLayout, state.activeTabId, tab.id);
      const pruned = pruneLayout(replaced, idsOf(tabs));
      set({ tabs, workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId: tab.id });
    } else {
      set({ tabs, activeTabId: tab.id });
    }
    focusWhenReady(tab.id);
    track("tab_created", { tabCount: tabs.length });
    return tab.id;
  };

  /** Ends a removed tab's session; a display tab has none. */
  const closeSession = async (tab: TerminalTab) => {
    if (tab.kind !== "terminal") return;
    try {
      await closePty(tab.ptyId);
    } catch (error) {
      logError(LOG_SCOPE, "Failed to close PTY after tab removal", { ptyId: tab.ptyId, error });
    }
    forgetPtySpawned(tab.ptyId);
    useTerminalTextStore.getState().retireSession(tab.id);
  };

  const closeLater = (tab: TerminalTab): ClosedTab => {
    const entry: ClosedTab = {
      tab,
      closedAt: Date.now(),
      undoTimeout: setTimeout(async () => {
        await closeSession(tab);
        set((state) => ({ closedTabs: state.closedTabs.filter((closed) => closed !== entry) }));
      }, TAB_CLOSE_DELAY_MS),
    };
    return entry;
  };

  const focusTab = (tabId: string) => {
    const state = get();
    const tab = state.tabs.find((t) => t.id === tabId);
    if (!tab) return;
    if (state.activeTabId !== tabId) {
      if (state.workspaceLayout && !state.visibleTabIds.includes(tabId)) {
        const replaced = replaceFocusedLeaf(state.workspaceLayout, state.activeTabId, tabId);
        const pruned = pruneLayout(replaced, idsOf(state.tabs));
        set({ workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId: tabId });
      } else {
        set({ activeTabId: tabId });
      }
    }
    if (tab.kind === "terminal") focusWhenReady(tabId);
  };

  const splitPane = async (orientation: LayoutOrientation) => {
    const before = get();
    let source = before.activeTabId ?? before.tabs[0]?.id ?? null;
    if (source === null) return;
    const number = takeTerminalNumber();
    const tab = await createTerminalTab(number);
    const state = get();
    if (!state.tabs.some((t) => t.id === source)) source = state.activeTabId ?? state.tabs[0]?.id ?? null;
    if (source === null) {
      logError(LOG_SCOPE, "Split aborted because no source tab remained");
      set({ nextTerminalNumber: Math.max(1, get().nextTerminalNumber - 1) });
      return;
    }
    const tabs = [...state.tabs, tab];
    const pruned = pruneLayout(splitLeaf(state.workspaceLayout, source, tab.id, orientation), idsOf(tabs));
    set({ tabs, workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId: tab.id });
    track("layout_changed", { layoutMode: orientation, tabCount: tabs.length });
  };

  const clearWorkspaceLayout = () => {
    const state = get();
    if (!state.workspaceLayout) return;
    set({ workspaceLayout: null, visibleTabIds: [], activeTabId: state.activeTabId ?? state.tabs[0]?.id ?? null });
    track("layout_changed", { layoutMode: "single", tabCount: state.tabs.length });
  };

  return {
    ...initialData(),

    async addTab(shell, cwd) {
      const number = takeTerminalNumber();
      return insertTerminalTab(await createTerminalTab(number, shell, cwd));
    },

    async addNamedTab(name, shell, cwd) {
      const title = name.trim();
      if (!title) throw new Error("Tab name is required.");
      if (get().tabs.some((tab) => sameTitle(tab.title, title))) throw duplicateNameError(title);
      const number = takeTerminalNumber();
      const tab = await createTerminalTab(number, shell, cwd, title);
      // Another tab may have taken the name while the PTY id was on its way.
      if (get().tabs.some((t) => sameTitle(t.title, title))) throw duplicateNameError(title);
      return insertTerminalTab(tab);
    },

    openDisplayTab({ key, title, content, focusOnOpen = true }) {
      const tab: TerminalTab = {
        id: `display:${key}`,
        kind: "display",
        ptyId: DISPLAY_TAB_PTY_ID,
        title,
        shell: DISPLAY_TAB_SHELL,
        displayContent: { ...content, key, title, focusOnOpen },
      };
      const state = get();
      const at = state.tabs.findIndex((t) => t.id === tab.id);
      const tabs = at >= 0 ? state.tabs.map((t, i) => (i === at ? tab : t)) : [...state.tabs, tab];
      const activeTabId = focusOnOpen || state.activeTabId === null ? tab.id : state.activeTabId;
      // A focused display tab must be seen: in a split it takes the active pane, as a new terminal tab does.
      const layout =
        state.workspaceLayout && activeTabId === tab.id && !state.visibleTabIds.includes(tab.id)
          ? replaceFocusedLeaf(state.workspaceLayout, state.activeTabId, tab.id)
          : state.workspaceLayout;
      const pruned = pruneLayout(layout, idsOf(tabs));
      set({ tabs, workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId });
      track("startup_display_opened", { displayKey: key });
      return tab.id;
    },

    removeTab(tabId) {
      const state = get();
      const tab = state.tabs.find((t) => t.id === tabId);
      if (!tab || state.tabs.length <= 1) return;
      const tabs = state.tabs.filter((t) => t.id !== tabId);
      const pruned = pruneLayout(state.workspaceLayout, idsOf(tabs));
      let activeTabId: string | null;
      if (pruned.layout) {
        activeTabId =
          state.activeTabId !== null && pruned.visibleTabIds.includes(state.activeTabId) ? state.activeTabId : (pruned.visibleTabIds[0] ?? tabs[0].id);
      } else {
        const activeGone = state.activeTabId === tabId || !tabs.some((t) => t.id === state.activeTabId);
        activeTabId = activeGone ? tabs[0].id : state.activeTabId;
      }
      set({
        tabs,
        activeTabId,
        workspaceLayout: pruned.layout,
        visibleTabIds: pruned.visibleTabIds,
        closedTabs: [...state.closedTabs, closeLater(tab)],
      });
      track("tab_closed", { tabCount: tabs.length });
    },

    setActiveTab: focusTab,
    focusTab,

    updateTabTitle(tabId, title) {
      const state = get();
      if (!state.tabs.some((t) => t.id === tabId)) return;
      set({ tabs: state.tabs.map((t) => (t.id === tabId ? { ...t, title } : t)) });
      track("tab_renamed", { tabCount: state.tabs.length });
    },

    clearWorkspaceLayout,

    async toggleSplit() {
      if (get().workspaceLayout) clearWorkspaceLayout();
      else await splitPane("horizontal");
    },

    splitPane,

    arrangeTabsInSplit(orientation, count) {
      const state = get();
      if (state.tabs.length === 0) return { ok: false, reason: "no-tabs" };
      const panes = splitPaneCount(count, state.tabs.length);
      if (state.tabs.length < panes) return { ok: false, reason: "insufficient-tabs" };
      const chosen = orderAroundActive(idsOf(state.tabs), state.activeTabId).slice(0, panes);
      const pruned = pruneLayout(linearLayout(chosen, orientation), idsOf(state.tabs));
      const activeTabId = state.activeTabId !== null && chosen.includes(state.activeTabId) ? state.activeTabId : chosen[0];
      set({ workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId });
      track("layout_changed", { layoutMode: orientation, tabCount: panes });
      return { ok: true };
    },

    showAllTabsInGrid(columns = 2) {
      const state = get();
      const pruned = pruneLayout(gridLayout(idsOf(state.tabs), columns), idsOf(state.tabs));
      if (!pruned.layout) return;
      const activeTabId = state.activeTabId !== null && pruned.visibleTabIds.includes(state.activeTabId) ? state.activeTabId : pruned.visibleTabIds[0];
      set({ workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId });
      const props = { layoutMode: "grid", tabCount: pruned.visibleTabIds.length };
      track("layout_changed", props);
      track("grid_view_used", props);
    },

    arrangeTabIds(tabIds, layout, columns = 2) {
      const state = get();
      const existing = new Set(idsOf(state.tabs));
      const chosen = [...new Set(tabIds)].filter((id) => existing.has(id));
      if (chosen.length < 2) return false;
      const tree = layout === "grid" ? gridLayout(chosen, columns) : linearLayout(chosen, layout);
      const pruned = pruneLayout(tree, idsOf(state.tabs));
      if (!pruned.layout) return false;
      set({ workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId: chosen[0] });
      track("layout_changed", { layoutMode: layout, tabCount: chosen.length });
      if (layout === "grid") track("grid_view_used", { layoutMode: layout, tabCount: chosen.length });
      return true;
    },

    replaceFocusedPaneWithTab(tabId) {
      const state = get();
      if (!state.tabs.some((t) => t.id === tabId)) return false;
      if (!state.workspaceLayout || state.visibleTabIds.includes(tabId)) {
        set({ activeTabId: tabId });
        return true;
      }
      const replaced = replaceFocusedLeaf(state.workspaceLayout, state.activeTabId, tabId);
      const pruned = pruneLayout(replaced, idsOf(state.tabs));
      set({ workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds, activeTabId: tabId });
      return true;
    },

    updateBranchSizes(branchId, sizes) {
      const state = get();
      if (!state.workspaceLayout) return;
      const pruned = pruneLayout(setBranchSizes(state.workspaceLayout, branchId, sizes), idsOf(state.tabs));
      set({ workspaceLayout: pruned.layout, visibleTabIds: pruned.visibleTabIds });
    },

    async writeToTab(tabId, text, options) {
      const tab = get().tabs.find((t) => t.id === tabId);
      if (!tab) return;
      if (tab.kind === "display") throw new Error("Display tabs do not accept terminal input.");
      await writeToPty(tab.ptyId, text, options);
    },

    resetTabs() {
      // Sessions still waiting for their delayed close are closed now: nothing would close them later.
      for (const closed of get().closedTabs) {
        clearTimeout(closed.undoTimeout);
        void closeSession(closed.tab);
      }
      set(initialData());
    },
  };
});
