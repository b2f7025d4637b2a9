import { describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { assignChord, chordOfEvent, isTextEntryTarget, matchShortcut, normalizeChord, type ShortcutKeyEvent } from "./keyboardShortcuts";

const NO_MODIFIERS = { ctrlKey: false, altKey: false, shiftKey: false, metaKey: false };
/** A key event from its chord-like description, e.g. "Ctrl+Alt+t" (the last part is the key value as sent). */
function press(description: string, extra: Partial<ShortcutKeyEvent> = {}): ShortcutKeyEvent {
  const parts = description === "+" ? ["+"] : description.split(/\+(?=.)/);
  const key = parts.pop()!;
  const held = new Set(parts);
  return {
    key,
    ctrlKey: held.has("Ctrl"),
    altKey: held.has("Alt"),
    shiftKey: held.has("Shift"),
    metaKey: held.has("Meta"),
    ...extra,
  };
}

const defaults = () => createDefaultConfig("unix").keyboard;
const enabled = () => ({ ...defaults(), customShortcutsEnabled: true });

describe("chord text", () => {
  it.each([
    ["Ctrl+Alt+T", "Ctrl+Alt+T"],
    ["ctrl+alt+t", "Ctrl+Alt+T"],
    ["Alt+Ctrl+T", "Ctrl+Alt+T"],
    [" control + option + pageup ", "Ctrl+Alt+PageUp"],
    ["Shift+Meta+Ctrl+f12", "Ctrl+Shift+Meta+F12"],
    ["cmd+,", "Meta+Comma"],
    ["Ctrl+Alt+Comma", "Ctrl+Alt+Comma"],
    ["ctrl+alt+plus", "Ctrl+Alt+Plus"],
    ["Ctrl+Alt+Minus", "Ctrl+Alt+Minus"],
    ["Ctrl+-", "Ctrl+Minus"],
    ["Ctrl+Alt+0", "Ctrl+Alt+0"],
    ["Ctrl+esc", "Ctrl+Escape"],
    ["Ctrl+space", "Ctrl+Space"],
    ["Ctrl+T+W", "Ctrl+T"],
    ["Ctrl+Alt+1", ""],
    ["Ctrl+ArrowUp", ""],
    ["Ctrl+F123", ""],
    ["T", ""],
    ["Ctrl+Alt", ""],
    ["", ""],
  ])("%j normalises to %j", (text, expected) => {
    expect(normalizeChord(text)).toBe(expected);
  });
});

describe("chord of a key event", () => {
  it.each([
    ["Ctrl+Alt+t", "Ctrl+Alt+T"],
    ["Ctrl+Shift+T", "Ctrl+Shift+T"],
    ["Meta+Alt+,", "Alt+Meta+Comma"],
    ["Ctrl+Alt+PageDown", "Ctrl+Alt+PageDown"],
    ["Ctrl+ ", "Ctrl+Space"],
    ["Ctrl+Alt+F5", "Ctrl+Alt+F5"],
    ["Ctrl+Alt++", "Ctrl+Alt+Plus"],
    ["Ctrl+Alt+Shift++", "Ctrl+Alt+Shift+Plus"],
    // The plus key of a layout where "+" needs Shift, pressed without it.
    ["Ctrl+Alt+=", "Ctrl+Alt+Plus"],
    ["Ctrl+Alt+Shift+=", ""],
    ["Ctrl+Alt+1", ""],
    ["Ctrl+Alt+Control", ""],
    ["Ctrl+Shift", ""],
    ["t", ""],
    ["Escape", ""],
  ])("%j gives %j", (description, expected) => {
    expect(chordOfEvent(press(description))).toBe(expected);
  });
});

describe("matching a key event", () => {
  const withChords = (chords: Record<string, unknown>) => ({ ...enabled(), customShortcuts: { ...defaults().customShortcuts, ...chords } as never });
  const OFF = "shortcuts off";
  const ON = "defaults on";

  it.each([
    ["Ctrl+Alt+t", ON, {}, "new-tab"],
    ["Ctrl+Alt+t", OFF, {}, null],
    ["Ctrl+Alt+t", ON, { repeat: true }, null],
    ["Ctrl+Alt+t", ON, { isComposing: true }, null],
    ["Ctrl+Alt+t", ON, { keyCode: 229 }, null],
    ["Ctrl+Alt+T", { "new-tab": "ctrl+alt+t" }, {}, "new-tab"],
    ["Ctrl+Alt+T", { "new-tab": "Alt+Ctrl+T" }, {}, "new-tab"],
    ["Ctrl+Alt+Shift+T", ON, {}, null],
    ["Ctrl+Alt+PageUp", ON, {}, "previous-tab"],
    ["Ctrl+Alt+,", ON, {}, "open-settings"],
    ["Ctrl+Alt++", ON, {}, "zoom-in"],
    ["Ctrl+Alt+Shift++", ON, {}, null],
    ["Ctrl+Alt+=", ON, {}, "zoom-in"],
    ["Ctrl+Alt+-", ON, {}, "zoom-out"],
    ["Ctrl+Alt+0", ON, {}, "zoom-reset"],
    ["Ctrl+Alt+x", ON, {}, null],
    // The same chord stored twice (edited by hand): the first action in table order wins.
    ["Ctrl+Alt+G", { "new-tab": "Ctrl+Alt+G" }, {}, "new-tab"],
    // A hand-edited value that is no text is no chord.
    ["Ctrl+Alt+t", { "new-tab": 5, "zoom-out": "Ctrl+Alt+T" }, {}, "zoom-out"],
  ] as const)("%j (%j, %j) → %s", (description, setting, extra, expected) => {
    const keyboard = setting === OFF ? defaults() : setting === ON ? enabled() : withChords(setting);
    expect(matchShortcut(press(description, extra), keyboard)).toBe(expected);
  });

  it("no key event matches while every chord is empty", () => {
    const keyboard = withChords(Object.fromEntries(Object.keys(defaults().customShortcuts).map((action) => [action, ""])));
    expect(matchShortcut({ ...NO_MODIFIERS, key: "Control", ctrlKey: true }, keyboard)).toBeNull();
    expect(matchShortcut(press("Ctrl+Alt+t"), keyboard)).toBeNull();
  });
});

describe("storing a chord", () => {
  it("takes the chord away from the action that held it, also when stored in another spelling", () => {
    const shortcuts = { ...defaults().customShortcuts, "new-tab": "alt+ctrl+t" };
    const next = assignChord(shortcuts, "zoom-in", "Ctrl+Alt+T");
    expect(next["zoom-in"]).toBe("Ctrl+Alt+T");
    expect(next["new-tab"]).toBe("");
    expect(next["close-tab"]).toBe("Ctrl+Alt+W");
    expect(shortcuts["new-tab"]).toBe("alt+ctrl+t");
  });

  it("clearing one action leaves the others as stored, even ones that are no chord", () => {
    const shortcuts = { ...defaults().customShortcuts, "close-tab": "Ctrl" };
    const next = assignChord(shortcuts, "new-tab", "");
    expect(next).toEqual({ ...shortcuts, "new-tab": "" });
  });
});

describe("fields that keep their keys", () => {
  const element = (html: string, selector: string) => {
    const host = document.createElement("div");
    host.innerHTML = html;
    document.body.append(host);
    return host.querySelector(selector);
  };

  it.each([
    ['<div role="dialog"><input type="text"></div>', "input", true],
    ['<div role="dialog"><input></div>', "input", true],
    ['<div role="dialog"><textarea></textarea></div>', "textarea", true],
    ['<div role="dialog"><input type="password"></div>', "input", true],
    ['<div contenteditable="true"><span>x</span></div>', "div", true],
    ['<div class="xterm"><textarea class="xterm-helper-textarea"></textarea></div>', "textarea", false],
    ['<div role="dialog"><input type="checkbox"></div>', "input", false],
    ['<div role="dialog"><input type="text" readonly></div>', "input", false],
    ['<div role="dialog"><button>OK</button></div>', "button", false],
  ])("%s → %s", (html, selector, expected) => {
    expect(isTextEntryTarget(element(html, selector))).toBe(expected);
  });

  it("the window itself is no field", () => {
    expect(isTextEntryTarget(window)).toBe(false);
    expect(isTextEntryTarget(null)).toBe(false);
  });
});
