import { describe, expect, it } from "vitest";
import { zoomFontSize } from "./fontZoom";

describe("text zoom", () => {
  it.each([
    [14, "in", 15],
    [39, "in", 40],
    [40, "in", 40],
    [14, "out", 13],
    [9, "out", 8],
    [8, "out", 8],
    [22, "reset", 14],
    [8, "reset", 14],
  ] as const)("%i zoomed %s → %i", (size, direction, expected) => {
    expect(zoomFontSize(size, direction)).toBe(expected);
  });
});
