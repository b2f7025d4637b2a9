// The split-layout tree: leaves show one tab each, branches lay their children side by side
// ("horizontal") or stacked ("vertical") with one size in percent per child. Every function
// returns new nodes and never changes its arguments.

export type LayoutOrientation = "horizontal" | "vertical";

export interface LayoutLeaf {
  id: string;
  type: "leaf";
  tabId: string;
}

export interface LayoutBranch {
  id: string;
  type: "branch";
  orientation: LayoutOrientation;
  children: LayoutNode[];
  sizes: number[];
}

export type LayoutNode = LayoutLeaf | LayoutBranch;

/** Smallest pane, in percent of its branch, so a dragged handle cannot hide a pane. */
export const MIN_PANE_SIZE = 10;
export const MAX_PANE_SIZE = 100;
/** Panes of one arranged row or column; more would be too narrow to read. */
export const MAX_SPLIT_PANES = 10;
const TOTAL_SIZE = 100;

export function newNodeId(): string {
  return crypto.randomUUID();
}

export function makeLeaf(tabId: string): LayoutLeaf {
  return { id: newNodeId(), type: "leaf", tabId };
}

export function clampSize(size: number): number {
  return Math.min(MAX_PANE_SIZE, Math.max(MIN_PANE_SIZE, Math.round(size)));
}

/** n whole percentages that add up to 100, the first ones one larger (three panes: 34, 33, 33). */
export function equalSizes(n: number): number[] {
  if (n <= 0) return [];
  const base = Math.floor(TOTAL_SIZE / n);
  const extra = TOTAL_SIZE - base * n;
  return Array.from({ length: n }, (_, i) => (i < extra ? base + 1 : base));
}

/**
 * Sizes for n children: equal shares when the count does not match; otherwise each size rounded and
 * clamped, then adjusted one point at a time (largest first when over, smallest first when under)
 * until they add up to 100, so the panes always fill their branch exactly.
 */
export function normalizeSizes(sizes: readonly number[], n: number): number[] {
  if (n <= 0) return [];
  if (sizes.length !== n || sizes.some((size) => !Number.isFinite(size))) return equalSizes(n);
  // With more than ten children the minimum gives way so the total can still be 100.
  const min = Math.min(MIN_PANE_SIZE, Math.floor(TOTAL_SIZE / n));
  const result = sizes.map((size) => Math.min(MAX_PANE_SIZE, Math.max(min, Math.round(size))));
  let sum = result.reduce((a, b) => a + b, 0);
  while (sum > TOTAL_SIZE) {
    let at = 0;
    for (let i = 1; i < n; i++) if (result[i] >= result[at]) at = i;
    result[at]--;
    sum--;
  }
  while (sum < TOTAL_SIZE) {
    let at = 0;
    for (let i = 1; i < n; i++) if (result[i] < result[at]) at = i;
    result[at]++;
    sum++;
  }
  return result;
}

export function makeBranch(orientation: LayoutOrientation, children: LayoutNode[]): LayoutBranch {
  return { id: newNodeId(), type: "branch", orientation, children, sizes: equalSizes(children.length) };
}

export function firstLeaf(node: LayoutNode): LayoutLeaf {
  return node.type === "leaf" ? node : firstLeaf(node.children[0]);
}

/** The leaves' tab ids in depth-first order. */
export function layoutTabIds(node: LayoutNode | null): string[] {
  const ids: string[] = [];
  const walk = (n: LayoutNode) => {
    if (n.type === "leaf") ids.push(n.tabId);
    else n.children.forEach(walk);
  };
  if (node) walk(node);
  return ids;
}

export interface PrunedLayout {
  layout: LayoutNode | null;
  visibleTabIds: string[];
}

/**
 * Drops leaves of tabs that no longer exist, collapses branches left with one child and removes
 * empty ones; a result with fewer than two panes, or fewer than two tabs, is no layout at all.
 */
export function pruneLayout(layout: LayoutNode | null, tabIds: readonly string[]): PrunedLayout {
  if (!layout || tabIds.length < 2) return { layout: null, visibleTabIds: [] };
  const existing = new Set(tabIds);
  const prune = (node: LayoutNode): LayoutNode | null => {
    if (node.type === "leaf") return existing.has(node.tabId) ? node : null;
    const children = node.children.map(prune).filter((child): child is LayoutNode => child !== null);
    if (children.length === 0) return null;
    if (children.length === 1) return children[0];
    const sizes = children.length === node.children.length ? normalizeSizes(node.sizes, children.length) : equalSizes(children.length);
    return { ...node, children, sizes };
  };
  const result = prune(layout);
  if (!result || result.type === "leaf") return { layout: null, visibleTabIds: [] };
  return { layout: result, visibleTabIds: layoutTabIds(result) };
}

/**
 * Shows `newTabId` in place of the leaf of `targetTabId` (or, without a target, the first leaf);
 * only that one leaf changes.
 */
export function replaceFocusedLeaf(node: LayoutNode, targetTabId: string | null, newTabId: string): LayoutNode {
  if (node.type === "leaf") return { ...node, tabId: newTabId };
  const target = targetTabId ?? firstLeaf(node).tabId;
  let replaced = false;
  const walk = (n: LayoutNode): LayoutNode => {
    if (replaced) return n;
    if (n.type === "leaf") {
      if (n.tabId !== target) return n;
      replaced = true;
      return { ...n, tabId: newTabId };
    }
    const children = n.children.map(walk);
    return children.every((child, i) => child === n.children[i]) ? n : { ...n, children };
  };
  return walk(node);
}

/** Splits the source's pane (or the first pane) into the source and the new tab; splits nest. */
export function splitLeaf(layout: LayoutNode | null, sourceTabId: string | null, newTabId: string, orientation: LayoutOrientation): LayoutNode | null {
  if (!layout) {
    if (!sourceTabId || sourceTabId === newTabId) return null;
    return makeBranch(orientation, [makeLeaf(sourceTabId), makeLeaf(newTabId)]);
  }
  if (layout.type === "leaf") return makeBranch(orientation, [makeLeaf(layout.tabId), makeLeaf(newTabId)]);
  const target = sourceTabId !== null && layoutTabIds(layout).includes(sourceTabId) ? sourceTabId : firstLeaf(layout).tabId;
  let replaced = false;
  const walk = (n: LayoutNode): LayoutNode => {
    if (replaced) return n;
    if (n.type === "leaf") {
      if (n.tabId !== target) return n;
      replaced = true;
      return makeBranch(orientation, [makeLeaf(n.tabId), makeLeaf(newTabId)]);
    }
    const children = n.children.map(walk);
    return children.every((child, i) => child === n.children[i]) ? n : { ...n, children };
  };
  return walk(layout);
}

/** Rows of `columns` tabs (the last may be shorter), stacked; a row of one tab is a single pane. */
export function gridLayout(tabIds: readonly string[], columns: number): LayoutNode | null {
  if (tabIds.length < 2) return null;
  const perRow = Math.min(tabIds.length, Math.max(2, Number.isFinite(columns) ? Math.floor(columns) : 2));
  const rows: LayoutNode[] = [];
  for (let at = 0; at < tabIds.length; at += perRow) {
    const row = tabIds.slice(at, at + perRow).map(makeLeaf);
    rows.push(row.length === 1 ? row[0] : makeBranch("horizontal", row));
  }
  if (rows.length === 1) return rows[0].type === "leaf" ? null : rows[0];
  return makeBranch("vertical", rows);
}

export function linearLayout(tabIds: readonly string[], orientation: LayoutOrientation): LayoutNode | null {
  if (tabIds.length < 2) return null;
  return makeBranch(orientation, tabIds.map(makeLeaf));
}

/** Panes of an arranged split: the request rounded down, within 2 and min(tabs, 10). */
export function splitPaneCount(requested: number, tabCount: number): number {
  const upper = Math.min(tabCount, MAX_SPLIT_PANES);
  const wanted = Number.isFinite(requested) ? Math.floor(requested) : 2;
  // With one tab the count stays 2, which the caller then refuses.
  return Math.max(2, Math.min(upper, wanted));
}

/** The active tab first, then its neighbours at growing distance: +1, -1, +2, -2 … */
export function orderAroundActive(tabIds: readonly string[], activeTabId: string | null): string[] {
  if (tabIds.length === 0) return [];
  const found = activeTabId === null ? -1 : tabIds.indexOf(activeTabId);
  const start = found < 0 ? 0 : found;
  const order = [tabIds[start]];
  for (let distance = 1; order.length < tabIds.length; distance++) {
    if (start + distance < tabIds.length) order.push(tabIds[start + distance]);
    if (start - distance >= 0) order.push(tabIds[start - distance]);
  }
  return order;
}

/** The branch's sizes replaced by `sizes`, normalised for its children. */
export function setBranchSizes(node: LayoutNode, branchId: string, sizes: readonly number[]): LayoutNode {
  if (node.type === "leaf") return node;
  if (node.id === branchId) return { ...node, sizes: normalizeSizes(sizes, node.children.length) };
  const children = node.children.map((child) => setBranchSizes(child, branchId, sizes));
  return children.every((child, i) => child === node.children[i]) ? node : { ...node, children };
}
