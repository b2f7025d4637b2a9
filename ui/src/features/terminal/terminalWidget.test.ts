import { describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { createTerminalWidget, syncViewportOncePerFrame, terminalTheme } from "./terminalWidget";
import type { Terminal } from "@xterm/xterm";

describe("links written by programs (OSC 8)", () => {
  it.each([
    ["https://example.org/docs", true],
    ["http://127.0.0.1:8080/", true],
    ["file:///etc/passwd", false],
    ["javascript:alert(1)", false],
    ["mailto:someone@example.org", false],
    ["not a link", false],
  ])("%s opens through the link opener: %s", (uri, opened) => {
    const openLink = vi.fn();
    const { terminal } = createTerminalWidget(createDefaultConfig(), "linux", openLink);
    terminal.options.linkHandler!.activate(new MouseEvent("click"), uri, { start: { x: 1, y: 1 }, end: { x: 2, y: 1 } });
    expect(openLink.mock.calls).toEqual(opened ? [[uri]] : []);
    terminal.dispose();
  });
});

describe("the widget's colours", () => {
  it("takes the known keys only, each a plain colour or its default", () => {
    const config = createDefaultConfig();
    const terminal = config.theme.terminal as unknown as Record<string, unknown>;
    terminal.foreground = "url(x)";
    terminal.cursor = "#123456";
    terminal.ansiColors = { red: "expression(1)", blue: "#010203", "": ["url("], extendedAnsi: ["url(x)"] };
    const theme = terminalTheme(config) as Record<string, unknown>;
    const d = createDefaultConfig().theme.terminal;
    expect(theme.foreground).toBe(d.foreground);
    expect(theme.cursor).toBe("#123456");
    expect([theme.red, theme.blue, theme.green]).toEqual([d.ansiColors.red, "#010203", d.ansiColors.green]);
    expect(Object.keys(theme).sort()).toEqual(
      ["background", "cursor", "cursorAccent", "foreground", "selectionBackground", ...Object.keys(d.ansiColors)].sort(),
    );
  });
});

describe("the viewport follows the buffer's scrolling once per frame", () => {
  // A widget of the shape the function knows: its viewport's sync, and the element it is open in.
  function widget(connected = true) {
    const calls: (number | undefined)[][] = [];
    const viewport = { _sync: (...args: (number | undefined)[]) => calls.push(args) };
    const element = { isConnected: connected };
    const frames: (() => void)[] = [];
    const terminal = { _core: { _viewport: viewport }, element } as unknown as Terminal;
    const applied = syncViewportOncePerFrame(terminal, (fn) => frames.push(fn));
    const runFrames = () => frames.splice(0).forEach((fn) => fn());
    return { calls, viewport, element, frames, applied, runFrames };
  }

  it("joins the scroll events of a frame into one sync and lets positioned syncs through at once", () => {
    const w = widget();
    expect(w.applied).toBe(true);
    for (let i = 0; i < 1000; i++) w.viewport._sync();
    w.viewport._sync(42);
    expect(w.calls).toEqual([[42]]);
    expect(w.frames).toHaveLength(1);
    w.runFrames();
    expect(w.calls).toEqual([[42], []]);
    w.viewport._sync();
    w.runFrames();
    expect(w.calls).toEqual([[42], [], []]);
  });

  it("does nothing for a widget that has gone, or whose internals it does not know", () => {
    const gone = widget(true);
    gone.viewport._sync();
    gone.element.isConnected = false;
    gone.runFrames();
    expect(gone.calls).toEqual([]);
    const unknown = { _core: {} } as unknown as Terminal;
    expect(syncViewportOncePerFrame(unknown, () => {})).toBe(false);
  });

  it("knows the installed widget's viewport", () => {
    const { terminal } = createTerminalWidget(createDefaultConfig(), "linux", () => {});
    const host = document.createElement("div");
    document.body.append(host);
    terminal.open(host);
    expect(syncViewportOncePerFrame(terminal, () => {})).toBe(true);
    terminal.dispose();
    host.remove();
  });
});
