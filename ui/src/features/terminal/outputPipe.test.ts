import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ACK_BATCH_UNITS, ackWhileDetached, FLUSH_FALLBACK_MS, OutputPipe, stopAckWhileDetached } from "./outputPipe";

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
  it("joins the chunks of one frame into one write, in order", () => {
    const h = harness();
    h.pipe.push("a");
    h.pipe.push("bc");
    h.pipe.push("");
    h.pipe.push("d");
    expect(h.writes).toHaveLength(0);
    expect(h.frames).toHaveLength(1);
    h.runFrame();
    expect(h.writes.map((w) => w.data)).toEqual(["abcd"]);
    expect(h.batches).toEqual(["abcd"]);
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

  it("on close hands waiting output to the text store and acknowledges everything received", () => {
    const h = harness();
    h.pipe.push("written ");
    h.runFrame();
    h.pipe.push("waiting");
    h.pipe.close();
    expect(h.batches).toEqual(["written ", "waiting"]);
    expect(h.acks).toEqual([15]);
    h.writes[0].done(); // the disposed widget's late callback counts nothing twice
    h.pipe.push("late");
    h.runFrame();
    expect(h.acks).toEqual([15]);
    expect(h.writes).toHaveLength(1);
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
  it("acknowledge their output unread, in batches, until a pane takes over", () => {
    let deliver: (length: number) => void = () => {};
    let listening = false;
    const acks: number[] = [];
    ackWhileDetached(
      3,
      (onChunk) => {
        deliver = onChunk;
        listening = true;
        return () => {
          listening = false;
        };
      },
      (units) => acks.push(units),
    );
    deliver(ACK_BATCH_UNITS - 1);
    expect(acks).toEqual([]);
    deliver(1);
    expect(acks).toEqual([ACK_BATCH_UNITS]);
    deliver(10);
    vi.advanceTimersByTime(FLUSH_FALLBACK_MS);
    expect(acks).toEqual([ACK_BATCH_UNITS, 10]);
    deliver(5);
    stopAckWhileDetached(3);
    expect(acks).toEqual([ACK_BATCH_UNITS, 10, 5]);
    expect(listening).toBe(false);
  });
});
