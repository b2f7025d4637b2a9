// The real widget, with each created terminal kept where the benchmark page can reach it.
import type { Terminal } from "@xterm/xterm";
import * as real from "../../ui/src/features/terminal/terminalWidget";

export const TERMINAL_SCROLLBACK = real.TERMINAL_SCROLLBACK;
export const terminalTheme = real.terminalTheme;
export const terminalOptions = real.terminalOptions;
export const loadWebglRenderer = real.loadWebglRenderer;
export const syncViewportOncePerFrame = real.syncViewportOncePerFrame;

export const createdTerminals: Terminal[] = [];

export function createTerminalWidget(...args: Parameters<typeof real.createTerminalWidget>): real.TerminalWidget {
  const widget = real.createTerminalWidget(...args);
  createdTerminals.push(widget.terminal);
  return widget;
}
