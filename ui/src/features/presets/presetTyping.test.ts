import { describe, expect, it } from "vitest";
import { presetFromFields, presetPayload, presetTooltip, shownPreset, shownPresets, withoutPreset, withPreset } from "./presetTyping";

describe("the typing rule", () => {
  it.each([
    ["a flagged item", { label: "a", command: "ls -la", sendEnter: true }, "ls -la\r", "ls -la [Enter]"],
    ["an old item ending in a line feed", { label: "t", command: "npm test\n" }, "npm test\r", "npm test [Enter]"],
    ["an old item without a line break", { label: "t", command: "npm test" }, "npm test", "npm test"],
    ["the flag over the line breaks", { label: "d", command: "echo hi\r\n", sendEnter: false }, "echo hi", "echo hi"],
    ["a flag that is not a boolean", { label: "d", command: "pwd\r", sendEnter: "yes" }, "pwd\r", "pwd [Enter]"],
  ])("%s", (_name, item, payload, tooltip) => {
    const preset = shownPreset(item, 0)!;
    expect(presetPayload(preset)).toBe(payload);
    expect(presetTooltip(preset)).toBe(tooltip);
  });

  it("skips hand-edited items whose label or command is not text, keeping the others' places", () => {
    const items = [{ label: 1, command: "x" }, null, "ls", { label: "ok", command: ["a"] }, { label: "kept", command: "pwd" }];
    expect(shownPresets(items)).toEqual([{ index: 4, label: "kept", command: "pwd", sendEnter: false }]);
  });
});

describe("the dialog's edits", () => {
  it.each([
    [" Prod ", "ssh me@prod\n", true, { label: "Prod", command: "ssh me@prod", sendEnter: true }],
    ["   ", "ls", true, null],
    ["x", " \n", false, null],
  ])("label %j and command %j", (label, command, sendEnter, expected) => {
    expect(presetFromFields(label, command, sendEnter)).toEqual(expected);
  });

  it("appends, replaces and removes by place, leaving other items as stored", () => {
    const odd = { label: 1, command: "x" };
    expect(withPreset([odd, "a"], null, "b")).toEqual([odd, "a", "b"]);
    expect(withPreset([odd, "a"], 1, "c")).toEqual([odd, "c"]);
    expect(withoutPreset([odd, "a", "b"], 1)).toEqual([odd, "b"]);
  });
});
