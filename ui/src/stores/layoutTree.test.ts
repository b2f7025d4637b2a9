import { describe, expect, it } from "vitest";
import { parseLayout, showLayout } from "./layoutNotation.testing";
import {
  gridLayout,
  linearLayout,
  normalizeSizes,
  orderAroundActive,
  pruneLayout,
  replaceFocusedLeaf,
  setBranchSizes,
  splitLeaf,
  splitPaneCount,
} from "./layoutTree";

describe("layout tree operations", () => {
  it.each([
    [
      "prune: a closed tab's pane goes, the branch gets equal sizes",
      "h(a 20, b 30, c 50)",
      (t: string) => pruneLayout(parseLayout(t), ["a", "c", "x"]).layout,
      "h(a 50, c 50)",
    ],
    [
      "prune: a branch left with one child becomes that child",
      "v(h(a 70, b 30) 60, c 40)",
      (t: string) => pruneLayout(parseLayout(t), ["a", "c"]).layout,
      "v(a 60, c 40)",
    ],
    [
      "prune: a branch left with nothing disappears",
      "v(h(a 50, b 50) 50, c 30, d 20)",
      (t: string) => pruneLayout(parseLayout(t), ["c", "d"]).layout,
      "v(c 50, d 50)",
    ],
    ["prune: one pane left is no layout", "h(a 50, b 50)", (t: string) => pruneLayout(parseLayout(t), ["a", "z"]).layout, "none"],
    ["prune: fewer than two tabs is no layout", "h(a 50, b 50)", (t: string) => pruneLayout(parseLayout(t), ["a"]).layout, "none"],
    ["replace: the target leaf only", "h(a 50, v(b 50, c 50) 50)", (t: string) => replaceFocusedLeaf(parseLayout(t)!, "c", "x"), "h(a 50, v(b 50, x 50) 50)"],
    [
      "replace: without a target, the first leaf",
      "h(v(a 50, b 50) 50, c 50)",
      (t: string) => replaceFocusedLeaf(parseLayout(t)!, null, "x"),
      "h(v(x 50, b 50) 50, c 50)",
    ],
    ["replace: an unknown target changes nothing", "h(a 50, b 50)", (t: string) => replaceFocusedLeaf(parseLayout(t)!, "q", "x"), "h(a 50, b 50)"],
    ["split: no layout makes a branch of source and new tab", "none", (t: string) => splitLeaf(parseLayout(t), "a", "x", "vertical"), "v(a 50, x 50)"],
    ["split: no source gives nothing", "none", (t: string) => splitLeaf(parseLayout(t), null, "x", "vertical"), "none"],
    [
      "split: the source pane becomes a nested branch",
      "h(a 50, b 50)",
      (t: string) => splitLeaf(parseLayout(t), "b", "x", "vertical"),
      "h(a 50, v(b 50, x 50) 50)",
    ],
    [
      "split: an unknown source splits the first pane",
      "h(a 50, b 50)",
      (t: string) => splitLeaf(parseLayout(t), "q", "x", "horizontal"),
      "h(h(a 50, x 50) 50, b 50)",
    ],
    ["sizes: 5 and 95 become 10 and 90", "h(a 50, b 50)", (t: string) => setBranchSizes(parseLayout(t)!, "n2", [5, 95]), "h(a 10, b 90)"],
    [
      "sizes: dragged fractions are rounded to fill 100",
      "h(a 34, b 33, c 33)",
      (t: string) => setBranchSizes(parseLayout(t)!, "n3", [33.4, 33.3, 33.3]),
      "h(a 34, b 33, c 33)",
    ],
    [
      "sizes: a nested branch by its id",
      "v(h(a 50, b 50) 50, c 50)",
      (t: string) => setBranchSizes(parseLayout(t)!, "n2", [75, 25]),
      "v(h(a 75, b 25) 50, c 50)",
    ],
    ["sizes: a wrong count gives equal shares", "h(a 50, b 50)", (t: string) => setBranchSizes(parseLayout(t)!, "n2", [100]), "h(a 50, b 50)"],
  ])("%s", (_name, before, operation, after) => {
    expect(showLayout(operation(before))).toBe(after);
  });

  it.each([
    [["a", "b"], 2, "h(a 50, b 50)"],
    [["a", "b", "c"], 2, "v(h(a 50, b 50) 50, c 50)"],
    [["a", "b", "c", "d", "e"], 2, "v(h(a 50, b 50) 34, h(c 50, d 50) 33, e 33)"],
    [["a", "b", "c"], 9, "h(a 34, b 33, c 33)"],
    [["a", "b", "c", "d"], 1, "v(h(a 50, b 50) 50, h(c 50, d 50) 50)"],
    [["a"], 2, "none"],
  ])("grid of %j in %i columns is %s", (ids, columns, expected) => {
    expect(showLayout(gridLayout(ids, columns))).toBe(expected);
  });

  it("linear layouts and pane counts", () => {
    expect(showLayout(linearLayout(["a", "b", "c"], "vertical"))).toBe("v(a 34, b 33, c 33)");
    expect(showLayout(linearLayout(["a"], "vertical"))).toBe("none");
    expect([splitPaneCount(10, 3), splitPaneCount(2.9, 12), splitPaneCount(50, 12), splitPaneCount(3, 1), splitPaneCount(NaN, 5)]).toEqual([3, 2, 10, 2, 2]);
  });

  it.each([
    [["a", "b", "c"], "b", ["b", "c", "a"]],
    [["a", "b", "c", "d", "e"], "c", ["c", "d", "b", "e", "a"]],
    [["a", "b", "c", "d"], "a", ["a", "b", "c", "d"]],
    [["a", "b", "c"], null, ["a", "b", "c"]],
    [["a", "b", "c"], "gone", ["a", "b", "c"]],
  ])("order of %j around %s", (ids, active, expected) => {
    expect(orderAroundActive(ids, active)).toEqual(expected);
  });

  it.each([
    [[5, 95], 2, [10, 90]],
    [[60, 60], 2, [50, 50]],
    [[20, 20], 2, [50, 50]],
    [[1, 1, 98], 3, [10, 10, 80]],
    [[], 3, [34, 33, 33]],
    [[NaN, 50], 2, [50, 50]],
  ])("normalised sizes of %j for %i children are %j", (sizes, n, expected) => {
    expect(normalizeSizes(sizes, n)).toEqual(expected);
  });

  it("more than ten children still add up to 100", () => {
    const sizes = normalizeSizes(new Array(15).fill(7), 15);
    expect(sizes.reduce((a, b) => a + b, 0)).toBe(100);
    expect(Math.min(...sizes)).toBeGreaterThanOrEqual(6);
  });
});
