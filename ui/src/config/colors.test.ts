import { describe, expect, it } from "vitest";
import { contrastRatio, mix, parseColor, rgba } from "./colors";

describe("colour arithmetic", () => {
  it.each([
    ["#000", "#ffffff", 0.5, "#808080"],
    ["#000000", "#ffffff", 2, "#ffffff"],
    ["#000000", "#ffffff", -1, "#000000"],
    ["#FF0000", "#0000FF", 0.25, "#bf0040"],
    ["abc", "#000000", 0, "#aabbcc"],
  ])("mix(%s, %s, %d) is %s", (a, b, t, expected) => {
    expect(mix(a, b, t)).toBe(expected);
  });

  it("parses six- and three-digit colours with or without the number sign, and nothing else", () => {
    expect([parseColor("#0a0B0c"), parseColor("fff"), parseColor("#12"), parseColor("red"), parseColor(5)]).toEqual([
      [10, 11, 12],
      [255, 255, 255],
      null,
      null,
      null,
    ]);
  });

  it("writes rgba and measures contrast as WCAG 2.0 does", () => {
    expect(rgba("#ff7b47", 0.22)).toBe("rgba(255, 123, 71, 0.22)");
    expect(contrastRatio("#000000", "#ffffff")).toBeCloseTo(21, 5);
    expect(contrastRatio("#ffffff", "#777777")).toBeCloseTo(4.48, 2);
    expect(contrastRatio("#777777", "#777777")).toBe(1);
  });
});
