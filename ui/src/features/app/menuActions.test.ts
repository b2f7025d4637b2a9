import { describe, expect, it, vi } from "vitest";
import { zoomFontSize } from "../terminal/fontZoom";
import { handleMenuEvent, type MenuActionDeps } from "./menuActions";

type Recorded = string[];

function fakeDeps(over: Partial<MenuActionDeps> = {}, fontSize = 14): { deps: MenuActionDeps; did: Recorded } {
  const did: Recorded = [];
  const deps: MenuActionDeps = {
    activeTabId: () => "t1",
    copySelection: () => "selected",
    pasteText: (tab, text) => void did.push(`paste ${tab} ${text}`),
    clear: (tab) => void did.push(`clear ${tab}`),
    selectAll: (tab) => void did.push(`selectAll ${tab}`),
    readClipboard: async () => "clip",
    writeClipboard: async (text) => void did.push(`writeClipboard ${text}`),
    addTab: async () => void did.push("addTab"),
    toggleSplit: async () => void did.push("toggleSplit"),
    showSettings: (tab) => void did.push(`showSettings ${tab ?? "(default)"}`),
    openAbout: () => void did.push("openAbout"),
    terminalFontSize: () => fontSize,
    zoomFontSize,
    setTerminalFontSize: (size) => void did.push(`fontSize ${size}`),
    openInstallGuide: () => void did.push("openInstallGuide"),
    coolStuffLink: (id) => ({ label: `Label of ${id}`, url: `https://example.test/${id}` }),
    openExternalLink: async (url) => void did.push(`open ${url}`),
    notify: (color, message) => void did.push(`notify ${color} ${message}`),
    logDebug: () => {},
    ...over,
  };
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
    [
      "cool-stuff-ai-mistral",
      { openExternalLink: () => Promise.reject("no browser") },
      ["notify red Could not open Label of cool-stuff-ai-mistral."],
    ],
    ["clear", {}, ["clear t1"]],
    ["reset", {}, ["clear t1"]],
    ["select-all", {}, ["selectAll t1"]],
    ["select-all", { activeTabId: () => null }, []],
    ["quit-the-universe", {}, []],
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
