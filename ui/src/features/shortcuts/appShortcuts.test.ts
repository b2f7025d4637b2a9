import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type KeyboardConfig } from "../../config/schema";
import { recordingActionDeps } from "../actions/testActionDeps";
import { installAppShortcuts, runShortcutAction, type AppShortcutDeps } from "./appShortcuts";
import type { ShortcutAction } from "./keyboardShortcuts";

let keyboard: KeyboardConfig;
let calls: string[];
let tabs: { ids: string[]; active: string | null };
let uninstall: () => void = () => {};

function fakeDeps(): AppShortcutDeps {
  return {
    ...recordingActionDeps(calls, { tabIds: () => tabs.ids, activeTabId: () => tabs.active, terminalFontSize: () => 20 }),
    keyboard: () => keyboard,
    logError: (_scope, message, payload) => calls.push(`logError ${message} ${JSON.stringify(payload)}`),
  };
}

const CTRL_ALT_T = { key: "t", ctrlKey: true, altKey: true };

/** Sends a key-down to `target` as the browser would; answers whether its default was prevented. */
function keyDown(target: EventTarget, init: KeyboardEventInit): boolean {
  return !target.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
}

function mountHtml(html: string): HTMLElement {
  const host = document.createElement("div");
  host.innerHTML = html;
  document.body.append(host);
  return host;
}

beforeEach(() => {
  keyboard = { ...createDefaultConfig("unix").keyboard, customShortcutsEnabled: true };
  calls = [];
  tabs = { ids: ["a", "b", "c"], active: "b" };
  uninstall = installAppShortcuts(window, fakeDeps());
});

afterEach(() => {
  uninstall();
  document.body.innerHTML = "";
});

describe("the main window's shortcut listener", () => {
  it("takes a matched chord before the terminal sees it, and runs its action once however long the keys are held", async () => {
    const terminal = mountHtml('<div class="xterm"><textarea class="xterm-helper-textarea"></textarea></div>').querySelector("textarea")!;
    const terminalKeys = vi.fn();
    terminal.addEventListener("keydown", terminalKeys);
    expect(keyDown(terminal, CTRL_ALT_T)).toBe(true);
    expect(keyDown(terminal, { ...CTRL_ALT_T, repeat: true })).toBe(true);
    expect(keyDown(terminal, { key: "x", repeat: true })).toBe(false);
    await Promise.resolve();
    expect(calls).toEqual(["addTab"]);
    expect(terminalKeys.mock.calls.map(([event]) => event.key)).toEqual(["x"]);
  });

  it("with shortcuts off, the chord reaches the terminal untouched", async () => {
    keyboard = { ...keyboard, customShortcutsEnabled: false };
    expect(keyDown(document.body, CTRL_ALT_T)).toBe(false);
    await Promise.resolve();
    expect(calls).toEqual([]);
  });

  it("leaves the keys of a dialog's text field to the field, but not those of its buttons", async () => {
    const dialog = mountHtml('<div role="dialog"><input type="text"><textarea></textarea><button>OK</button></div>');
    expect(keyDown(dialog.querySelector("input")!, CTRL_ALT_T)).toBe(false);
    expect(keyDown(dialog.querySelector("textarea")!, CTRL_ALT_T)).toBe(false);
    expect(keyDown(dialog.querySelector("button")!, CTRL_ALT_T)).toBe(true);
    await Promise.resolve();
    expect(calls).toEqual(["addTab"]);
  });

  it("stops listening when removed", () => {
    uninstall();
    expect(keyDown(document.body, CTRL_ALT_T)).toBe(false);
    expect(calls).toEqual([]);
  });
});

describe("what each shortcut does", () => {
  it.each([
    ["new-tab", ["a", "b", "c"], "b", ["addTab"]],
    ["close-tab", ["a", "b", "c"], "b", ["removeTab b"]],
    ["close-tab", [], null, []],
    ["next-tab", ["a", "b", "c"], "b", ["focusTab c"]],
    ["next-tab", ["a", "b", "c"], "c", ["focusTab a"]],
    ["previous-tab", ["a", "b", "c"], "a", ["focusTab c"]],
    ["previous-tab", ["a", "b", "c"], "b", ["focusTab a"]],
    ["next-tab", ["a"], "a", []],
    ["next-tab", ["a", "b"], null, []],
    ["split-horizontal", ["a"], "a", ["splitPane horizontal"]],
    ["split-vertical", ["a"], "a", ["splitPane vertical"]],
    ["toggle-split", ["a"], "a", ["toggleSplit"]],
    ["open-settings", ["a"], "a", ["showSettings shortcuts"]],
    ["zoom-in", ["a"], "a", ["fontSize 21"]],
    ["zoom-out", ["a"], "a", ["fontSize 19"]],
    ["zoom-reset", ["a"], "a", ["fontSize 14"]],
  ] as const)("%s with tabs %j, %s active → %j", async (action, ids, active, expected) => {
    tabs = { ids: [...ids], active };
    await runShortcutAction(action as ShortcutAction, fakeDeps());
    expect(calls).toEqual(expected);
  });

  it("a failing action is logged, not left as an unhandled rejection", async () => {
    const deps = { ...fakeDeps(), addTab: () => Promise.reject("no PTY id") };
    await runShortcutAction("new-tab", deps);
    expect(calls).toEqual(['logError Shortcut action failed {"action":"new-tab","error":"no PTY id"}']);
  });
});
