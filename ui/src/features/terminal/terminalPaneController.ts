// A terminal pane's work besides drawing its markup, wired together: the widget, its input, and
// the units that attach its session, choose the renderer, fit, paste and take snapshots. One
// controller per mounted pane.
import type { AppConfig } from "../../config/schema";
import { watchWindowCompositing, windowComposites } from "../../host/animation";
import { openExternalLink, writeToPty } from "../../host/commands";
import { errorMessageOf } from "../../lib/errors";
import { logError, logWarn } from "../../lib/logger";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { terminalRegistry, type TerminalActions } from "../../stores/terminalRegistry";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { loadFont } from "../themes/fontLoading";
import { writeClipboard } from "./clipboard";
import { restCursorBlink, type CursorBlinkRest } from "./cursorBlinkRest";
import { subscribeTerminalLayoutSync } from "./layoutSync";
import { FitScheduler } from "./fitScheduler";
import { createPaneClock } from "./paneClock";
import { PaneSession } from "./paneSession";
import { DELETE_FORWARD, paneKeyAction } from "./paste";
import { PasteSender } from "./pasteSender";
import { detectPlatform, type Platform } from "./platform";
import { RendererSwitch } from "./rendererSwitch";
import { capturePreview, SnapshotScheduler } from "./snapshots";
import { createTerminalWidget, loadWebglRenderer, syncViewportOncePerFrame, terminalTheme, type TerminalWidget } from "./terminalWidget";

const SCOPE = "terminal";
export const ROW_BANDING_SYNC_EVENT = "marrowlark:row-banding-sync";
/** The row banding is drawn again this long after a font change, once the new metrics hold. */
export const ROW_BANDING_LATE_MS = 180;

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
const messageOf = (error: unknown): string => errorMessageOf(error, "unknown error");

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
  private lastLook: string;
  private blink: CursorBlinkRest | null = null;
  private readonly clock = createPaneClock();
  private readonly session: PaneSession;
  private readonly renderer: RendererSwitch;
  private readonly fits: FitScheduler;
  private readonly snapshots: SnapshotScheduler;
  private readonly pastes: PasteSender;
  private readonly cleanups: (() => void)[] = [];

  constructor(
    private readonly elements: PaneElements,
    private readonly context: PaneContext,
  ) {
    const tabId = context.tabId;
    this.tabId = tabId;
    const current = config();
    this.lastLook = lookSignature(current);
    this.widget = createTerminalWidget(current, this.platform, (uri) => {
      openExternalLink(uri).catch((error: unknown) => logWarn(SCOPE, "Failed to open terminal link", { uri, error: messageOf(error) }));
    });
    const { terminal, serializer } = this.widget;
    const warn = (message: string, details: Record<string, unknown>) => logWarn(SCOPE, message, { tabId, ...details });
    const clock = this.clock;
    this.session = new PaneSession({
      tabId,
      widget: terminal,
      batched: () => this.snapshots.schedule(),
      restored: () => this.fits.schedule("snapshot restore", false),
      leaving: () => this.snapshots.take(),
    });
    this.renderer = new RendererSwitch({
      loadWebgl: (onContextLoss) => loadWebglRenderer(terminal, onContextLoss),
      report: (renderer, webglRequested) => terminalRegistry.setRuntime(tabId, { renderer, webglRequested }),
      gpuSwitch,
      webglPresented: () => windowComposites(),
      warn,
    });
    this.fits = new FitScheduler({ clock, attempt: (focusAfter) => this.fitNow(focusAfter), hasSize: () => this.hasSize(), splitShown });
    this.snapshots = new SnapshotScheduler({
      clock,
      serialize: () => serializer.serialize(),
      store: (text) => useTerminalTextStore.getState().setSerializedSnapshot(tabId, text),
      record: (ms, length) => terminalRegistry.recordSnapshot(tabId, ms, length),
      parsing: () => this.session.parsing(),
      splitShown,
      warn: (message, error) => warn(message, { error: messageOf(error) }),
    });
    this.pastes = new PasteSender(
      {
        writer: () => {
          const ptyId = this.session.ptyId;
          return (data) => writeToPty(ptyId, data);
        },
        type: (data) => this.sendInput(data),
        pasted: (encoded) => {
          useTerminalTextStore.getState().appendInput(tabId, encoded);
          this.snapshots.schedule();
        },
        refresh: () => this.refreshNextFrame(),
        failed: (message, error) => logError(SCOPE, message, { tabId, error: messageOf(error) }),
        sleep,
      },
      this.platform,
    );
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
    if (!syncViewportOncePerFrame(terminal))
      logWarn(SCOPE, "The terminal widget's viewport is not the known one; it follows every line", { tabId: this.tabId });
    this.fits.schedule("initial open", false);
    this.applyFonts("initial open");

    const requested = gpuSwitch();
    terminalRegistry.setRuntime(this.tabId, { renderer: "canvas", webglRequested: requested, webLinks: true });
    if (requested && context.isVisible()) this.renderer.enable("initialization");
    terminalRegistry.register(this.tabId, this.actions());

    this.observeSize();
    const blink = restCursorBlink(terminal, current.theme.terminal.cursorBlink);
    this.blink = blink;
    const onData = terminal.onData((data) => {
      blink.wake();
      this.sendInput(data);
    });
    const onResize = terminal.onResize(({ cols, rows }) => this.session.resize(cols, rows));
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
        this.fits.schedule("layout sync:" + reason, false);
      }),
    );
    const onVisibility = () => {
      if (document.visibilityState === "hidden") {
        if (gpuSwitch()) this.renderer.fallBack(true);
      } else this.wake();
    };
    const onFocus = () => this.wake();
    // A window that composites only while an effect animates: the pane draws with WebGL
    // meanwhile (the effects read its canvases), and with the DOM renderer again before the
    // compositing ends.
    this.cleanups.push(watchWindowCompositing(() => this.renderer.follow(gpuSwitch(), this.context.isVisible(), "window compositing")));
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
    return this.session.attach(ptyId);
  }

  // ---- input and paste ----------------------------------------------------------------------

  private sendInput(data: string): void {
    writeToPty(this.session.ptyId, data).catch((error: unknown) =>
      logError(SCOPE, "Failed to write input to PTY", { tabId: this.tabId, error: messageOf(error) }),
    );
    useTerminalTextStore.getState().appendInput(this.tabId, data);
    this.snapshots.schedule();
  }

  private handleKey(event: KeyboardEvent): boolean {
    if (event.type !== "keydown") return true;
    const { terminal } = this.widget;
    const action = paneKeyAction(event, config().keyboard.shortcutPreset, this.platform, () => terminal.hasSelection());
    if (action === "widget") return true;
    event.preventDefault();
    if (action === "select-all") terminal.selectAll();
    else if (action === "copy") void writeClipboard(terminal.getSelection());
    else this.sendInput(DELETE_FORWARD);
    return false;
  }

  paste(text: string): Promise<void> {
    return this.pastes.paste(text, config().keyboard.pasteMode);
  }

  slowPaste(text: string): Promise<void> {
    return this.pastes.slowPaste(text);
  }

  hasSelection(): boolean {
    return this.widget.terminal.hasSelection();
  }

  /** The selected text; whoever copies it writes the clipboard. */
  copySelection(): string {
    return this.widget.terminal.getSelection();
  }

  // ---- fitting and visibility ---------------------------------------------------------------

  private hasSize(): boolean {
    const host = this.elements.host;
    return host.isConnected && host.clientWidth > 0 && host.clientHeight > 0;
  }

  private fitNow(focusAfter: boolean): void {
    if (this.disposed || this.session.restoring || !this.hasSize()) return;
    const { terminal, fit } = this.widget;
    const start = performance.now();
    try {
      fit.fit();
      terminal.refresh(0, terminal.rows - 1);
    } catch (error) {
      logWarn(SCOPE, "Skipped terminal fit after xterm error", { tabId: this.tabId, error: messageOf(error) });
      return;
    }
    terminalRegistry.recordFit(this.tabId, performance.now() - start);
    if (focusAfter) terminal.focus();
  }

  private observeSize(): void {
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver((entries) => {
      const box = entries[entries.length - 1]?.contentRect;
      if (box) this.fits.resized(box.width, box.height);
    });
    observer.observe(this.elements.host);
    this.cleanups.push(() => observer.disconnect());
  }

  private refreshNextFrame(): void {
    this.clock.frame(() => this.widget.terminal.refresh(0, this.widget.terminal.rows - 1));
  }

  /** The pane became visible, or its focus changed while visible. */
  shown(focused: boolean): void {
    this.fits.schedule(focused ? "visible focus" : "visible render", focused);
  }

  /** A mouse press on the pane. */
  activate(): void {
    this.clock.frame(() => {
      const wasFocused = this.context.isFocused();
      if (!wasFocused) useTabStore.getState().focusTab(this.tabId);
      this.fits.schedule(wasFocused ? "pane reactivate" : "pane activate", true);
    });
  }

  /**
   * Only a pane that is shown draws with WebGL: the engine allows a page few contexts, and a
   * hidden pane's would only be lost and made again. The others draw with the DOM renderer.
   */
  visibilityChanged(visible: boolean): void {
    if (visible && gpuSwitch()) this.renderer.enable("visible render");
    else if (!visible && this.renderer.usesWebgl) this.renderer.fallBack(gpuSwitch());
  }

  private wake(): void {
    if (gpuSwitch() && this.context.isVisible()) this.renderer.enable("window wake");
    this.fits.schedule("window wake", this.context.isFocused());
    this.refreshNextFrame();
  }

  // ---- fonts and look -----------------------------------------------------------------------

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
      .catch((error: unknown) => logWarn(SCOPE, "Font readiness check failed", { error: messageOf(error) }))
      .finally(() => {
        if (!this.disposed) this.fits.schedule("font ready " + reason, false);
      });
    const bandingSync = () => window.dispatchEvent(new Event(ROW_BANDING_SYNC_EVENT));
    bandingSync();
    this.clock.frame(bandingSync);
    this.clock.timer(bandingSync, ROW_BANDING_LATE_MS);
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
    this.renderer.follow(next.features.gpuAcceleration !== false, this.context.isVisible(), "theme update");
  }

  // ---- actions ------------------------------------------------------------------------------

  capturePreviewDataUrl(): string | null {
    return capturePreview(this.elements.host, this.elements.postprocessCanvas);
  }

  private actions(): TerminalActions {
    const { terminal, search, serializer } = this.widget;
    return {
      focus: () => terminal.focus(),
      write: (text) => this.session.write(text),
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
    if (this.snapshots.scheduled()) this.snapshots.take();
    this.disposed = true;
    this.pastes.stop();
    this.session.dispose();
    this.clock.dispose();
    this.renderer.dispose();
    for (const cleanup of this.cleanups.splice(0)) cleanup();
    terminalRegistry.unregister(this.tabId);
    this.widget.terminal.dispose();
  }
}
