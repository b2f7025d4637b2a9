// Terminal output is written by any program: whatever it holds, the cleaned text is plain lines
// for a reader or a model, and cleaning it again changes nothing.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { cleanTerminalText } from "./cleanTerminalText";
import { hostileText } from "./hostileValues.testing";

const RUNS = 500;
// Output pieces: escapes of every kind, cut or whole, between ordinary text.
const output = fc
  .array(
    fc.oneof(
      hostileText,
      fc.constantFrom("\x1b[31m", "\x1b[2J", "\x1b]0;title\x07", "\x1b]8;;http://x\x1b\\", "\x1b]", "\x1b[", "\x1b", "\r\n", "\r", "\b", "\b\b", "\n\n\n"),
    ),
    { maxLength: 30 },
  )
  .map((parts) => parts.join(""));
const LONE_SURROGATE = /[\ud800-\udbff](?![\udc00-\udfff])|(?<![\ud800-\udbff])[\udc00-\udfff]/;

describe("cleaning terminal text", () => {
  it("leaves no escape, control character, CR or run of blank lines, nor a line twice in a row", () => {
    fc.assert(
      fc.property(output, (text) => {
        const clean = cleanTerminalText(text);
        expect(clean).not.toMatch(/[\x00-\x08\x0b-\x1f\x7f]/);
        expect(clean).not.toContain("\n\n\n");
        const lines = clean.split("\n");
        expect(lines.some((line, i) => i > 0 && line === lines[i - 1])).toBe(false);
        if (!LONE_SURROGATE.test(text)) expect(clean).not.toMatch(LONE_SURROGATE);
      }),
      { numRuns: RUNS },
    );
  });

  it("is idempotent, and plain text without repeats passes unchanged", () => {
    fc.assert(
      fc.property(output, fc.array(fc.stringMatching(/^[a-z ]{1,8}$/), { maxLength: 6 }), (text, words) => {
        const clean = cleanTerminalText(text);
        expect(cleanTerminalText(clean)).toBe(clean);
        const plain = words.filter((word, i) => i === 0 || word !== words[i - 1]).join("\n");
        expect(cleanTerminalText(plain)).toBe(plain);
      }),
      { numRuns: RUNS },
    );
  });
});
