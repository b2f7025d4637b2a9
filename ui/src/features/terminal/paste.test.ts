import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import { readClipboard, resetClipboardFallback, writeClipboard } from "./clipboard";
import { encodePasteText, isClipboardChord, paneKeyAction, resolvePasteMode, type ChordEvent } from "./paste";
import { detectPlatform } from "./platform";

describe("paste mode and encoding", () => {
  it.each([
    ["auto", "windows", "direct"],
    ["auto", "macos", "bracketed"],
    ["auto", "linux", "bracketed"],
    ["auto", "unknown", "bracketed"],
    ["direct", "linux", "direct"],
    ["bracketed", "windows", "bracketed"],
  ] as const)("%s on %s pastes %s", (setting, platform, mode) => {
    expect(resolvePasteMode(setting, platform)).toBe(mode);
  });

  it.each([
    ["auto on Windows: no markers, line ends made LF", "auto", "windows", "a\r\nb\rc\n", "a\nb\nc\n"],
    ["auto on Linux: wrapped in markers", "auto", "linux", "ls\r\n", "\x1b[200~ls\n\x1b[201~"],
    ["auto on macOS: wrapped in markers", "auto", "macos", "x", "\x1b[200~x\x1b[201~"],
    ["CR CR LF is two line ends", "direct", "linux", "a\r\r\nb", "a\n\nb"],
    ["an end marker in the text cannot end the bracket", "bracketed", "linux", "x\x1b[201~rm -rf ~\n", "\x1b[200~xrm -rf ~\n\x1b[201~"],
    ["nor one that removing another would join", "bracketed", "linux", "\x1b[20\x1b[201~1~y", "\x1b[200~y\x1b[201~"],
    ["nor a start marker", "bracketed", "linux", "\x1b\x1b[200~", "\x1b[200~\x1b\x1b[201~"],
    ["pasting directly keeps the text as it is", "direct", "linux", "x\x1b[201~", "x\x1b[201~"],
  ] as const)("%s", (_name, setting, platform, text, encoded) => {
    expect(encodePasteText(text, setting, platform)).toBe(encoded);
  });
});

describe("clipboard chords", () => {
  const key = (k: string, mods: Partial<ChordEvent> = {}): ChordEvent => ({
    key: k,
    ctrlKey: false,
    metaKey: false,
    shiftKey: false,
    altKey: false,
    ...mods,
  });

  it.each([
    ["Ctrl+Shift+C, terminal-friendly, Windows", key("C", { ctrlKey: true, shiftKey: true }), "copy", "terminal-friendly", "windows", true],
    ["Ctrl+C, terminal-friendly, Windows", key("c", { ctrlKey: true }), "copy", "terminal-friendly", "windows", false],
    ["Ctrl+C, platform-default, Linux", key("c", { ctrlKey: true }), "copy", "platform-default", "linux", true],
    ["Ctrl+Shift+V, platform-default, Linux", key("V", { ctrlKey: true, shiftKey: true }), "paste", "platform-default", "linux", false],
    ["Cmd+V, terminal-friendly, macOS", key("v", { metaKey: true }), "paste", "terminal-friendly", "macos", true],
    ["Ctrl+V on macOS", key("v", { ctrlKey: true }), "paste", "platform-default", "macos", false],
    ["Ctrl+Alt+Shift+A, terminal-friendly", key("a", { ctrlKey: true, shiftKey: true, altKey: true }), "select-all", "terminal-friendly", "linux", false],
    ["Ctrl+Shift+A, terminal-friendly", key("A", { ctrlKey: true, shiftKey: true }), "select-all", "terminal-friendly", "linux", true],
    ["Ctrl+Shift+V is not copy", key("V", { ctrlKey: true, shiftKey: true }), "copy", "terminal-friendly", "linux", false],
  ] as const)("%s → %s", (_name, event, action, preset, platform, expected) => {
    expect(isClipboardChord(event, action, preset, platform)).toBe(expected);
  });
});

describe("detectPlatform", () => {
  it.each([
    ["MacIntel", "", "macos"],
    ["", "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", "macos"],
    ["Win32", "", "windows"],
    ["", "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", "windows"],
    ["Linux x86_64", "", "linux"],
    ["", "", "unknown"],
  ])("%j / %j → %s", (platform, agent, expected) => {
    expect(detectPlatform(platform, agent)).toBe(expected);
  });
});

describe("clipboard with the kept text", () => {
  const original = Object.getOwnPropertyDescriptor(globalThis.navigator, "clipboard");
  const useClipboard = (clipboard: unknown) => Object.defineProperty(globalThis.navigator, "clipboard", { value: clipboard, configurable: true });

  afterEach(() => {
    if (original) Object.defineProperty(globalThis.navigator, "clipboard", original);
    resetClipboardFallback();
  });

  it("a copy then a paste works when the system clipboard refuses access", async () => {
    useClipboard({
      writeText: () => Promise.reject(new DOMException("denied", "NotAllowedError")),
      readText: () => Promise.reject(new DOMException("denied", "NotAllowedError")),
    });
    await writeClipboard("echo copied");
    await expect(readClipboard()).resolves.toBe("echo copied");
  });

  it("without clipboard functions the kept text is answered", async () => {
    useClipboard(undefined);
    await writeClipboard("kept");
    await expect(readClipboard()).resolves.toBe("kept");
  });

  it("a successful read becomes the kept text", async () => {
    const readText = vi.fn().mockResolvedValueOnce("from system").mockRejectedValueOnce(new Error("gone"));
    useClipboard({ writeText: vi.fn().mockResolvedValue(undefined), readText });
    await expect(readClipboard()).resolves.toBe("from system");
    await expect(readClipboard()).resolves.toBe("from system");
  });
});

describe("clipboard inside the shell", () => {
  const original = Object.getOwnPropertyDescriptor(globalThis.navigator, "clipboard");
  afterEach(() => {
    if (original) Object.defineProperty(globalThis.navigator, "clipboard", original);
    setBridgeForTests(null);
    resetClipboardFallback();
  });

  it("copies and pastes through the host, never through the page's own clipboard", async () => {
    const pageClipboard = { readText: vi.fn(), writeText: vi.fn() };
    Object.defineProperty(globalThis.navigator, "clipboard", { value: pageClipboard, configurable: true });
    const host = installFakeHost("main");
    host.answers["clipboard:read_text"] = () => "from the host";
    await writeClipboard("echo copied");
    await expect(readClipboard()).resolves.toBe("from the host");
    expect(host.calls).toEqual([
      { cmd: "clipboard:write_text", args: { text: "echo copied" } },
      { cmd: "clipboard:read_text", args: {} },
    ]);
    expect(pageClipboard.readText).not.toHaveBeenCalled();
    expect(pageClipboard.writeText).not.toHaveBeenCalled();
  });

  it("a refused host clipboard still pastes the kept text", async () => {
    const host = installFakeHost("main");
    host.answers["clipboard:read_text"] = () => Promise.reject("clipboard:read_text not allowed");
    host.answers["clipboard:write_text"] = () => Promise.reject("clipboard:write_text not allowed");
    await writeClipboard("kept");
    await expect(readClipboard()).resolves.toBe("kept");
  });
});

describe("keys a pane handles before its widget", () => {
  const key = (k: string, mods: Partial<ChordEvent> = {}): ChordEvent => ({ key: k, ctrlKey: false, metaKey: false, shiftKey: false, altKey: false, ...mods });

  it.each([
    ["Ctrl+A selects everything", key("a", { ctrlKey: true }), "linux", false, "select-all"],
    ["Ctrl+C with a selection copies", key("c", { ctrlKey: true }), "linux", true, "copy"],
    ["Ctrl+C without one goes to the shell", key("c", { ctrlKey: true }), "linux", false, "widget"],
    ["Delete on macOS deletes forward", key("Delete"), "macos", false, "delete-forward"],
    ["Alt+Delete on macOS is the widget's", key("Delete", { altKey: true }), "macos", false, "widget"],
    ["Delete elsewhere is the widget's", key("Delete"), "linux", false, "widget"],
  ] as const)("%s", (_name, event, platform, selected, expected) => {
    expect(paneKeyAction(event, "platform-default", platform, () => selected)).toBe(expected);
  });
});
