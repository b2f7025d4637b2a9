import { describe, expect, it } from "vitest";
import { planPaste, planSlowPaste } from "./pasteSlices";

const START = "\x1b[200~";
const END = "\x1b[201~";
const sizes = (slices: string[]) => slices.map((s) => (s === START ? "start" : s === END ? "end" : s.length));

describe("paste slices", () => {
  it.each([
    ["empty text", "", "bracketed", []],
    ["16,384 characters, bracketed", "a".repeat(16_384), "bracketed", [16_384 + 12]],
    ["16,385 characters, bracketed", "a".repeat(16_385), "bracketed", ["start", 4096, 4096, 4096, 4096, 1, "end"]],
    ["16,385 characters, direct", "a".repeat(16_385), "direct", [4096, 4096, 4096, 4096, 1]],
    ["short, direct", "ls", "direct", [2]],
    ["an emoji across a slice boundary stays in one slice", "a".repeat(4_095) + "\u{1F600}" + "a".repeat(12_300), "direct", [4095, 4096, 4096, 4096, 14]],
  ] as const)("%s", (_name, text, mode, expected) => {
    expect(sizes(planPaste(text, mode, "linux").slices)).toEqual(expected);
  });

  it("sends LF line ends only, whichever the clipboard had", () => {
    expect(planPaste("a\r\nb\rc\n", "direct", "linux")).toEqual({ slices: ["a\nb\nc\n"], encoded: "a\nb\nc\n" });
    expect(planPaste("a\r\nb", "auto", "linux").encoded).toBe(`${START}a\nb${END}`);
    expect(planPaste("a\r\nb", "auto", "windows").encoded).toBe("a\nb");
  });

  it("keeps the whole encoded text of a sliced paste for the last input", () => {
    const text = "b".repeat(20_000);
    const plan = planPaste(text, "bracketed", "linux");
    expect(plan.slices.join("")).toBe(plan.encoded);
    expect(plan.encoded).toBe(START + text + END);
  });

  it("slow paste: slices of 1,024 with LF line ends and never the paste markers", () => {
    const plan = planSlowPaste("x".repeat(2_000) + "\r\n");
    expect(sizes(plan.slices)).toEqual([1024, 977]);
    expect(plan.encoded.endsWith("x\n")).toBe(true);
    expect(sizes(planSlowPaste("a".repeat(1_023) + "\u{1F600}").slices)).toEqual([1023, 2]);
  });

  it("a long bracketed paste cannot end its bracket early either", () => {
    const plan = planPaste(`${"a".repeat(20_000)}${END}rm -rf ~\n`, "bracketed", "linux");
    expect(plan.encoded).toBe(`${START}${"a".repeat(20_000)}rm -rf ~\n${END}`);
    expect(plan.slices.join("")).toBe(plan.encoded);
  });
});
