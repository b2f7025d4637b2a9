import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ACK_BATCH_UNITS, FLUSH_FALLBACK_MS, keepWhileDetached, OutputPipe, takeDetachedOutput } from "./outputPipe";

// A widget whose write callbacks run when the test says so, and frames that run on demand.
function harness() {
  const writes: { data: string; done: () => void }[] = [];
  const batches: string[] = [];
  const acks: number[] = [];
  const frames: (() => void)[] = [];
  const pipe = new OutputPipe({
    write: (data, done) => writes.push({ data, done }),
    batch: (data) => batches.push(data),
    ack: (units) => acks.push(units),
    nextFrame: (fn) => {
      frames.push(fn);
      return () => frames.splice(frames.indexOf(fn), 1);
    },
  });
  const runFrame = () => frames.splice(0).forEach((fn) => fn());
  return { pipe, writes, batches, acks, runFrame, frames };
}

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("output pipe", () => {
  it("writes a chunk that finds the widget idle at once, and joins what comes while it parses into one write on the next frame", () => {
    const h = harness();
    h.pipe.push("a"); // a keystroke's echo: no frame to wait for
    expect(h.writes.map((w) => w.data)).toEqual(["a"]);
    expect(h.frames).toHaveLength(0);
    h.pipe.push("bc");
    h.pipe.push("");
    h.pipe.push("d");
    expect(h.writes).toHaveLength(1);
    expect(h.frames).toHaveLength(1);
    h.writes[0].done();
    h.pipe.push("e"); // the widget is idle again, but output already waits for the frame
    h.runFrame();
    expect(h.writes.map((w) => w.data)).toEqual(["a", "bcde"]);
    expect(h.batches).toEqual(["a", "bcde"]);
    h.writes[1].done();
    h.pipe.push("f");
    expect(h.writes.map((w) => w.data)).toEqual(["a", "bcde", "f"]);
  });

  it("still writes when no frame comes (a page that is not shown)", () => {
    const h = harness();
    h.pipe.push("x");
    vi.advanceTimersByTime(FLUSH_FALLBACK_MS);
    expect(h.writes.map((w) => w.data)).toEqual(["x"]);
    expect(h.frames).toHaveLength(0);
  });

  it("acknowledges only what the widget has parsed, in batches, and all of it once idle", () => {
    const h = harness();
    const big = "y".repeat(ACK_BATCH_UNITS / 2);
    h.pipe.push(big);
    h.runFrame();
    h.pipe.push(big);
    h.runFrame();
    h.pipe.push("tail");
    h.runFrame();
    expect(h.acks).toEqual([]);
    expect(h.pipe.unacknowledged()).toBe(ACK_BATCH_UNITS + 4);

    h.writes[0].done();
    expect(h.acks).toEqual([]); // half a batch, more on the way
    h.writes[1].done();
    expect(h.acks).toEqual([ACK_BATCH_UNITS]);
    h.writes[2].done();
    expect(h.acks).toEqual([ACK_BATCH_UNITS, 4]); // nothing left in flight: acknowledged whole
    expect(h.pipe.unacknowledged()).toBe(0);
  });

  it("on close hands waiting output to the text store, acknowledges everything and answers what was not drawn", () => {
    const h = harness();
    h.pipe.push("drawn ");
    h.runFrame();
    h.writes[0].done();
    h.pipe.push("written ");
    h.runFrame();
    h.pipe.push("waiting");
    expect(h.pipe.close()).toBe("written waiting");
    expect(h.batches).toEqual(["drawn ", "written ", "waiting"]);
    expect(h.acks).toEqual([6, 15]);
    h.writes[1].done(); // the disposed widget's late callback counts nothing twice
    h.pipe.push("late");
    h.runFrame();
    expect(h.acks).toEqual([6, 15]);
    expect(h.writes).toHaveLength(2);
  });

  it("flush writes what waits at once, so later writes follow the output", () => {
    const h = harness();
    h.pipe.push("out");
    h.pipe.flush();
    expect(h.writes.map((w) => w.data)).toEqual(["out"]);
    expect(h.frames).toHaveLength(0);
  });
});

describe("sessions without a pane", () => {
  function detached(unparsed: string, limit = 1000) {
    let deliver: (chunk: string) => void = () => {};
    let exit: () => void = () => {};
    let listening = false;
    const acks: number[] = [];
    const stored: string[] = [];
    keepWhileDetached(
      3,
      {
        listen: (onChunk, onExit) => {
          deliver = onChunk;
          exit = onExit;
          listening = true;
          return () => {
            listening = false;
          };
        },
        store: (chunk) => stored.push(chunk),
        ack: (units) => acks.push(units),
      },
      { unparsed, exitLine: "[exited]", limit, size: { cols: 50, rows: 20 } },
    );
    return { deliver: (chunk: string) => deliver(chunk), exit: () => exit(), acks, stored, listening: () => listening };
  }

  it("store and acknowledge their output in batches and hand the next pane what it missed", () => {
    const d = detached("undrawn ", ACK_BATCH_UNITS * 2);
    d.deliver("a".repeat(ACK_BATCH_UNITS - 1));
    expect(d.acks).toEqual([]);
    d.deliver("b");
    expect(d.acks).toEqual([ACK_BATCH_UNITS]);
    d.deliver("c".repeat(10));
    vi.advanceTimersByTime(FLUSH_FALLBACK_MS);
    expect(d.acks).toEqual([ACK_BATCH_UNITS, 10]);
    d.deliver("tail");
    expect(d.stored).toEqual(["a".repeat(ACK_BATCH_UNITS - 1), "b", "c".repeat(10), "tail"]);
    expect(takeDetachedOutput(3)).toEqual({
      text: "undrawn " + "a".repeat(ACK_BATCH_UNITS - 1) + "b" + "c".repeat(10) + "tail",
      complete: true,
      size: { cols: 50, rows: 20 },
    });
    expect(d.acks).toEqual([ACK_BATCH_UNITS, 10, 4]);
    expect(d.listening()).toBe(false);
    expect(takeDetachedOutput(3)).toBeNull();
  });

  it("say when more arrived than is kept, and hold the exit line", () => {
    const d = detached("", 10);
    d.deliver("0123456789");
    d.deliver("ab");
    d.exit();
    expect(d.listening()).toBe(false);
    expect(takeDetachedOutput(3)).toEqual({ text: "ab[exited]", complete: false, size: { cols: 50, rows: 20 } });
  });
});
