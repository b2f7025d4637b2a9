import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../host/bridge";
import { parseLayout, showLayout } from "./layoutNotation.testing";
import { MIN_PANE_SIZE, type LayoutNode } from "./layoutTree";
import { isPtySpawned, markPtySpawned, clearSpawnedPtys } from "./spawnedPtys";
import { useConfigStore } from "./configStore";
import { TAB_CLOSE_DELAY_MS, useTabStore, type TabStoreState, type TerminalTab } from "./tabStore";

type Call = { cmd: string; args: Record<string, unknown> };

function installHost(fail: Record<string, string> = {}) {
  const calls: Call[] = [];
  let nextPtyId = 0;
  setBridgeForTests({
    windowLabel: "main",
    async invoke(cmd, args) {
      calls.push({ cmd, args: args ?? {} });
      if (fail[cmd]) throw fail[cmd];
      if (cmd === "create_pty_id") return nextPtyId++;
      return null;
    },
    listen: () => () => {},
  });
  return calls;
}

const store = () => useTabStore.getState();
// What the store reports, caught where it reports it.
const { events, errors } = vi.hoisted(() => ({
  events: [] as Array<[string, Record<string, unknown>]>,
  errors: [] as Array<[string, string, unknown]>,
}));
vi.mock("../lib/usage", () => ({ trackEvent: (name: string, props: Record<string, unknown>) => events.push([name, props]) }));
vi.mock("../lib/logger", async (original) => ({
  ...(await original<typeof import("../lib/logger")>()),
  logError: (scope: string, message: string, payload?: unknown) => errors.push([scope, message, payload]),
}));

function terminal(id: string, ptyId = 100): TerminalTab {
  return { id, kind: "terminal", ptyId, title: id, shell: "default", displayContent: null };
}

function display(key: string, focusOnOpen: boolean) {
  return { key, title: key, focusOnOpen, content: { sourceUrl: "", controlUrl: null, format: "text" as const, body: "", fetchedAt: "", launchUrl: null } };
}

/** Puts tabs with the given ids, a layout in test notation and an active tab into the store. */
function given(ids: string[], layout: string, active: string | null) {
  const tree = parseLayout(layout);
  const visible = tree
    ? showLayout(tree)
        .match(/[a-z]\w*(?= \d)/g)!
        .filter((name) => name !== "h" && name !== "v")
    : [];
  useTabStore.setState({ tabs: ids.map((id, i) => terminal(id, 100 + i)), workspaceLayout: tree, visibleTabIds: visible, activeTabId: active });
}

const titles = () => store().tabs.map((tab) => tab.title);
const titleOf = (id: string | null) => store().tabs.find((tab) => tab.id === id)?.title ?? id;
const layoutByTitle = () => showLayout(store().workspaceLayout).replace(/[0-9a-f-]{36}/g, (id) => titleOf(id) ?? id);

beforeEach(() => {
  store().resetTabs();
  clearSpawnedPtys();
  events.length = 0;
  errors.length = 0;
});

afterEach(() => {
  useConfigStore.getState().updateConfig({ window: { defaultShell: "default" } }, { persist: false, broadcast: false });
  store().resetTabs();
  setBridgeForTests(null);
  vi.useRealTimers();
});

describe("tab store: layout operations on existing tabs", () => {
  type Row = [string, string[], string, string | null, (s: TabStoreState) => unknown, string, string | null];
  it.each<Row>([
    ["removing one of two side-by-side tabs leaves one pane, the other tab active", ["a", "b"], "h(a 50, b 50)", "a", (s) => s.removeTab("a"), "none", "b"],
    ["removing a hidden tab keeps the layout", ["a", "b", "c"], "h(a 50, b 50)", "b", (s) => s.removeTab("c"), "h(a 50, b 50)", "b"],
    [
      "removing the active pane's tab activates the first visible one",
      ["a", "b", "c", "d"],
      "h(a 34, b 33, c 33)",
      "b",
      (s) => s.removeTab("b"),
      "h(a 50, c 50)",
      "a",
    ],
    ["removing the last remaining tab does nothing", ["a"], "none", "a", (s) => s.removeTab("a"), "none", "a"],
    ["removing the active tab without a layout activates the first tab", ["a", "b", "c"], "none", "b", (s) => s.removeTab("b"), "none", "a"],
    ["removing another tab keeps the active one", ["a", "b", "c"], "none", "c", (s) => s.removeTab("a"), "none", "c"],
    ["arrange 10 vertical around the second of three", ["a", "b", "c"], "none", "b", (s) => s.arrangeTabsInSplit("vertical", 10), "v(b 34, c 33, a 33)", "b"],
    ["arrange 2 side by side around the last tab", ["a", "b", "c"], "none", "c", (s) => s.arrangeTabsInSplit("horizontal", 2), "h(c 50, b 50)", "c"],
    [
      "grid of five tabs: two, two and one",
      ["a", "b", "c", "d", "e"],
      "none",
      "e",
      (s) => s.showAllTabsInGrid(2),
      "v(h(a 50, b 50) 34, h(c 50, d 50) 33, e 33)",
      "e",
    ],
    ["focusing a hidden tab puts it in the active pane", ["a", "b", "c"], "h(a 50, b 50)", "b", (s) => s.focusTab("c"), "h(a 50, c 50)", "c"],
    ["focusing a visible tab only activates it", ["a", "b", "c"], "h(a 50, b 50)", "b", (s) => s.focusTab("a"), "h(a 50, b 50)", "a"],
    ["replacing the focused pane with a hidden tab", ["a", "b", "c"], "v(a 50, b 50)", "a", (s) => s.replaceFocusedPaneWithTab("c"), "v(c 50, b 50)", "c"],
    ["clearing the layout keeps the active tab", ["a", "b"], "h(a 50, b 50)", "b", (s) => s.clearWorkspaceLayout(), "none", "b"],
    [
      "arranging named tab ids as a grid, duplicates and unknown ids dropped",
      ["a", "b", "c"],
      "none",
      "a",
      (s) => s.arrangeTabIds(["c", "x", "a", "c", "b"], "grid", 2),
      "v(h(c 50, a 50) 50, b 50)",
      "c",
    ],
    [
      "dragged sizes 5 and 95 are stored as 10 and 90",
      ["a", "b"],
      "h(a 50, b 50)",
      "a",
      (s) => s.updateBranchSizes(s.workspaceLayout!.id, [5, 95]),
      "h(a 10, b 90)",
      "a",
    ],
    [
      "a focused display tab takes the active pane of a split",
      ["a", "b", "c"],
      "v(a 50, b 50)",
      "b",
      (s) => s.openDisplayTab(display("readme", true)),
      "v(a 50, display:readme 50)",
      "display:readme",
    ],
    [
      "a display tab opened behind leaves the split as it is",
      ["a", "b"],
      "v(a 50, b 50)",
      "b",
      (s) => s.openDisplayTab(display("readme", false)),
      "v(a 50, b 50)",
      "b",
    ],
  ])("%s", (_name, ids, before, active, operation, after, activeAfter) => {
    installHost();
    given(ids, before, active);
    operation(store());
    expect(showLayout(store().workspaceLayout)).toBe(after);
    expect(store().activeTabId).toBe(activeAfter);
  });

  it("refuses arrangements it cannot make", () => {
    installHost();
    expect(store().arrangeTabsInSplit("horizontal", 2)).toEqual({ ok: false, reason: "no-tabs" });
    given(["a"], "none", "a");
    expect(store().arrangeTabsInSplit("horizontal", 2)).toEqual({ ok: false, reason: "insufficient-tabs" });
    expect(store().arrangeTabIds(["a", "a", "zzz"], "horizontal")).toBe(false);
    expect(store().workspaceLayout).toBeNull();
  });

  it("reports layout changes with the surface and counts", () => {
    installHost();
    given(["a", "b", "c"], "none", "a");
    store().arrangeTabsInSplit("vertical", 2);
    store().showAllTabsInGrid(2);
    store().clearWorkspaceLayout();
    expect(events).toEqual([
      ["layout_changed", { surface: "main", layoutMode: "vertical", tabCount: 2 }],
      ["layout_changed", { surface: "main", layoutMode: "grid", tabCount: 3 }],
      ["grid_view_used", { surface: "main", layoutMode: "grid", tabCount: 3 }],
      ["layout_changed", { surface: "main", layoutMode: "single", tabCount: 3 }],
    ]);
  });
});

describe("tab store: new tabs", () => {
  it("numbers new tabs term1, term2 and starts again after a reset", async () => {
    const calls = installHost();
    useConfigStore.getState().updateConfig({ window: { defaultShell: "/bin/zsh" } }, { persist: false, broadcast: false });
    await store().addTab();
    await store().addTab("/bin/bash", "/tmp");
    expect(titles()).toEqual(["term1", "term2"]);
    expect(store().tabs.map((t) => [t.ptyId, t.shell, t.cwd])).toEqual([
      [0, "/bin/zsh", undefined],
      [1, "/bin/bash", "/tmp"],
    ]);
    expect(titleOf(store().activeTabId)).toBe("term2");
    expect(calls.map((c) => c.cmd)).toEqual(["create_pty_id", "create_pty_id"]);
    expect(events.at(-1)).toEqual(["tab_created", { surface: "main", tabCount: 2 }]);
    store().resetTabs();
    await store().addTab();
    expect(titles()).toEqual(["term1"]);
  });

  it("a new tab without a shell takes the configured default shell", async () => {
    installHost();
    const before = useConfigStore.getState().config.window.defaultShell;
    useConfigStore.getState().updateConfig({ window: { defaultShell: "/usr/bin/fish" } }, { persist: false, broadcast: false });
    try {
      await store().addTab();
      await store().addTab("");
      expect(store().tabs.map((t) => t.shell)).toEqual(["/usr/bin/fish", "/usr/bin/fish"]);
    } finally {
      useConfigStore.getState().updateConfig({ window: { defaultShell: before } }, { persist: false, broadcast: false });
    }
  });

  it("a new tab goes into the active pane and the tab it replaced stays in the list", async () => {
    installHost();
    given(["a", "b", "c"], "h(a 50, b 50)", "b");
    const id = await store().addTab();
    expect(titles()).toEqual(["a", "b", "c", "term1"]);
    expect(store().visibleTabIds).toEqual(["a", id]);
    expect(store().activeTabId).toBe(id);
  });

  it("the new tab goes into whatever pane is active when its PTY id arrives", async () => {
    installHost();
    given(["a", "b", "c"], "h(a 50, b 50)", "a");
    const pending = store().addTab();
    store().focusTab("b");
    const id = await pending;
    expect(store().visibleTabIds).toEqual(["a", id]);
  });

  it("splitting twice nests the second split in the first split's new pane", async () => {
    installHost();
    given(["a"], "none", "a");
    await store().splitPane("horizontal");
    await store().splitPane("vertical");
    expect(layoutByTitle()).toBe("h(a 50, v(term1 50, term2 50) 50)");
    expect(titleOf(store().activeTabId)).toBe("term2");
  });

  it("a split whose source tabs all went away adds nothing and gives the number back", async () => {
    installHost();
    given(["a"], "none", "a");
    const pending = store().splitPane("horizontal");
    useTabStore.setState({ tabs: [], activeTabId: null });
    await pending;
    expect(store().tabs).toEqual([]);
    expect(store().nextTerminalNumber).toBe(1);
    expect(errors).toEqual([["tabs", "Split aborted because no source tab remained", undefined]]);
  });

  it("named tabs need a unique, non-blank name", async () => {
    installHost();
    await store().addNamedTab("  build ");
    await expect(store().addNamedTab("   ")).rejects.toThrow("Tab name is required.");
    await expect(store().addNamedTab(" BUILD")).rejects.toThrow("A tab named 'BUILD' already exists. Use unique names so CLI selectors stay reliable.");
    const racing = [store().addNamedTab("logs"), store().addNamedTab("Logs")];
    const results = await Promise.allSettled(racing);
    expect(results.map((r) => r.status)).toEqual(["fulfilled", "rejected"]);
    expect(titles()).toEqual(["build", "logs"]);
  });

  it("a failed PTY id request fails the new tab, the number stays taken", async () => {
    installHost({ create_pty_id: "counter exhausted" });
    await expect(store().addTab()).rejects.toBe("counter exhausted");
    expect(store().tabs).toEqual([]);
    expect(store().nextTerminalNumber).toBe(2);
  });

  it("display tabs are added or replaced by key and refuse terminal input", async () => {
    const calls = installHost();
    given(["a", "b"], "h(a 50, b 50)", "a");
    const content = {
      sourceUrl: "https://x.example",
      controlUrl: null,
      format: "markdown" as const,
      body: "",
      fetchedAt: "2025-01-01T00:00:00Z",
      launchUrl: null,
    };
    const id = store().openDisplayTab({ key: "news", title: "News", content, focusOnOpen: false });
    expect(store().activeTabId).toBe("a");
    store().openDisplayTab({ key: "news", title: "News 2", content });
    expect(titles()).toEqual(["a", "b", "News 2"]);
    expect(store().tabs[2]).toMatchObject({
      id: "display:news",
      ptyId: -1,
      shell: "marrowlark://display",
      displayContent: { key: "news", title: "News 2", focusOnOpen: true },
    });
    expect(store().activeTabId).toBe(id);
    await expect(store().writeToTab(id, "ls")).rejects.toThrow("Display tabs do not accept terminal input.");
    await store().writeToTab("a", "ls\r");
    await store().writeToTab("nobody", "ls\r");
    expect(calls).toEqual([{ cmd: "write_to_pty", args: { id: 100, data: "ls\r" } }]);
  });
});

describe("tab store: delayed close", () => {
  it("closes a removed tab's session 10,000 ms later and forgets its PTY id", async () => {
    vi.useFakeTimers();
    const calls = installHost();
    given(["a", "b"], "none", "a");
    markPtySpawned(101);
    store().removeTab("b");
    expect(store().tabs.map((t) => t.id)).toEqual(["a"]);
    expect(store().closedTabs.map((c) => c.tab.id)).toEqual(["b"]);
    expect(events).toEqual([["tab_closed", { surface: "main", tabCount: 1 }]]);
    await vi.advanceTimersByTimeAsync(TAB_CLOSE_DELAY_MS - 1);
    expect(calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(calls).toEqual([{ cmd: "close_pty", args: { id: 101 } }]);
    expect(isPtySpawned(101)).toBe(false);
    expect(store().closedTabs).toEqual([]);
  });

  it("a failed close is logged and the entry dropped anyway", async () => {
    vi.useFakeTimers();
    installHost({ close_pty: "no session" });
    given(["a", "b"], "none", "a");
    store().removeTab("a");
    await vi.advanceTimersByTimeAsync(TAB_CLOSE_DELAY_MS);
    expect(errors).toEqual([["tabs", "Failed to close PTY after tab removal", { ptyId: 100, error: "no session" }]]);
    expect(store().closedTabs).toEqual([]);
  });

  it("display tabs have no session to close, and a reset closes the pending sessions at once", async () => {
    vi.useFakeTimers();
    const calls = installHost();
    given(["a", "b", "c"], "none", "a");
    const content = { sourceUrl: "", controlUrl: null, format: "text" as const, body: "hi", fetchedAt: "", launchUrl: null };
    store().removeTab(store().openDisplayTab({ key: "k", title: "K", content }));
    store().removeTab("b");
    await vi.advanceTimersByTimeAsync(TAB_CLOSE_DELAY_MS / 2);
    store().removeTab("a");
    expect(store().closedTabs).toHaveLength(3);
    await vi.advanceTimersByTimeAsync(TAB_CLOSE_DELAY_MS / 2);
    expect(calls).toEqual([{ cmd: "close_pty", args: { id: 101 } }]);
    expect(store().closedTabs.map((c) => c.tab.id)).toEqual(["a"]);
    store().resetTabs();
    await vi.advanceTimersByTimeAsync(0);
    expect(calls).toEqual([
      { cmd: "close_pty", args: { id: 101 } },
      { cmd: "close_pty", args: { id: 100 } },
    ]);
    await vi.advanceTimersByTimeAsync(TAB_CLOSE_DELAY_MS);
    expect(calls).toHaveLength(2);
  });
});

// A small seeded generator, so a failing sequence can be replayed from its seed.
function mulberry32(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function invariantViolations(): string[] {
  const { tabs, activeTabId, workspaceLayout, visibleTabIds } = store();
  const problems: string[] = [];
  const ids = new Set(tabs.map((t) => t.id));
  const leaves: string[] = [];
  const walk = (node: LayoutNode) => {
    if (node.type === "leaf") {
      leaves.push(node.tabId);
      return;
    }
    if (node.children.length < 2) problems.push(`branch ${node.id} has ${node.children.length} children`);
    if (node.sizes.length !== node.children.length) problems.push(`branch ${node.id} has ${node.sizes.length} sizes`);
    const sum = node.sizes.reduce((a, b) => a + b, 0);
    if (sum !== 100) problems.push(`branch ${node.id} sizes add up to ${sum}`);
    if (node.sizes.some((size) => !Number.isInteger(size) || size < Math.min(MIN_PANE_SIZE, Math.floor(100 / node.children.length)) || size > 100)) {
      problems.push(`branch ${node.id} sizes ${node.sizes.join(",")}`);
    }
    node.children.forEach(walk);
  };
  if (workspaceLayout) {
    walk(workspaceLayout);
    if (leaves.length < 2) problems.push("a layout with fewer than two panes");
    if (tabs.length < 2) problems.push("a layout with fewer than two tabs");
  }
  if (new Set(leaves).size !== leaves.length) problems.push(`a tab shown twice: ${leaves.join(",")}`);
  for (const leaf of leaves) if (!ids.has(leaf)) problems.push(`a pane of a missing tab ${leaf}`);
  if (leaves.join(",") !== visibleTabIds.join(",")) problems.push("visibleTabIds differ from the panes");
  if ((activeTabId === null) !== (tabs.length === 0)) problems.push(`active tab ${activeTabId} with ${tabs.length} tabs`);
  if (activeTabId !== null && !ids.has(activeTabId)) problems.push("the active tab is missing");
  return problems;
}

describe("tab store: invariants", () => {
  it.each([1, 2, 3, 4, 5, 6, 7, 8])("hold after every step of a random sequence (seed %i)", async (seed) => {
    vi.useFakeTimers();
    installHost();
    const random = mulberry32(seed);
    const pick = <T>(items: readonly T[]): T => items[Math.floor(random() * items.length)];
    const anyTab = () => (store().tabs.length ? pick(store().tabs).id : "none");
    const anyBranch = () => {
      const branches: string[] = [];
      const walk = (n: LayoutNode | null) => n?.type === "branch" && (branches.push(n.id), n.children.forEach(walk));
      walk(store().workspaceLayout);
      return branches.length ? pick(branches) : "none";
    };
    const content = { sourceUrl: "", controlUrl: null, format: "text" as const, body: "", fetchedAt: "", launchUrl: null };
    const steps: Array<[string, () => unknown]> = [
      ["addTab", () => store().addTab()],
      ["addTab", () => store().addTab()],
      ["splitPane", () => store().splitPane(pick(["horizontal", "vertical"] as const))],
      ["removeTab", () => store().removeTab(anyTab())],
      ["removeTab", () => store().removeTab(anyTab())],
      ["focusTab", () => store().focusTab(anyTab())],
      ["replaceFocusedPaneWithTab", () => store().replaceFocusedPaneWithTab(anyTab())],
      ["arrangeTabsInSplit", () => store().arrangeTabsInSplit(pick(["horizontal", "vertical"] as const), 1 + Math.floor(random() * 12))],
      ["showAllTabsInGrid", () => store().showAllTabsInGrid(1 + Math.floor(random() * 4))],
      ["arrangeTabIds", () => store().arrangeTabIds([anyTab(), anyTab(), anyTab()], pick(["horizontal", "vertical", "grid"] as const), 2)],
      ["updateBranchSizes", () => store().updateBranchSizes(anyBranch(), [random() * 120, random() * 120, random() * 60])],
      ["clearWorkspaceLayout", () => store().clearWorkspaceLayout()],
      ["toggleSplit", () => store().toggleSplit()],
      ["openDisplayTab", () => store().openDisplayTab({ key: pick(["a", "b"]), title: "D", content, focusOnOpen: random() < 0.5 })],
    ];
    const done: string[] = [];
    for (let i = 0; i < 150; i++) {
      const [name, run] = pick(steps);
      done.push(name);
      await run();
      const problems = invariantViolations();
      if (problems.length) throw new Error(`after ${done.join(" → ")}: ${problems.join("; ")}`);
      await vi.advanceTimersByTimeAsync(random() * 3000);
    }
  });
});
