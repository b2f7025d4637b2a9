// The terminal widget of a pane: xterm.js with its addons, built from the configuration.
import { FitAddon } from "@xterm/addon-fit";
import { SearchAddon } from "@xterm/addon-search";
import { SerializeAddon } from "./serializeAddon";
import { Unicode11Addon } from "@xterm/addon-unicode11";
import { WebglAddon } from "@xterm/addon-webgl";
import { WebLinksAddon } from "@xterm/addon-web-links";
import { Terminal, type ITerminalInitOnlyOptions, type ITerminalOptions, type ITheme } from "@xterm/xterm";
import { createDefaultConfig, type AnsiColors, type AppConfig } from "../../config/schema";
import { isInertColor } from "../../config/cssValues";
import type { Platform } from "./platform";

/** Lines kept above the screen. */
export const TERMINAL_SCROLLBACK = 10_000;
// The width table the Unicode 11 addon registers under this name.
const UNICODE_WIDTH_VERSION = "11";
// Links in terminal output are written by programs: only web addresses are opened.
const OPENABLE_LINK_PROTOCOLS = new Set(["http:", "https:"]);

export function isOpenableTerminalLink(uri: string): boolean {
  try {
    return OPENABLE_LINK_PROTOCOLS.has(new URL(uri).protocol);
  } catch {
    return false;
  }
}

export interface TerminalWidget {
  terminal: Terminal;
  fit: FitAddon;
  search: SearchAddon;
  serializer: SerializeAddon;
}

/**
 * The colours; the background stays transparent so the workspace's own background shows. Only
 * the known keys, each a plain colour or else its default: the widget writes them into its styles,
 * and a stored or imported record may hold anything (extra keys the widget would read too).
 */
export function terminalTheme(config: AppConfig): ITheme {
  const t = config.theme.terminal;
  const d = createDefaultConfig().theme.terminal;
  const color = (value: unknown, fallback: string) => (isInertColor(value) ? value : fallback);
  const ansi = Object.fromEntries((Object.keys(d.ansiColors) as Array<keyof AnsiColors>).map((key) => [key, color(t.ansiColors?.[key], d.ansiColors[key])]));
  return {
    background: "rgba(0, 0, 0, 0)",
    foreground: color(t.foreground, d.foreground),
    cursor: color(t.cursor, d.cursor),
    cursorAccent: color(t.cursorAccent, d.cursorAccent),
    selectionBackground: color(t.selectionBackground, d.selectionBackground),
    ...ansi,
  };
}

/** `openLink` receives the plain addresses the user clicks and the links programs write (OSC 8). */
export function terminalOptions(config: AppConfig, platform: Platform, openLink: (uri: string) => void): ITerminalOptions & ITerminalInitOnlyOptions {
  const t = config.theme.terminal;
  const mac = platform === "macos";
  const options: ITerminalOptions & ITerminalInitOnlyOptions = {
    fontFamily: t.fontFamily,
    fontSize: t.fontSize,
    fontWeight: t.fontWeight as ITerminalOptions["fontWeight"],
    fontWeightBold: t.fontWeightBold as ITerminalOptions["fontWeightBold"],
    theme: terminalTheme(config),
    cursorBlink: t.cursorBlink,
    drawBoldTextInBrightColors: t.drawBoldTextInBrightColors,
    ignoreBracketedPasteMode: config.keyboard.ignoreBracketedPasteMode,
    scrollback: TERMINAL_SCROLLBACK,
    allowProposedApi: true,
    allowTransparency: true,
    macOptionIsMeta: mac,
    macOptionClickForcesSelection: mac,
    cols: config.window.defaultCols,
    rows: config.window.defaultRows,
    linkHandler: { activate: (_event, uri) => openLink(uri), allowNonHttpProtocols: false },
  };
  // The pseudo-console's line-wrapping rules hold only for Windows sessions; a POSIX pty reflows.
  if (platform === "windows") options.windowsPty = { backend: "conpty" };
  return options;
}

export function createTerminalWidget(config: AppConfig, platform: Platform, openLink: (uri: string) => void): TerminalWidget {
  const open = (uri: string) => {
    if (isOpenableTerminalLink(uri)) openLink(uri);
  };
  const terminal = new Terminal(terminalOptions(config, platform, open));
  const fit = new FitAddon();
  const search = new SearchAddon();
  const serializer = new SerializeAddon();
  terminal.loadAddon(fit);
  terminal.loadAddon(search);
  terminal.loadAddon(serializer);
  terminal.loadAddon(new WebLinksAddon((_event, uri) => open(uri)));
  // The widget's own widths count emoji as one cell; the shell (and the C library's wcwidth)
  // count them as two, so Unicode 11's widths keep cursor and text where the shell puts them.
  terminal.loadAddon(new Unicode11Addon());
  terminal.unicode.activeVersion = UNICODE_WIDTH_VERSION;
  return { terminal, fit, search, serializer };
}

// The widget's viewport brings its scrollable element up to date on every line feed that scrolls
// (xterm.js 6), so a flood spent a third of its script time, and made most of its garbage, moving a
// scrollbar no frame showed in between. What it is called with nothing to go on (the buffer
// scrolled) is done once per frame instead; calls that carry a position go through at once.
interface ViewportInternals {
  _sync(ydisp?: number): void;
}

/**
 * Makes the opened widget's viewport follow the buffer's scrolling once per frame. Answers false,
 * changing nothing, when the widget's internals are not the ones this knows.
 */
export function syncViewportOncePerFrame(terminal: Terminal, nextFrame: (fn: () => void) => void = requestAnimationFrame): boolean {
  const viewport = (terminal as unknown as { _core?: { _viewport?: Partial<ViewportInternals> } })._core?._viewport;
  if (!viewport || typeof viewport._sync !== "function") return false;
  const sync = viewport._sync.bind(viewport);
  let queued = false;
  viewport._sync = function (this: unknown, ...args: [number?]) {
    if (args.length > 0) {
      sync(...args);
      return;
    }
    if (queued) return;
    queued = true;
    nextFrame(() => {
      queued = false;
      if (terminal.element?.isConnected) sync();
    });
  };
  return true;
}

/** Loads the WebGL renderer; throws when the page has no usable WebGL. */
export function loadWebglRenderer(terminal: Terminal, onContextLoss: () => void): WebglAddon {
  const addon = new WebglAddon();
  addon.onContextLoss(onContextLoss);
  terminal.loadAddon(addon);
  return addon;
}
