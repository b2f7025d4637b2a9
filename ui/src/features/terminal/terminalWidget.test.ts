import { describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { createTerminalWidget } from "./terminalWidget";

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
