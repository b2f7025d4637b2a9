import { describe, expect, it, vi } from "vitest";
import { recordingActionDeps } from "../actions/testActionDeps";
import { createDefaultConfig } from "../../config/schema";
import { MAIN_WINDOW_ACTIONS } from "../actions/mainWindowActions";
import { runShortcutAction, SHORTCUT_BINDINGS } from "../shortcuts/appShortcuts";
import { SHORTCUT_ACTIONS } from "../shortcuts/keyboardShortcuts";
import { handleMenuEvent, MENU_ACTIONS, menuActionOf, type MenuActionDeps } from "./menuActions";

function fakeDeps(over: Partial<MenuActionDeps> = {}, fontSize = 14): { deps: MenuActionDeps; did: string[] } {
  const did: string[] = [];
  const deps: MenuActionDeps = { ...recordingActionDeps(did, { terminalFontSize: () => fontSize }), logDebug: () => {}, ...over };
  return { deps, did };
}

describe("menu action table", () => {
  it.each([
    ["copy", {}, ["writeClipboard selected"]],
    ["copy", { copySelection: () => "" }, ["notify yellow Select terminal text before copying."]],
    ["copy", { activeTabId: () => null }, []],
    ["paste", {}, ["paste t1 clip"]],
    ["paste", { readClipboard: async () => "" }, ["notify gray Clipboard is empty."]],
    ["paste", { activeTabId: () => null }, []],
    ["new-tab", {}, ["addTab"]],
    ["split-toggle", {}, ["toggleSplit"]],
    ["settings", {}, ["showSettings (default)"]],
    ["language-region", {}, ["showSettings advanced"]],
    ["privacy-metrics", {}, ["showSettings advanced"]],
    ["about", {}, ["openAbout"]],
    ["zoom-in", {}, ["fontSize 15"]],
    ["zoom-out", {}, ["fontSize 13"]],
    ["install-ai-coding-tools", {}, ["openInstallGuide"]],
    ["cool-stuff-ai-groq", {}, ["open https://example.test/cool-stuff-ai-groq"]],
    ["cool-stuff-ai-openrouter", { coolStuffLink: () => null }, []],
    ["cool-stuff-ai-mistral", { openExternalLink: () => Promise.reject("no browser") }, ["notify red Could not open Label of cool-stuff-ai-mistral."]],
    ["clear", {}, ["clear t1"]],
    ["reset", {}, ["clear t1"]],
    ["select-all", {}, ["selectAll t1"]],
    ["select-all", { activeTabId: () => null }, []],
    ["quit-the-universe", {}, []],
    ["toString", {}, []],
  ] as [string, Partial<MenuActionDeps>, string[]][])("%s %#", async (id, over, expected) => {
    const { deps, did } = fakeDeps(over);
    await handleMenuEvent(id, deps);
    expect(did).toEqual(expected);
  });

  it.each([
    ["zoom-in", 40, []],
    ["zoom-out", 8, []],
    ["zoom-reset", 14, []],
    ["zoom-reset", 22, ["fontSize 14"]],
  ] as const)("%s at size %i writes %j", async (id, size, expected) => {
    const { deps, did } = fakeDeps({}, size);
    await handleMenuEvent(id, deps);
    expect(did).toEqual(expected);
  });

  it("logs every event with the active tab first", async () => {
    const logDebug = vi.fn();
    const { deps } = fakeDeps({ logDebug });
    await handleMenuEvent("unknown", deps);
    expect(logDebug).toHaveBeenCalledWith("menu", "Received menu event", { menuId: "unknown", focusedTabId: "t1" });
  });

  it("leaves a failed clipboard read to the window's rejection report", async () => {
    const { deps } = fakeDeps({ readClipboard: () => Promise.reject(new Error("denied")) });
    await expect(handleMenuEvent("paste", deps)).rejects.toThrow("denied");
  });
});

describe("the menu and the shortcuts run the window's actions", () => {
  it("maps every item the host sends onto an action", () => {
    expect(Object.fromEntries(Object.entries(MENU_ACTIONS).map(([id, binding]) => [id, binding.action]))).toEqual({
      "new-tab": "new-tab",
      copy: "copy",
      paste: "paste",
      "select-all": "select-all",
      "zoom-in": "zoom-in",
      "zoom-out": "zoom-out",
      "zoom-reset": "zoom-reset",
      "split-toggle": "toggle-split",
      clear: "clear",
      reset: "clear",
      settings: "open-settings",
      "language-region": "open-settings",
      "install-ai-coding-tools": "open-install-guide",
      "cool-stuff-ai-openrouter": "open-link",
      "cool-stuff-ai-openai-sharing": "open-link",
      "cool-stuff-ai-nvidia-build": "open-link",
      "cool-stuff-ai-groq": "open-link",
      "cool-stuff-ai-mistral": "open-link",
      "privacy-metrics": "open-settings",
      about: "open-about",
    });
  });

  it("maps every stored shortcut id onto an action", () => {
    expect(SHORTCUT_ACTIONS.map((id) => [id, SHORTCUT_BINDINGS[id].action])).toEqual([
      ["new-tab", "new-tab"],
      ["close-tab", "close-tab"],
      ["next-tab", "next-tab"],
      ["previous-tab", "previous-tab"],
      ["split-horizontal", "split-horizontal"],
      ["split-vertical", "split-vertical"],
      ["toggle-split", "toggle-split"],
      ["open-settings", "open-settings"],
      ["zoom-in", "zoom-in"],
      ["zoom-out", "zoom-out"],
      ["zoom-reset", "zoom-reset"],
    ]);
    for (const binding of [...Object.values(MENU_ACTIONS), ...Object.values(SHORTCUT_BINDINGS)]) expect(MAIN_WINDOW_ACTIONS).toHaveProperty(binding.action);
  });

  it.each([
    ["new-tab", "new-tab", ["addTab"]],
    ["split-toggle", "toggle-split", ["toggleSplit"]],
    ["zoom-in", "zoom-in", ["fontSize 21"]],
    ["zoom-out", "zoom-out", ["fontSize 19"]],
    ["zoom-reset", "zoom-reset", ["fontSize 14"]],
  ] as const)("menu item %s and shortcut %s do the same", async (menuId, shortcut, expected) => {
    const fromMenu = fakeDeps({}, 20);
    const fromShortcut: string[] = [];
    await handleMenuEvent(menuId, fromMenu.deps);
    const shortcutDeps = {
      ...recordingActionDeps(fromShortcut, { terminalFontSize: () => 20 }),
      keyboard: () => createDefaultConfig("unix").keyboard,
      logError: () => {},
    };
    await runShortcutAction(shortcut, shortcutDeps);
    expect(menuActionOf(menuId)).toEqual(SHORTCUT_BINDINGS[shortcut]);
    expect(fromMenu.did).toEqual(expected);
    expect(fromShortcut).toEqual(expected);
  });

  it("opens the settings window from both, the shortcut on its Shortcuts tab", () => {
    expect(menuActionOf("settings")).toEqual({ action: "open-settings" });
    expect(SHORTCUT_BINDINGS["open-settings"]).toEqual({ action: "open-settings", argument: "shortcuts" });
  });
});
