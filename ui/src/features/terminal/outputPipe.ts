// The road of one session's output from its events into the terminal widget: chunks that arrive
// within one frame are joined and written at once, and what the widget has parsed is acknowledged
// to the host, which stops reading the session while too much is unacknowledged. So a program that
// prints as fast as it can never piles up more than the host's in-flight limit in the page.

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
  // Units handed to the widget whose write callback has not run yet.
  private writingUnits = 0;
  private cancelFrame: (() => void) | null = null;
  private fallbackTimer: ReturnType<typeof setTimeout> | null = null;
  private closed = false;

  constructor(private readonly hooks: OutputPipeHooks) {}

  /** One output chunk from the host. */
  push(chunk: string): void {
    if (this.closed || chunk.length === 0) return;
    this.pending.push(chunk);
    this.pendingUnits += chunk.length;
    this.schedule();
  }

  /** Writes what is waiting now; later writes into the widget then follow the output in order. */
  flush(): void {
    this.unschedule();
    if (this.closed || this.pendingUnits === 0) return;
    const data = this.pending.length === 1 ? this.pending[0] : this.pending.join("");
    this.pending = [];
    this.pendingUnits = 0;
    this.writingUnits += data.length;
    this.hooks.batch(data);
    this.hooks.write(data, () => this.written(data.length));
  }

  /** Units received from the host and not yet acknowledged to it. */
  unacknowledged(): number {
    return this.pendingUnits + this.writingUnits + this.writtenUnacked;
  }

  /**
   * The widget goes away: output still waiting reaches the text store, and everything received
   * is acknowledged, since no write callback will come for it any more.
   */
  close(): void {
    if (this.closed) return;
    this.unschedule();
    if (this.pendingUnits > 0) this.hooks.batch(this.pending.join(""));
    const units = this.unacknowledged();
    this.closed = true;
    this.pending = [];
    this.pendingUnits = this.writingUnits = this.writtenUnacked = 0;
    if (units > 0) this.hooks.ack(units);
  }

  private written(units: number): void {
    if (this.closed) return;
    this.writingUnits -= units;
    this.writtenUnacked += units;
    // Idle output is acknowledged whole, so nothing stays counted against the session.
    const idle = this.writingUnits === 0 && this.pendingUnits === 0;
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

// A session whose pane is not mounted (a tab outside the split layout) still produces output; its
// events are acknowledged unread, in the same batches, so the host never pauses the program for a
// pane that is not there.
const detachedAckers = new Map<number, () => void>();

/** `listen` attaches to the session's output and answers the detach function. */
export function ackWhileDetached(ptyId: number, listen: (onChunk: (length: number) => void) => () => void, ack: (units: number) => void): void {
  stopAckWhileDetached(ptyId);
  let units = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const send = () => {
    if (timer !== null) clearTimeout(timer);
    timer = null;
    if (units > 0) ack(units);
    units = 0;
  };
  const unlisten = listen((length) => {
    units += length;
    if (units >= ACK_BATCH_UNITS) send();
    else if (timer === null) timer = setTimeout(send, FLUSH_FALLBACK_MS);
  });
  detachedAckers.set(ptyId, () => {
    unlisten();
    send();
  });
}

export function stopAckWhileDetached(ptyId: number): void {
  const stop = detachedAckers.get(ptyId);
  detachedAckers.delete(ptyId);
  if (stop) stop();
}
