import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createPaneClock } from "./paneClock";
import { restoredText, SnapshotScheduler, SNAPSHOT_DELAY_MS, SPLIT_SNAPSHOT_DELAY_MS } from "./snapshots";

describe("the text a returning pane draws", () => {
  const saved = { serializedSnapshot: "SNAP", plainTextTail: "raw tail" };
  it.each([
    ["snapshot and all output since", saved, { text: " since", complete: true, size: null }, "SNAP since"],
    ["snapshot, nothing held", saved, null, "SNAP"],
    ["more output since than was kept: the raw tail", saved, { text: "cut", complete: false, size: null }, "raw tail"],
    ["no snapshot: the raw tail", { serializedSnapshot: "", plainTextTail: "raw tail" }, null, "raw tail"],
    ["nothing saved: what was held", undefined, { text: "held", complete: true, size: null }, "held"],
    ["nothing at all", undefined, null, ""],
  ])("%s", (_name, session, held, expected) => {
    expect(restoredText(session, held)).toBe(expected);
  });
});

describe("snapshot scheduling", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  function harness() {
    const state = { parsing: false, split: false, fails: false };
    const stored: string[] = [];
    const warnings: string[] = [];
    let n = 0;
    const snapshots = new SnapshotScheduler({
      clock: createPaneClock(),
      serialize: () => {
        if (state.fails) throw new Error("buffer gone");
        return `snapshot ${++n}`;
      },
      store: (text) => stored.push(text),
      record: () => {},
      parsing: () => state.parsing,
      splitShown: () => state.split,
      warn: (message) => warnings.push(message),
    });
    return { snapshots, state, stored, warnings };
  }

  it("takes one snapshot once input and output pause, and not while output is still being parsed", () => {
    const h = harness();
    h.snapshots.schedule();
    vi.advanceTimersByTime(SNAPSHOT_DELAY_MS - 1);
    h.snapshots.schedule(); // more input: the pause starts again
    h.state.parsing = true;
    vi.advanceTimersByTime(SNAPSHOT_DELAY_MS * 3);
    expect(h.stored).toEqual([]);
    expect(h.snapshots.scheduled()).toBe(true);
    h.state.parsing = false;
    vi.advanceTimersByTime(SNAPSHOT_DELAY_MS);
    expect(h.stored).toEqual(["snapshot 1"]);
    expect(h.snapshots.scheduled()).toBe(false);
  });

  it("waits longer in a split layout, and a failed serialization keeps nothing", () => {
    const h = harness();
    h.state.split = true;
    h.snapshots.schedule();
    vi.advanceTimersByTime(SNAPSHOT_DELAY_MS);
    expect(h.stored).toEqual([]);
    vi.advanceTimersByTime(SPLIT_SNAPSHOT_DELAY_MS - SNAPSHOT_DELAY_MS);
    expect(h.stored).toEqual(["snapshot 1"]);
    h.state.fails = true;
    h.snapshots.take();
    expect(h.stored).toEqual(["snapshot 1"]);
    expect(h.warnings).toEqual(["Failed to serialize terminal"]);
  });
});
