// The road of one session's output from its events into the terminal widget: a chunk that finds
// the widget idle is written at once (a keystroke's echo waits for no frame); chunks that arrive
// while the widget still parses are joined and written on the next frame. What the widget has
// parsed is acknowledged to the host, which stops reading the session while too much is
// unacknowledged. So a program that prints as fast as it can never piles up more than the host's
// in-flight limit in the page, and its output goes into the widget in few large writes.

import { OutputTail } from "../../lib/outputTail";

/** Written output is acknowledged in batches of this many UTF-16 code units: ~16 commands per
 *  MiB instead of one per chunk, and far below the host's 1 MiB pause mark. */
export const ACK_BATCH_UNITS = 64 * 1024;
/** Pages that are not shown get no animation frames; output still moves at this pace. */
export const FLUSH_FALLBACK_MS = 100;

export interface OutputPipeHooks {
  /** Writes into the widget; `done` runs once the widget has parsed the data. */
  write(data: string, done: () => void): void;
  /** Hands one batch to the rest of the interface (the text store), in arrival order. */
  batch(data: string): void;
  /** Acknowledges `units` of output to the host. */
  ack(units: number): void;
  /** Runs `fn` on the next frame; answers a cancel function. */
  nextFrame(fn: () => void): () => void;
}

export class OutputPipe {
  private pending: string[] = [];
  private pendingUnits = 0;
  // Units the widget has written but the host has not been told of yet.
  private writtenUnacked = 0;
  // Units handed to the widget whose write callback has not run yet, and those writes' texts.
  private writingUnits = 0;
  private readonly inFlight: string[] = [];
  private cancelFrame: (() => void) | null = null;
  private fallbackTimer: ReturnType<typeof setTimeout> | null = null;
  private closed = false;

  constructor(private readonly hooks: OutputPipeHooks) {}

  /** One output chunk from the host. */
  push(chunk: string): void {
    if (this.closed || chunk.length === 0) return;
    const idle = !this.parsing();
    this.pending.push(chunk);
    this.pendingUnits += chunk.length;
    if (idle) this.flush();
    else this.schedule();
  }

  /** Writes what is waiting now; later writes into the widget then follow the output in order. */
  flush(): void {
    this.unschedule();
    if (this.closed || this.pendingUnits === 0) return;
    const data = this.pending.length === 1 ? this.pending[0] : this.pending.join("");
    this.pending = [];
    this.pendingUnits = 0;
    this.writingUnits += data.length;
    this.inFlight.push(data);
    this.hooks.batch(data);
    this.hooks.write(data, () => this.written(data.length));
  }

  /** Whether output has arrived that the widget has not parsed yet. */
  parsing(): boolean {
    return this.pendingUnits > 0 || this.writingUnits > 0;
  }

  /** Units received from the host and not yet acknowledged to it. */
  unacknowledged(): number {
    return this.pendingUnits + this.writingUnits + this.writtenUnacked;
  }

  /**
   * The widget goes away: output still waiting reaches the text store, and everything received
   * is acknowledged, since no write callback will come for it any more. Answers the output the
   * widget has not parsed yet (in order), which a later widget must still be given.
   */
  close(): string {
    if (this.closed) return "";
    this.unschedule();
    const waiting = this.pending.join("");
    if (waiting.length > 0) this.hooks.batch(waiting);
    const unparsed = this.inFlight.join("") + waiting;
    const units = this.unacknowledged();
    this.closed = true;
    this.pending = [];
    this.inFlight.length = 0;
    this.pendingUnits = this.writingUnits = this.writtenUnacked = 0;
    if (units > 0) this.hooks.ack(units);
    return unparsed;
  }

  private written(units: number): void {
    if (this.closed) return;
    this.inFlight.shift();
    this.writingUnits -= units;
    this.writtenUnacked += units;
    // Idle output is acknowledged whole, so nothing stays counted against the session.
    const idle = !this.parsing();
    if (this.writtenUnacked >= ACK_BATCH_UNITS || idle) {
      const ack = this.writtenUnacked;
      this.writtenUnacked = 0;
      this.hooks.ack(ack);
    }
  }

  private schedule(): void {
    if (this.cancelFrame !== null) return;
    this.cancelFrame = this.hooks.nextFrame(() => {
      this.cancelFrame = null;
      this.flush();
    });
    this.fallbackTimer = setTimeout(() => this.flush(), FLUSH_FALLBACK_MS);
  }

  private unschedule(): void {
    if (this.cancelFrame !== null) this.cancelFrame();
    this.cancelFrame = null;
    if (this.fallbackTimer !== null) clearTimeout(this.fallbackTimer);
    this.fallbackTimer = null;
  }
}

// A session whose pane is not mounted (a tab outside the split layout) still produces output. It
// goes into the text store as usual and is acknowledged in the same batches, so the host never
// pauses the program for a pane that is not there; what arrived since the pane's last snapshot is
// kept (bounded) for the pane that mounts next.

export interface DetachedHooks {
  /** Attaches to the session's output and exit; answers the detach function. */
  listen(onChunk: (chunk: string) => void, onExit: () => void): () => void;
  /** Hands one chunk to the text store. */
  store(chunk: string): void;
  ack(units: number): void;
}

export interface ScreenSize {
  cols: number;
  rows: number;
}

/**
 * What a returning pane writes after its snapshot; `complete` is false when some was cut. `size`
 * is the screen size the snapshot was taken at and the session kept meanwhile.
 */
export interface HeldOutput {
  text: string;
  complete: boolean;
  size: ScreenSize | null;
}

class DetachedSession {
  private held = OutputTail.empty;
  private complete = true;
  private units = 0;
  private timer: ReturnType<typeof setTimeout> | null = null;
  private unlisten: (() => void) | null;

  constructor(
    private readonly hooks: DetachedHooks,
    private readonly limit: number,
    unparsed: string,
    private readonly exitLine: string,
    private readonly size: ScreenSize | null,
  ) {
    this.hold(unparsed);
    this.unlisten = hooks.listen(
      (chunk) => this.receive(chunk),
      () => this.exited(),
    );
  }

  private hold(text: string): void {
    if (this.held.length + text.length > this.limit) this.complete = false;
    this.held = this.held.append(text, this.limit);
  }

  private receive(chunk: string): void {
    if (chunk.length === 0) return;
    this.hooks.store(chunk);
    this.hold(chunk);
    this.units += chunk.length;
    if (this.units >= ACK_BATCH_UNITS) this.sendAck();
    else if (this.timer === null) this.timer = setTimeout(() => this.sendAck(), FLUSH_FALLBACK_MS);
  }

  private exited(): void {
    this.hold(this.exitLine);
    this.stop();
  }

  private sendAck(): void {
    if (this.timer !== null) clearTimeout(this.timer);
    this.timer = null;
    if (this.units > 0) this.hooks.ack(this.units);
    this.units = 0;
  }

  /** Stops listening; the held output stays until taken. */
  stop(): void {
    if (this.unlisten) this.unlisten();
    this.unlisten = null;
    this.sendAck();
  }

  take(): HeldOutput {
    this.stop();
    return { text: this.held.text(), complete: this.complete, size: this.size };
  }
}

const detachedSessions = new Map<number, DetachedSession>();

/**
 * Keeps the session `ptyId` moving while no pane shows it. `unparsed` is the output the last
 * pane received but had not drawn; `exitLine` is held when the session ends meanwhile.
 */
export function keepWhileDetached(
  ptyId: number,
  hooks: DetachedHooks,
  held: { unparsed: string; exitLine: string; limit: number; size: ScreenSize | null },
): void {
  detachedSessions.get(ptyId)?.stop();
  detachedSessions.set(ptyId, new DetachedSession(hooks, held.limit, held.unparsed, held.exitLine, held.size));
}

/** A pane takes the session over: answers what arrived since the last pane left, if anything. */
export function takeDetachedOutput(ptyId: number): HeldOutput | null {
  const session = detachedSessions.get(ptyId);
  detachedSessions.delete(ptyId);
  return session ? session.take() : null;
}

/** The session is closed: nothing is kept for it any more. */
export function dropDetachedOutput(ptyId: number): void {
  detachedSessions.get(ptyId)?.stop();
  detachedSessions.delete(ptyId);
}
