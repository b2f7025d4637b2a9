// Pasted text comes from anywhere: whatever it holds, the shell gets it whole, in well-formed
// pieces, and in bracketed mode it cannot end the bracket early.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { hostileText } from "../../lib/hostileValues.testing";
import { BRACKETED_PASTE_END, BRACKETED_PASTE_START, encodePasteText, normalizeLineEnds, resolvePasteMode } from "./paste";
import { PASTE_SLICE_SIZE, planPaste, planSlowPaste, SINGLE_WRITE_PASTE_LIMIT, SLOW_PASTE_SLICE_SIZE } from "./pasteSlices";

const RUNS = 300;
const setting = fc.constantFrom("auto", "direct", "bracketed") as fc.Arbitrary<"auto" | "direct" | "bracketed">;
const platform = fc.constantFrom("linux", "windows", "macos") as fc.Arbitrary<"linux" | "windows" | "macos">;
// Short texts and ones long enough to be cut, from pieces with markers, line ends and emoji.
const pasted = fc.oneof(
  hostileText,
  fc.array(hostileText, { minLength: 1, maxLength: 40 }).map((parts) => parts.join("").repeat(1 + Math.floor(SINGLE_WRITE_PASTE_LIMIT / 40))),
);

const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

describe("paste", () => {
  it("the writes join to the encoded text, each within its size and never splitting a character", () => {
    fc.assert(
      fc.property(pasted, setting, platform, (text, mode, os) => {
        const plan = planPaste(text, mode, os);
        expect(plan.slices.join("")).toBe(plan.encoded);
        expect(plan.encoded).toBe(text === "" ? "" : encodePasteText(text, mode, os));
        const wellFormed = !LONE_SURROGATE.test(text);
        for (const slice of plan.slices) {
          expect(slice.length).toBeLessThanOrEqual(
            Math.max(SINGLE_WRITE_PASTE_LIMIT + BRACKETED_PASTE_START.length + BRACKETED_PASTE_END.length, PASTE_SLICE_SIZE),
          );
          if (wellFormed) expect(slice).not.toMatch(LONE_SURROGATE);
        }
        const slow = planSlowPaste(text);
        expect(slow.slices.join("")).toBe(slow.encoded);
        for (const slice of slow.slices) {
          expect(slice.length).toBeLessThanOrEqual(SLOW_PASTE_SLICE_SIZE);
          if (wellFormed) expect(slice).not.toMatch(LONE_SURROGATE);
        }
      }),
      { numRuns: RUNS },
    );
  });

  it("the shell sees no carriage return, and a bracketed paste is bracketed exactly once", () => {
    fc.assert(
      fc.property(hostileText, setting, platform, (text, mode, os) => {
        const encoded = encodePasteText(text, mode, os);
        expect(encoded).not.toContain("\r");
        if (resolvePasteMode(mode, os) === "direct") {
          expect(encoded).toBe(normalizeLineEnds(text));
          return;
        }
        const inner = encoded.slice(BRACKETED_PASTE_START.length, -BRACKETED_PASTE_END.length);
        expect(encoded.startsWith(BRACKETED_PASTE_START) && encoded.endsWith(BRACKETED_PASTE_END)).toBe(true);
        expect(inner).not.toContain(BRACKETED_PASTE_END);
        expect(inner).not.toContain(BRACKETED_PASTE_START);
      }),
      { numRuns: RUNS },
    );
  });
});
