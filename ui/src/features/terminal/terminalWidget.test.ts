import { describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { createTerminalWidget, terminalTheme } from "./terminalWidget";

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
