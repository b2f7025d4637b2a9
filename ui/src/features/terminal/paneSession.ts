// A pane's session with the host: how a pane attaches to it (its output into the widget, its
// exit), how it is started or restored, how it follows the widget's size, and how a started
// session that no pane shows keeps its output moving (into the text store, acknowledged) until a
// pane returns.
import { ackPtyOutput, resizePty, spawnPty, spawnPtyWithShell } from "../../host/commands";
import { listenPtyExit, listenPtyOutput } from "../../host/ptyEvents";
import { errorMessageOf } from "../../lib/errors";
import { logDebug, logError, logWarn } from "../../lib/logger";
import {
  countAttachedPane,
  hasAttachedPane,
  hasPtyExited,
  isPtySpawned,
  markPtyExited,
  markPtySpawned,
  onPtyForgotten,
  pendingPtySpawn,
  trackPtySpawn,
} from "../../stores/spawnedPtys";
import { useTabStore, type TerminalTab } from "../../stores/tabStore";
import { terminalRegistry } from "../../stores/terminalRegistry";
import { PLAIN_TEXT_TAIL_LIMIT, useTerminalTextStore } from "../../stores/terminalTextStore";
import { dropDetachedOutput, keepWhileDetached, OutputPipe, takeDetachedOutput, type HeldOutput, type ScreenSize } from "./outputPipe";
import { restoredText } from "./snapshots";

const SCOPE = "terminal";
/** The first chunks and then every n-th chunk go to the debug log. */
const LOGGED_FIRST_CHUNKS = 20;
const LOGGED_CHUNK_INTERVAL = 50;

const PROCESS_EXITED_LINE = "\r\n\x1b[31m[Process exited]\x1b[0m";
function spawnFailedLine(message: string): string {
  return `\r\n\x1b[31m[Failed to spawn process: ${message}]\x1b[0m`;
}

const messageOf = (error: unknown): string => errorMessageOf(error, "unknown error");

/** What a session needs of the pane's widget (xterm's `Terminal` has all of it). */
export interface SessionWidget {
  readonly cols: number;
  readonly rows: number;
  /** `done` runs once the widget has parsed the data. */
  write(data: string, done?: () => void): void;
  writeln(data: string): void;
  reset(): void;
  resize(cols: number, rows: number): void;
}

export interface PaneSessionHooks {
  tabId: string;
  widget: SessionWidget;
  /** A batch of output went into the text store and on into the widget. */
  batched(): void;
  /** A restored picture has been drawn, or there was none to draw: the widget may be fitted. */
  restored(): void;
  /** The pane leaves its session while it lives on: what the widget has drawn is kept. */
  leaving(): void;
}

/** One pane's side of its session; the pane attaches it once its widget exists. */
export class PaneSession {
  private id = -1;
  private spawned = false;
  // While a restored picture is being drawn at its old size, no fit may change that size.
  private drawingRestore = false;
  private generation = 0; // advanced whenever the session wiring ends
  private pipe: OutputPipe | null = null;
  private chunkCount = 0;
  private disposed = false;

  constructor(private readonly hooks: PaneSessionHooks) {}

  /** The attached session's id (-1 before one is attached). */
  get ptyId(): number {
    return this.id;
  }

  /** Whether a restored picture is still being drawn at the size it was written for. */
  get restoring(): boolean {
    return this.drawingRestore;
  }

  /** Whether output has arrived that the widget has not parsed yet. */
  parsing(): boolean {
    return this.pipe?.parsing() ?? false;
  }

  /** Listens to the session, then restores or spawns it; answers the function that detaches. */
  attach(ptyId: number): () => void {
    if (this.disposed) return () => {};
    const generation = ++this.generation;
    const { tabId, widget } = this.hooks;
    this.id = ptyId;
    this.spawned = isPtySpawned(ptyId);
    const held = takeDetachedOutput(ptyId);
    countAttachedPane(ptyId, 1);

    const pipe = new OutputPipe({
      write: (data, done) => widget.write(data, done),
      batch: (data) => {
        useTerminalTextStore.getState().appendOutput(tabId, data);
        this.hooks.batched();
      },
      ack: (units) => acknowledgeOutput(ptyId, units),
      nextFrame: (fn) => {
        const id = requestAnimationFrame(fn);
        return () => cancelAnimationFrame(id);
      },
    });
    this.pipe = pipe;

    const stopOutput = listenPtyOutput(ptyId, (chunk) => {
      pipe.push(chunk);
      terminalRegistry.recordOutput(tabId, chunk.length);
      this.chunkCount += 1;
      if (this.chunkCount <= LOGGED_FIRST_CHUNKS || this.chunkCount % LOGGED_CHUNK_INTERVAL === 0) {
        logDebug(SCOPE, "Received PTY output chunk", { tabId, ptyId, chunk: this.chunkCount, length: chunk.length });
      }
    });
    const stopExit = listenPtyExit(ptyId, () => {
      markPtyExited(ptyId);
      logWarn(SCOPE, "PTY exited", { tabId, ptyId });
      this.writeLine(PROCESS_EXITED_LINE);
    });

    const live = () => !this.disposed && this.generation === generation;
    const pending = pendingPtySpawn(ptyId);
    if (this.spawned) this.restore(held);
    else if (pending) {
      void pending.then((ok) => {
        if (!ok || !live()) return;
        this.spawned = true;
        this.resize(widget.cols, widget.rows);
      });
    } else this.spawn(ptyId, live);

    return () => {
      stopOutput();
      stopExit();
      // The snapshot holds what the widget has drawn; what it has not drawn yet goes on with the
      // session, so the next pane gets snapshot and the rest exactly once.
      if (!this.disposed) this.hooks.leaving();
      const unparsed = pipe.close();
      if (this.pipe === pipe) this.pipe = null;
      this.generation += 1;
      countAttachedPane(ptyId, -1);
      const size = this.disposed ? null : { cols: widget.cols, rows: widget.rows };
      keepDetachedSessionMoving(ptyId, tabId, unparsed, size);
    };
  }

  /** Gives the shell the widget's new size, once it has been started. */
  resize(cols: number, rows: number): void {
    const { tabId } = this.hooks;
    if (!this.spawned) {
      logDebug(SCOPE, "Skipped PTY resize before spawn completed", { tabId, cols, rows });
      return;
    }
    resizePty(this.id, cols, rows).catch((error: unknown) => logError(SCOPE, "Failed to resize PTY", { tabId, error: messageOf(error) }));
  }

  /** Writes into the widget after the output received so far. */
  write(text: string): void {
    this.pipe?.flush();
    this.hooks.widget.write(text);
  }

  writeLine(text: string): void {
    this.pipe?.flush();
    this.hooks.widget.writeln(text);
  }

  /** The pane is gone: nothing of a session it had reaches the widget any more. */
  dispose(): void {
    this.disposed = true;
    this.generation += 1;
  }

  /** The widget of a session that lived on without a pane: its snapshot and what came since. */
  private restore(held: HeldOutput | null): void {
    const { tabId, widget } = this.hooks;
    const text = restoredText(useTerminalTextStore.getState().sessions[tabId], held);
    if (text === "") {
      this.hooks.restored();
      return;
    }
    widget.reset();
    // Drawn at the size it was written for, then fitted: the widget reflows wrapped lines itself.
    if (held?.size) {
      widget.resize(held.size.cols, held.size.rows);
      this.drawingRestore = true;
    }
    widget.write(text, () => {
      this.drawingRestore = false;
      if (!this.disposed) this.hooks.restored();
    });
  }

  private spawn(ptyId: number, live: () => boolean): void {
    const { tabId, widget } = this.hooks;
    const { cols, rows } = widget;
    const tab = useTabStore.getState().tabs.find((t) => t.id === tabId);
    const outcome = spawnTabSession(ptyId, tab, cols, rows).then(
      () => {
        markPtySpawned(ptyId);
        if (!live()) {
          keepDetachedSessionMoving(ptyId, tabId, "", null);
          return true;
        }
        this.spawned = true;
        // The widget may have been fitted while the spawn was on its way; the shell gets that size.
        if (widget.cols !== cols || widget.rows !== rows) this.resize(widget.cols, widget.rows);
        return true;
      },
      (error: unknown) => {
        const message = messageOf(error);
        logError(SCOPE, "Failed to spawn PTY", { tabId, ptyId, error: message });
        if (live()) this.writeLine(spawnFailedLine(message));
        return false;
      },
    );
    trackPtySpawn(ptyId, outcome);
  }
}

/** Starts the tab's shell (its own shell or folder when it has one) at the given size. */
function spawnTabSession(ptyId: number, tab: TerminalTab | undefined, cols: number, rows: number): Promise<null> {
  const shell = tab?.shell && tab.shell !== "default" ? tab.shell : null;
  const cwd = tab?.cwd ?? null;
  return shell !== null || cwd !== null ? spawnPtyWithShell(ptyId, cols, rows, shell, cwd) : spawnPty(ptyId, cols, rows);
}

function acknowledgeOutput(ptyId: number, units: number): void {
  ackPtyOutput(ptyId, units).catch((error: unknown) => logWarn(SCOPE, "Failed to acknowledge PTY output", messageOf(error)));
}

let droppingClosedSessions = false;

/**
 * A started session that no pane listens to keeps its output moving, into the text store, until a
 * pane returns. `unparsed` is what the leaving pane received but had not drawn.
 */
function keepDetachedSessionMoving(ptyId: number, tabId: string, unparsed: string, size: ScreenSize | null): void {
  if (!isPtySpawned(ptyId) || hasAttachedPane(ptyId)) return;
  if (!droppingClosedSessions) {
    // A closed session's kept output goes with it.
    onPtyForgotten(dropDetachedOutput);
    droppingClosedSessions = true;
  }
  keepWhileDetached(
    ptyId,
    {
      listen: hasPtyExited(ptyId) ? () => () => {} : detachedOutputListener(ptyId),
      store: (chunk) => useTerminalTextStore.getState().appendOutput(tabId, chunk),
      ack: (units) => acknowledgeOutput(ptyId, units),
    },
    { unparsed, exitLine: PROCESS_EXITED_LINE + "\r\n", limit: PLAIN_TEXT_TAIL_LIMIT, size },
  );
}

function detachedOutputListener(ptyId: number) {
  return (onChunk: (chunk: string) => void, onExit: () => void) => {
    const stopOutput = listenPtyOutput(ptyId, onChunk);
    const stopExit = listenPtyExit(ptyId, () => {
      markPtyExited(ptyId);
      onExit();
    });
    return () => {
      stopOutput();
      stopExit();
    };
  };
}
