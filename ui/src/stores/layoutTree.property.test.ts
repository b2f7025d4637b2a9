// Whatever order tabs are opened, closed, focused, split, arranged and resized in, the layout
// stays a well-formed tree: every branch fills itself exactly, no tab shows twice, and the tab the
// user types into is one they can see.
import fc from "fast-check";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../host/bridge";
import {
  gridLayout,
  layoutTabIds,
  linearLayout,
  MAX_PANE_SIZE,
  MIN_PANE_SIZE,
  pruneLayout,
  replaceFocusedLeaf,
  setBranchSizes,
  splitLeaf,
  type LayoutNode,
} from "./layoutTree";
import { useTabStore } from "./tabStore";

vi.mock("../lib/usage", () => ({ trackEvent: () => {} }));
vi.mock("../lib/logger", async (original) => ({ ...(await original<typeof import("../lib/logger")>()), logError: () => {} }));

const RUNS = 200;

/** What is wrong with the tree, or an empty list. */
function treeFaults(node: LayoutNode | null): string[] {
  const faults: string[] = [];
  const nodeIds = new Set<string>();
  const walk = (n: LayoutNode) => {
    if (nodeIds.has(n.id)) faults.push(`node id ${n.id} twice`);
    nodeIds.add(n.id);
    if (n.type === "leaf") return;
    const count = n.children.length;
    if (count < 2) faults.push(`branch ${n.id} with ${count} children`);
    if (n.sizes.length !== count) faults.push(`branch ${n.id}: ${n.sizes.length} sizes for ${count} children`);
    const min = Math.min(MIN_PANE_SIZE, Math.floor(100 / count));
    if (n.sizes.some((size) => !Number.isInteger(size) || size < min || size > MAX_PANE_SIZE)) faults.push(`branch ${n.id}: sizes ${n.sizes}`);
    if (n.sizes.reduce((a, b) => a + b, 0) !== 100) faults.push(`branch ${n.id}: sizes ${n.sizes} do not fill it`);
    n.children.forEach(walk);
  };
  if (node) walk(node);
  const tabs = layoutTabIds(node);
  if (new Set(tabs).size !== tabs.length) faults.push(`a tab shows twice: ${tabs}`);
  return faults;
}

const tabIds = ["a", "b", "c", "d", "e", "f"];
const tab = fc.constantFrom(...tabIds, "gone");
const orientation = fc.constantFrom("horizontal", "vertical") as fc.Arbitrary<"horizontal" | "vertical">;
const sizes = fc.array(fc.oneof(fc.double(), fc.integer({ min: -50, max: 200 })), { maxLength: 7 });

type TreeStep = (layout: LayoutNode | null, fresh: () => string) => LayoutNode | null;
const treeStep: fc.Arbitrary<TreeStep> = fc.oneof(
  fc.tuple(tab, orientation).map(
    ([source, o]): TreeStep =>
      (layout, fresh) =>
        splitLeaf(layout, source, fresh(), o),
  ),
  tab.map(
    (target): TreeStep =>
      (layout, fresh) =>
        layout ? replaceFocusedLeaf(layout, target, fresh()) : layout,
  ),
  fc.subarray(tabIds).map(
    (kept): TreeStep =>
      (layout) =>
        pruneLayout(layout, kept).layout,
  ),
  fc.tuple(fc.nat(20), sizes).map(([pick, next]): TreeStep => (layout) => {
    if (!layout) return layout;
    const branches: string[] = [];
    const walk = (n: LayoutNode) => n.type === "branch" && (branches.push(n.id), n.children.forEach(walk));
    walk(layout);
    return setBranchSizes(layout, branches[pick % branches.length] ?? "none", next);
  }),
  fc.tuple(fc.subarray(tabIds), fc.oneof(fc.integer({ min: -2, max: 12 }), fc.double())).map(
    ([ids, columns]): TreeStep =>
      () =>
        gridLayout(ids, columns),
  ),
  fc.tuple(fc.subarray(tabIds), orientation).map(
    ([ids, o]): TreeStep =>
      () =>
        linearLayout(ids, o),
  ),
);

describe("layout tree operations", () => {
  it("keep every branch full and every tab in one pane, without changing their arguments", () => {
    fc.assert(
      fc.property(fc.array(treeStep, { maxLength: 25 }), (steps) => {
        let layout: LayoutNode | null = null;
        let next = 0;
        const fresh = () => `new${next++}`;
        for (const step of steps) {
          const before = structuredClone(layout);
          const after = step(layout, fresh);
          expect(layout).toEqual(before);
          expect(treeFaults(after)).toEqual([]);
          layout = after;
        }
      }),
      { numRuns: RUNS },
    );
  });
});

type StoreStep = { name: string; run: () => unknown };
const store = () => useTabStore.getState();
const nth = (i: number) => store().tabs[i % Math.max(1, store().tabs.length)]?.id ?? "none";
const storeStep: fc.Arbitrary<StoreStep> = fc.oneof(
  fc.constant({ name: "add tab", run: () => store().addTab() }),
  fc.nat(9).map((i) => ({ name: `remove tab ${i}`, run: () => store().removeTab(nth(i)) })),
  fc.nat(9).map((i) => ({ name: `focus tab ${i}`, run: () => store().focusTab(nth(i)) })),
  orientation.map((o) => ({ name: `split ${o}`, run: () => store().splitPane(o) })),
  fc.tuple(orientation, fc.integer({ min: 0, max: 12 })).map(([o, n]) => ({ name: `arrange ${n} ${o}`, run: () => store().arrangeTabsInSplit(o, n) })),
  fc.integer({ min: 0, max: 5 }).map((n) => ({ name: `grid ${n}`, run: () => store().showAllTabsInGrid(n) })),
  fc
    .tuple(fc.array(fc.nat(9), { maxLength: 5 }), fc.constantFrom("horizontal", "vertical", "grid") as fc.Arbitrary<"horizontal" | "vertical" | "grid">)
    .map(([picks, kind]) => ({
      name: `arrange ids ${picks} ${kind}`,
      run: () => store().arrangeTabIds(picks.map(nth), kind),
    })),
  fc.nat(9).map((i) => ({ name: `replace focused pane with ${i}`, run: () => store().replaceFocusedPaneWithTab(nth(i)) })),
  sizes.map((next) => ({ name: `resize root ${next}`, run: () => store().updateBranchSizes(store().workspaceLayout?.id ?? "none", next) })),
  fc.tuple(fc.constantFrom("readme", "news"), fc.boolean()).map(([key, focusOnOpen]) => ({
    name: `display ${key} ${focusOnOpen ? "focused" : "behind"}`,
    run: () =>
      store().openDisplayTab({
        key,
        title: key,
        focusOnOpen,
        content: { sourceUrl: "", controlUrl: null, format: "text", body: "", fetchedAt: "", launchUrl: null },
      }),
  })),
  fc.constant({ name: "clear layout", run: () => store().clearWorkspaceLayout() }),
);

function storeFaults(): string[] {
  const { tabs, activeTabId, workspaceLayout, visibleTabIds } = store();
  const ids = tabs.map((t) => t.id);
  const faults = treeFaults(workspaceLayout);
  if (new Set(ids).size !== ids.length) faults.push("a tab id twice");
  if (tabs.length > 0 && !ids.includes(activeTabId ?? "")) faults.push(`active tab ${activeTabId} is no tab`);
  if (workspaceLayout) {
    const shown = layoutTabIds(workspaceLayout);
    if (JSON.stringify(shown) !== JSON.stringify(visibleTabIds)) faults.push(`visible ${visibleTabIds} but the tree shows ${shown}`);
    if (shown.length < 2) faults.push("a layout of one pane");
    if (shown.some((id) => !ids.includes(id))) faults.push("a pane of a closed tab");
    if (!shown.includes(activeTabId ?? "")) faults.push(`the active tab ${activeTabId} is not shown`);
  } else if (visibleTabIds.length > 0) {
    faults.push("visible tabs without a layout");
  }
  return faults;
}

describe("the tab store's layout", () => {
  beforeEach(() => {
    let nextPtyId = 0;
    setBridgeForTests({
      windowLabel: "main",
      invoke: async (cmd) => (cmd === "create_pty_id" ? nextPtyId++ : null),
      listen: () => () => {},
    });
  });
  afterEach(() => {
    store().resetTabs();
    setBridgeForTests(null);
  });

  it("stays well formed after any sequence of tab and layout operations", async () => {
    await fc.assert(
      fc.asyncProperty(fc.array(storeStep, { minLength: 1, maxLength: 30 }), async (steps) => {
        store().resetTabs();
        await store().addTab();
        const done: string[] = [];
        for (const step of steps) {
          await step.run();
          done.push(step.name);
          expect({ done, faults: storeFaults() }).toEqual({ done, faults: [] });
        }
      }),
      { numRuns: RUNS },
    );
  });
});
