// Everything a terminal pane does besides drawing its markup: the widget, its renderer, fitting,
// the session's output and input, pastes, snapshots and the actions it offers the rest of the
// interface. One controller per mounted pane.
import type { WebglAddon } from "@xterm/addon-webgl";
import type { AppConfig } from "../../config/schema";
import { listen } from "../../host/bridge";
import { ackPtyOutput, openExternalLink, resizePty, spawnPty, spawnPtyWithShell, writeToPty } from "../../host/commands";
import { errorMessageOf } from "../../lib/errors";
import { logDebug, logError, logWarn } from "../../lib/logger";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { PLAIN_TEXT_TAIL_LIMIT, useTerminalTextStore } from "../../stores/terminalTextStore";
import { writeClipboard } from "./clipboard";
import { restCursorBlink, type CursorBlinkRest } from "./cursorBlinkRest";
import { subscribeTerminalLayoutSync } from "./layoutSync";
import { loadFont } from "../themes/fontLoading";
import { dropDetachedOutput, keepWhileDetached, OutputPipe, takeDetachedOutput, type HeldOutput, type ScreenSize } from "./outputPipe";
import { isClipboardChord } from "./paste";
import { PASTE_SLICE_PAUSE_MS, planPaste, planSlowPaste, SLOW_PASTE_PAUSE_MS } from "./pasteSlices";
import { detectPlatform, type Platform } from "./platform";
import { isPtySpawned, markPtySpawned, onPtyForgotten } from "../../stores/spawnedPtys";
import { terminalRegistry, type TerminalActions } from "../../stores/terminalRegistry";
import { createTerminalWidget, loadWebglRenderer, terminalTheme, type TerminalWidget } from "./terminalWidget";

const SCOPE = "terminal";
export const ROW_BANDING_SYNC_EVENT = "marrowlark:row-banding-sync";

/** Snapshot debounce: several panes of a split layout react to one change, so they wait longer. */
export const SNAPSHOT_DELAY_MS = 350;
export const SPLIT_SNAPSHOT_DELAY_MS = 800;
/** Size-observer debounce, for the same reason. */
export const RESIZE_DELAY_MS = 50;
export const SPLIT_RESIZE_DELAY_MS = 120;
/** The last fit attempt with one tab in the workspace, after late layout changes have settled. */
export const LATE_FIT_DELAY_MS = 120;
/** The row banding is drawn again this long after a font change, once the new metrics hold. */
export const ROW_BANDING_LATE_MS = 180;
/** The first chunks and then every n-th chunk go to the debug log. */
const LOGGED_FIRST_CHUNKS = 20;
const LOGGED_CHUNK_INTERVAL = 50;

export const PROCESS_EXITED_LINE = "\r\n\x1b[31m[Process exited]\x1b[0m";
export function spawnFailedLine(message: string): string {
  return `\r\n\x1b[31m[Failed to spawn process: ${message}]\x1b[0m`;
}

export const ptyOutputEvent = (ptyId: number) => `pty-output-${ptyId}`;
export const ptyExitEvent = (ptyId: number) => `pty-exit-${ptyId}`;

// Spawns still waiting for the host's answer, so that a pane mounted again meanwhile (a
// rearranged workspace, React's second mount in development) waits for it instead of starting a
// second shell under the same id, which would replace the first.
const pendingSpawns = new Map<number, Promise<boolean>>();
// Sessions whose output has ended: nothing more to keep moving.
const exitedPtys = new Set<number>();
// A closed session's kept output goes with it.
onPtyForgotten(dropDetachedOutput);
// How many mounted panes listen to each session right now.
const attachedPanes = new Map<number, number>();

function countAttached(ptyId: number, change: number): number {
  const count = (attachedPanes.get(ptyId) ?? 0) + change;
  if (count > 0) attachedPanes.set(ptyId, count);
  else attachedPanes.delete(ptyId);
  return count;
}

/**
 * A started session that no pane listens to keeps its output moving, into the text store, until a
 * pane returns. `unparsed` is what the leaving pane received but had not drawn.
 */
function keepDetachedSessionMoving(ptyId: number, tabId: string, unparsed: string, size: ScreenSize | null): void {
  if (!isPtySpawned(ptyId) || attachedPanes.has(ptyId)) return;
  keepWhileDetached(
    ptyId,
    {
      listen: exitedPtys.has(ptyId) ? () => () => {} : detachedOutputListener(ptyId),
      store: (chunk) => useTerminalTextStore.getState().appendOutput(tabId, chunk),
      ack: (units) => acknowledge(ptyId, units),
    },
    { unparsed, exitLine: PROCESS_EXITED_LINE + "\r\n", limit: PLAIN_TEXT_TAIL_LIMIT, size },
  );
}

export interface PaneContext {
  tabId: string;
  isVisible(): boolean;
  isFocused(): boolean;
}

export interface PaneElements {
  pane: HTMLElement;
  host: HTMLElement;
  postprocessCanvas: HTMLCanvasElement | null;
}

const config = (): AppConfig => useConfigStore.getState().config;
const gpuSwitch = (): boolean => config().features.gpuAcceleration !== false;
const splitShown = (): boolean => useTabStore.getState().workspaceLayout !== null;
const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

function detachedOutputListener(ptyId: number) {
  return (onChunk: (chunk: string) => void, onExit: () => void) => {
    const stopOutput = listen<string>(ptyOutputEvent(ptyId), (event) => onChunk(typeof event.payload === "string" ? event.payload : ""));
    const stopExit = listen(ptyExitEvent(ptyId), () => {
      exitedPtys.add(ptyId);
      onExit();
    });
    return () => {
      stopOutput();
      stopExit();
    };
  };
}

function acknowledge(ptyId: number, units: number): void {
  ackPtyOutput(ptyId, units).catch((error: unknown) => logWarn(SCOPE, "Failed to acknowledge PTY output", errorMessageOf(error, "unknown error")));
}

function fontSignature(c: AppConfig): string {
  const t = c.theme.terminal;
  return JSON.stringify([t.fontFamily, t.fontSize, t.fontWeight, t.fontWeightBold]);
}

function lookSignature(c: AppConfig): string {
  const t = c.theme.terminal;
  return JSON.stringify([terminalTheme(c), t.cursorBlink, t.drawBoldTextInBrightColors, c.keyboard.ignoreBracketedPasteMode, fontSignature(c), gpuSwitch()]);
}


export class TerminalPaneController {
  readonly widget: TerminalWidget;
  private readonly platform: Platform = detectPlatform();
  private readonly tabId: string;
  private disposed = false;
  private webgl: WebglAddon | null = null;
  private ptyId = -1;
  private spawned = false;
  // While a restored picture is being drawn at its old size, no fit may change that size.
  private restoring = false;
  private session = 0; // advanced whenever the session wiring ends
  private pipe: OutputPipe | null = null;
  private chunkCount = 0;
  private slowPasteGeneration = 0;
  private lastLook: string;
  private lastSize = { width: 0, height: 0 };
  private readonly timers = new Set<ReturnType<typeof setTimeout>>();
  private blink: CursorBlinkRest | null = null;
  private readonly frames = new Set<number>();
  private fitFrames: number[] = [];
  private fitTimer: ReturnType<typeof setTimeout> | null = null;
  private snapshotTimer: ReturnType<typeof setTimeout> | null = null;
  private resizeTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly cleanups: (() => void)[] = [];

  constructor(
    private readonly elements: PaneElements,
    private readonly context: PaneContext,
  ) {
    this.tabId = context.tabId;
    const current = config();
    this.lastLook = lookSignature(current);
    this.widget = createTerminalWidget(current, this.platform, (uri) => {
      openExternalLink(uri).catch((error: unknown) => logWarn(SCOPE, "Failed to open terminal link", { uri, error: errorMessageOf(error, "unknown error") }));
    });
  }

  /**
   * Opens the widget in its element and sets up its renderer, fonts and watches. Called right
   * after the session is attached: the spawn request is then on its way to the host while the
   * widget is being built, which takes a good part of a start on its own.
   */
  open(): void {
    const { elements, context } = this;
    const current = config();
    const { terminal } = this.widget;
    terminal.open(elements.host);
    this.scheduleFit("initial open", false);
    this.applyFonts("initial open");

    const requested = gpuSwitch();
    terminalRegistry.setRuntime(this.tabId, { renderer: "canvas", webglRequested: requested, webLinks: true });
    if (requested && context.isVisible()) this.enableWebgl("initialization");
    terminalRegistry.register(this.tabId, this.actions());

    this.observeSize();
    const blink = restCursorBlink(terminal, current.theme.terminal.cursorBlink);
    this.blink = blink;
    const onData = terminal.onData((data) => {
      blink.wake();
      this.sendInput(data);
    });
    const onResize = terminal.onResize(({ cols, rows }) => this.resizeHost(cols, rows));
    const onWriteParsed = terminal.onWriteParsed(() => blink.wake());
    const onTextFocus = () => blink.wake();
    terminal.textarea?.addEventListener("focus", onTextFocus);
    this.cleanups.push(
      () => onData.dispose(),
      () => onResize.dispose(),
      () => onWriteParsed.dispose(),
      () => terminal.textarea?.removeEventListener("focus", onTextFocus),
      () => blink.dispose(),
    );
    terminal.attachCustomKeyEventHandler((event) => this.handleKey(event));

    const onPaste = (event: ClipboardEvent) => {
      const text = event.clipboardData?.getData("text/plain") ?? "";
      if (text === "") return;
      event.preventDefault();
      event.stopPropagation();
      void this.paste(text);
    };
    elements.host.addEventListener("paste", onPaste, true);
    this.cleanups.push(() => elements.host.removeEventListener("paste", onPaste, true));

    this.cleanups.push(
      subscribeTerminalLayoutSync((reason) => {
        if (!this.context.isVisible()) return;
        terminalRegistry.recordLayoutSync(this.tabId);
        this.scheduleFit("layout sync:" + reason, false);
      }),
    );
    const onVisibility = () => {
      if (document.visibilityState === "hidden") {
        if (gpuSwitch()) this.fallBack("window hidden", true);
      } else this.wake();
    };
    const onFocus = () => this.wake();
    document.addEventListener("visibilitychange", onVisibility);
    window.addEventListener("focus", onFocus);
    this.cleanups.push(
      () => document.removeEventListener("visibilitychange", onVisibility),
      () => window.removeEventListener("focus", onFocus),
    );
  }

  // ---- session ------------------------------------------------------------------------------

  /** Listens to the session, then restores or spawns it; answers the function that detaches. */
  attachSession(ptyId: number): () => void {
    if (this.disposed) return () => {};
    const session = ++this.session;
    const { terminal } = this.widget;
    this.ptyId = ptyId;
    this.spawned = isPtySpawned(ptyId);
    const held = takeDetachedOutput(ptyId);
    countAttached(ptyId, 1);

    const pipe = new OutputPipe({
      write: (data, done) => terminal.write(data, done),
      batch: (data) => {
        useTerminalTextStore.getState().appendOutput(this.tabId, data);
        this.scheduleSnapshot();
      },
      ack: (units) => acknowledge(ptyId, units),
      nextFrame: (fn) => {
        const id = requestAnimationFrame(fn);
        return () => cancelAnimationFrame(id);
      },
    });
    this.pipe = pipe;

    const stopOutput = listen<string>(ptyOutputEvent(ptyId), (event) => {
      const chunk = typeof event.payload === "string" ? event.payload : "";
      pipe.push(chunk);
      terminalRegistry.recordOutput(this.tabId, chunk.length);
      this.chunkCount += 1;
      if (this.chunkCount <= LOGGED_FIRST_CHUNKS || this.chunkCount % LOGGED_CHUNK_INTERVAL === 0) {
        logDebug(SCOPE, "Received PTY output chunk", { tabId: this.tabId, ptyId, chunk: this.chunkCount, length: chunk.length });
      }
    });
    const stopExit = listen(ptyExitEvent(ptyId), () => {
      exitedPtys.add(ptyId);
      logWarn(SCOPE, "PTY exited", { tabId: this.tabId, ptyId });
      this.writeLine(PROCESS_EXITED_LINE);
    });

    const live = () => !this.disposed && this.session === session;
    const pending = pendingSpawns.get(ptyId);
    if (this.spawned) this.restoreSnapshot(held);
    else if (pending) {
      void pending.then((ok) => {
        if (!ok || !live()) return;
        this.spawned = true;
        this.resizeHost(terminal.cols, terminal.rows);
      });
    } else this.spawn(ptyId, live);

    return () => {
      stopOutput();
      stopExit();
      // The snapshot holds what the widget has drawn; what it has not drawn yet goes on with the
      // session, so the next pane gets snapshot and the rest exactly once.
      if (!this.disposed) this.takeSnapshot();
      const unparsed = pipe.close();
      if (this.pipe === pipe) this.pipe = null;
      this.session += 1;
      countAttached(ptyId, -1);
      const size = this.disposed ? null : { cols: terminal.cols, rows: terminal.rows };
      keepDetachedSessionMoving(ptyId, this.tabId, unparsed, size);
    };
  }

  /** The widget of a session that lived on without a pane: its snapshot and what came since. */
  private restoreSnapshot(held: HeldOutput | null): void {
    const { terminal } = this.widget;
    const saved = useTerminalTextStore.getState().sessions[this.tabId];
    const snapshot = saved?.serializedSnapshot ?? "";
    const since = held?.text ?? "";
    // Without a snapshot, or with more output since than is kept, the raw tail (which holds all
    // of it, bounded) is the best picture there is.
    const text = snapshot !== "" && (held === null || held.complete) ? snapshot + since : (saved?.plainTextTail ?? since);
    if (text === "") {
      this.scheduleFit("snapshot restore", false);
      return;
    }
    terminal.reset();
    // Drawn at the size it was written for, then fitted: the widget reflows wrapped lines itself.
    if (held?.size) {
      terminal.resize(held.size.cols, held.size.rows);
      this.restoring = true;
    }
    terminal.write(text, () => {
      this.restoring = false;
      if (!this.disposed) this.scheduleFit("snapshot restore", false);
    });
  }

  private spawn(ptyId: number, live: () => boolean): void {
    const { terminal } = this.widget;
    const cols = terminal.cols;
    const rows = terminal.rows;
    const tab = useTabStore.getState().tabs.find((t) => t.id === this.tabId);
    const shell = tab?.shell && tab.shell !== "default" ? tab.shell : null;
    const cwd = tab?.cwd ?? null;
    const call = shell !== null || cwd !== null ? spawnPtyWithShell(ptyId, cols, rows, shell, cwd) : spawnPty(ptyId, cols, rows);
    const outcome = call.then(
      () => {
        markPtySpawned(ptyId);
        if (!live()) {
          keepDetachedSessionMoving(ptyId, this.tabId, "", null);
          return true;
        }
        this.spawned = true;
        // The widget may have been fitted while the spawn was on its way; the shell gets that size.
        if (terminal.cols !== cols || terminal.rows !== rows) this.resizeHost(terminal.cols, terminal.rows);
        return true;
      },
      (error: unknown) => {
        const message = errorMessageOf(error, "unknown error");
        logError(SCOPE, "Failed to spawn PTY", { tabId: this.tabId, ptyId, error: message });
        if (live()) this.writeLine(spawnFailedLine(message));
        return false;
      },
    );
    pendingSpawns.set(ptyId, outcome);
    void outcome.finally(() => {
      if (pendingSpawns.get(ptyId) === outcome) pendingSpawns.delete(ptyId);
    });
  }

  private resizeHost(cols: number, rows: number): void {
    if (!this.spawned) {
      logDebug(SCOPE, "Skipped PTY resize before spawn completed", { tabId: this.tabId, cols, rows });
      return;
    }
    resizePty(this.ptyId, cols, rows).catch((error: unknown) =>
      logError(SCOPE, "Failed to resize PTY", { tabId: this.tabId, error: errorMessageOf(error, "unknown error") }),
    );
  }

  /** Writes into the widget after the output received so far. */
  private writeText(text: string): void {
    this.pipe?.flush();
    this.widget.terminal.write(text);
  }

  private writeLine(text: string): void {
    this.pipe?.flush();
    this.widget.terminal.writeln(text);
  }

  // ---- input and paste ----------------------------------------------------------------------

  private sendInput(data: string): void {
    writeToPty(this.ptyId, data).catch((error: unknown) =>
      logError(SCOPE, "Failed to write input to PTY", { tabId: this.tabId, error: errorMessageOf(error, "unknown error") }),
    );
    useTerminalTextStore.getState().appendInput(this.tabId, data);
    this.scheduleSnapshot();
  }

  private handleKey(event: KeyboardEvent): boolean {
    if (event.type !== "keydown") return true;
    const preset = config().keyboard.shortcutPreset;
    const { terminal } = this.widget;
    if (isClipboardChord(event, "select-all", preset, this.platform)) {
      event.preventDefault();
      terminal.selectAll();
      return false;
    }
    if (isClipboardChord(event, "copy", preset, this.platform) && terminal.hasSelection()) {
      event.preventDefault();
      void writeClipboard(terminal.getSelection());
      return false;
    }
    if (this.platform === "macos" && event.key === "Delete" && !event.ctrlKey && !event.metaKey && !event.altKey) {
      event.preventDefault();
      this.sendInput("\x1b[3~");
      return false;
    }
    return true;
  }

  async paste(text: string): Promise<void> {
    const plan = planPaste(text, config().keyboard.pasteMode, this.platform);
    if (plan.slices.length === 0) return;
    if (plan.slices.length === 1) {
      this.sendInput(plan.encoded);
      this.refreshNextFrame();
      return;
    }
    const ptyId = this.ptyId;
    try {
      for (let i = 0; i < plan.slices.length; i += 1) {
        if (i > 0) await sleep(PASTE_SLICE_PAUSE_MS);
        await writeToPty(ptyId, plan.slices[i]);
      }
    } catch (error) {
      logError(SCOPE, "Failed to write pasted input to PTY", { tabId: this.tabId, error: errorMessageOf(error, "unknown error") });
      return;
    }
    useTerminalTextStore.getState().appendInput(this.tabId, plan.encoded);
    this.scheduleSnapshot();
    this.refreshNextFrame();
  }

  async slowPaste(text: string): Promise<void> {
    const plan = planSlowPaste(text);
    this.slowPasteGeneration += 1;
    const generation = this.slowPasteGeneration;
    const ptyId = this.ptyId;
    try {
      for (let i = 0; i < plan.slices.length; i += 1) {
        if (i > 0) await sleep(SLOW_PASTE_PAUSE_MS);
        if (generation !== this.slowPasteGeneration) return;
        await writeToPty(ptyId, plan.slices[i]);
      }
    } catch (error) {
      logError(SCOPE, "Failed to paste text slowly to PTY", { tabId: this.tabId, error: errorMessageOf(error, "unknown error") });
      return;
    }
    if (this.disposed) return;
    useTerminalTextStore.getState().appendInput(this.tabId, plan.encoded);
    this.scheduleSnapshot();
    this.refreshNextFrame();
  }

  hasSelection(): boolean {
    return this.widget.terminal.hasSelection();
  }

  /** The selected text; whoever copies it writes the clipboard. */
  copySelection(): string {
    return this.widget.terminal.getSelection();
  }

  // ---- fitting --------------------------------------------------------------------------------

  private frame(fn: () => void): number {
    const id = requestAnimationFrame(() => {
      this.frames.delete(id);
      if (!this.disposed) fn();
    });
    this.frames.add(id);
    return id;
  }

  private timer(fn: () => void, ms: number): ReturnType<typeof setTimeout> {
    const id = setTimeout(() => {
      this.timers.delete(id);
      if (!this.disposed) fn();
    }, ms);
    this.timers.add(id);
    return id;
  }

  private clearTimer(id: ReturnType<typeof setTimeout> | null): void {
    if (id === null) return;
    clearTimeout(id);
    this.timers.delete(id);
  }

  private hasSize(): boolean {
    const host = this.elements.host;
    return host.isConnected && host.clientWidth > 0 && host.clientHeight > 0;
  }

  private fitAttempt(focusAfter: boolean): void {
    if (this.disposed || this.restoring || !this.hasSize()) return;
    const { terminal, fit } = this.widget;
    const start = performance.now();
    try {
      fit.fit();
      terminal.refresh(0, terminal.rows - 1);
    } catch (error) {
      logWarn(SCOPE, "Skipped terminal fit after xterm error", { tabId: this.tabId, error: errorMessageOf(error, "unknown error") });
      return;
    }
    terminalRegistry.recordFit(this.tabId, performance.now() - start);
    if (focusAfter) terminal.focus();
  }

  private cancelFits(): void {
    for (const id of this.fitFrames) {
      cancelAnimationFrame(id);
      this.frames.delete(id);
    }
    this.fitFrames = [];
    this.clearTimer(this.fitTimer);
    this.fitTimer = null;
  }

  scheduleFit(reason: string, focusAfter: boolean): void {
    this.cancelFits();
    const split = splitShown();
    const waitForLayout = split && (reason.startsWith("resize observer") || reason.startsWith("layout sync:") || reason.includes("visible render"));
    if (!waitForLayout) this.fitAttempt(focusAfter);
    if (split) {
      this.fitFrames.push(this.frame(() => this.fitAttempt(focusAfter)));
    } else {
      this.fitFrames.push(this.frame(() => this.fitFrames.push(this.frame(() => this.fitAttempt(focusAfter)))));
      this.fitTimer = this.timer(() => this.fitAttempt(focusAfter), LATE_FIT_DELAY_MS);
    }
  }

  private observeSize(): void {
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (!box || box.width <= 0 || box.height <= 0) return;
      if (box.width === this.lastSize.width && box.height === this.lastSize.height) return;
      this.lastSize = { width: box.width, height: box.height };
      this.clearTimer(this.resizeTimer);
      this.resizeTimer = this.timer(
        () => {
          if (this.hasSize()) this.scheduleFit("resize observer", false);
        },
        splitShown() ? SPLIT_RESIZE_DELAY_MS : RESIZE_DELAY_MS,
      );
    });
    observer.observe(this.elements.host);
    this.cleanups.push(() => observer.disconnect());
  }

  private refreshNextFrame(): void {
    this.frame(() => this.widget.terminal.refresh(0, this.widget.terminal.rows - 1));
  }

  /** The pane became visible, or its focus changed while visible. */
  shown(focused: boolean): void {
    this.scheduleFit(focused ? "visible focus" : "visible render", focused);
  }

  /** A mouse press on the pane. */
  activate(): void {
    this.frame(() => {
      const wasFocused = this.context.isFocused();
      if (!wasFocused) useTabStore.getState().focusTab(this.tabId);
      this.scheduleFit(wasFocused ? "pane reactivate" : "pane activate", true);
    });
  }

  /**
   * Only a pane that is shown draws with WebGL: the engine allows a page few contexts, and a
   * hidden pane's would only be lost and made again. The others draw with the DOM renderer.
   */
  visibilityChanged(visible: boolean): void {
    if (visible && gpuSwitch()) this.enableWebgl("visible render");
    else if (!visible && this.webgl) this.fallBack("hidden pane", gpuSwitch());
  }

  private wake(): void {
    if (gpuSwitch() && this.context.isVisible()) this.enableWebgl("window wake");
    this.scheduleFit("window wake", this.context.isFocused());
    this.refreshNextFrame();
  }

  // ---- fonts, look and renderer ---------------------------------------------------------------

  private applyFonts(reason: string): void {
    const t = config().theme.terminal;
    const options = this.widget.terminal.options;
    options.fontFamily = t.fontFamily;
    options.fontSize = t.fontSize;
    options.fontWeight = t.fontWeight as typeof options.fontWeight;
    options.fontWeightBold = t.fontWeightBold as typeof options.fontWeightBold;
    loadFont(t.fontFamily, t.fontWeight)
      .then(() => {
        // The cell size was measured before the font's files arrived: measure it again.
        if (this.disposed || options.fontFamily !== t.fontFamily) return;
        options.fontFamily = `${t.fontFamily}, monospace`;
        options.fontFamily = t.fontFamily;
      })
      .catch((error: unknown) => logWarn(SCOPE, "Font readiness check failed", { error: errorMessageOf(error, "unknown error") }))
      .finally(() => {
        if (!this.disposed) this.scheduleFit("font ready " + reason, false);
      });
    const bandingSync = () => window.dispatchEvent(new Event(ROW_BANDING_SYNC_EVENT));
    bandingSync();
    this.frame(bandingSync);
    this.timer(bandingSync, ROW_BANDING_LATE_MS);
  }

  /** A configuration change: the look, the fonts and the renderer follow it. */
  applyConfig(next: AppConfig): void {
    const look = lookSignature(next);
    if (look === this.lastLook) return;
    this.lastLook = look;
    const options = this.widget.terminal.options;
    options.theme = terminalTheme(next);
    this.blink?.setWanted(next.theme.terminal.cursorBlink);
    options.drawBoldTextInBrightColors = next.theme.terminal.drawBoldTextInBrightColors;
    options.ignoreBracketedPasteMode = next.keyboard.ignoreBracketedPasteMode;
    this.applyFonts("theme update");
    const requested = next.features.gpuAcceleration !== false;
    const wanted = requested && this.context.isVisible();
    if (wanted && !this.webgl) this.enableWebgl("theme update");
    else if (!wanted && this.webgl) this.fallBack("theme update", requested);
    else terminalRegistry.setRuntime(this.tabId, { renderer: this.webgl ? "webgl" : "canvas", webglRequested: requested });
  }

  private enableWebgl(reason: string): void {
    const requested = gpuSwitch();
    if (this.webgl) {
      terminalRegistry.setRuntime(this.tabId, { renderer: "webgl", webglRequested: requested });
      return;
    }
    try {
      this.webgl = loadWebglRenderer(this.widget.terminal, () => {
        logWarn(SCOPE, "WebGL context lost", { tabId: this.tabId, reason });
        this.fallBack(reason + " fallback", gpuSwitch());
      });
      terminalRegistry.setRuntime(this.tabId, { renderer: "webgl", webglRequested: requested });
    } catch (error) {
      logWarn(SCOPE, "Failed to enable WebGL", { tabId: this.tabId, reason, error: errorMessageOf(error, "unknown error") });
      this.webgl = null;
      this.fallBack(reason + " fallback", requested);
    }
  }

  private fallBack(_reason: string, requested: boolean): void {
    if (this.webgl) {
      try {
        this.webgl.dispose();
      } catch (error) {
        logWarn(SCOPE, "Failed to dispose WebGL addon cleanly", { tabId: this.tabId, error: errorMessageOf(error, "unknown error") });
      }
      this.webgl = null;
    }
    if (!this.disposed) terminalRegistry.setRuntime(this.tabId, { renderer: "canvas", webglRequested: requested });
  }

  // ---- snapshots and actions ------------------------------------------------------------------

  private scheduleSnapshot(): void {
    this.clearTimer(this.snapshotTimer);
    // Output that arrived but is still being parsed is no pause: the host is only waiting for the
    // page. The snapshot, a walk over the whole buffer, waits until the widget has caught up.
    this.snapshotTimer = this.timer(
      () => (this.pipe?.parsing() ? this.scheduleSnapshot() : this.takeSnapshot()),
      splitShown() ? SPLIT_SNAPSHOT_DELAY_MS : SNAPSHOT_DELAY_MS,
    );
  }

  private takeSnapshot(): void {
    this.clearTimer(this.snapshotTimer);
    this.snapshotTimer = null;
    const start = performance.now();
    let text: string;
    try {
      text = this.widget.serializer.serialize();
    } catch (error) {
      logWarn(SCOPE, "Failed to serialize terminal", { tabId: this.tabId, error: errorMessageOf(error, "unknown error") });
      return;
    }
    useTerminalTextStore.getState().setSerializedSnapshot(this.tabId, text);
    terminalRegistry.recordSnapshot(this.tabId, performance.now() - start, text.length);
  }

  capturePreviewDataUrl(): string | null {
    const post = this.elements.postprocessCanvas;
    if (post && !post.hidden && post.width > 0 && post.height > 0) return post.toDataURL("image/png");
    const screen = this.elements.host.querySelector(".xterm-screen");
    const canvases = screen ? Array.from(screen.querySelectorAll("canvas")) : [];
    if (!screen || canvases.length === 0) return null;
    const screenBox = screen.getBoundingClientRect();
    const first = canvases[0];
    const scale = first.getBoundingClientRect().width > 0 ? first.width / first.getBoundingClientRect().width : 1;
    const out = document.createElement("canvas");
    out.width = Math.round(screenBox.width * scale);
    out.height = Math.round(screenBox.height * scale);
    const context = out.getContext("2d");
    if (!context || out.width === 0 || out.height === 0) return null;
    context.imageSmoothingEnabled = false;
    for (const canvas of canvases) {
      const box = canvas.getBoundingClientRect();
      context.drawImage(canvas, (box.left - screenBox.left) * scale, (box.top - screenBox.top) * scale, box.width * scale, box.height * scale);
    }
    return out.toDataURL("image/png");
  }

  private actions(): TerminalActions {
    const { terminal, search, serializer } = this.widget;
    return {
      focus: () => terminal.focus(),
      write: (text) => this.writeText(text),
      pasteText: (text) => this.paste(text),
      capturePreviewDataUrl: () => this.capturePreviewDataUrl(),
      serialize: () => serializer.serialize(),
      findNext: (text) => search.findNext(text),
      findPrevious: (text) => search.findPrevious(text),
      clear: () => terminal.clear(),
      selectAll: () => terminal.selectAll(),
      copySelection: () => this.copySelection(),
      hasSelection: () => this.hasSelection(),
    };
  }

  dispose(): void {
    if (this.disposed) return;
    if (this.snapshotTimer !== null) this.takeSnapshot();
    this.disposed = true;
    this.slowPasteGeneration += 1;
    this.session += 1;
    for (const id of this.timers) clearTimeout(id);
    for (const id of this.frames) cancelAnimationFrame(id);
    this.timers.clear();
    this.frames.clear();
    this.fallBack("terminal dispose", gpuSwitch());
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    terminalRegistry.unregister(this.tabId);
    this.widget.terminal.dispose();
  }
}
