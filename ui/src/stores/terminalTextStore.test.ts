import { setFlagsFromString } from "node:v8";
import { runInNewContext } from "node:vm";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { OutputTail } from "../lib/outputTail";
import { cleanTerminalText } from "../lib/cleanTerminalText";
import { heldCharacters, PLAIN_TEXT_TAIL_LIMIT, useTerminalTextStore } from "./terminalTextStore";

const store = () => useTerminalTextStore.getState();

function cutInto(text: string, sizes: number[]): string[] {
  const chunks: string[] = [];
  for (let at = 0, i = 0; at < text.length; i++) {
    const size = sizes[i % sizes.length];
    chunks.push(text.slice(at, at + size));
    at += size;
  }
  return chunks;
}

// Recorded-looking shell output: prompts with colours, a title, a progress line, backspaces.
const SESSION =
  "\x1b]0;user@host: ~\x07\x1b[1;32muser@host\x1b[0m:\x1b[34m~\x1b[0m$ lss\b -la\r\n" +
  "total 8\r\ndrwxr-xr-x 2 user user 4096 .\r\n" +
  "10%\r50%\r100%\r\n\x1b[?2004h$ ";

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(1_000);
  store().resetSessions();
});
afterEach(() => vi.useRealTimers());

describe("terminal text store: output tail", () => {
  const long = Array.from({ length: 30_000 }, (_, i) => `line ${i} \x1b[33mok\x1b[0m\r\n`).join("");

  it.each([
    ["whole", SESSION, [SESSION.length]],
    ["one character at a time", SESSION, [1]],
    ["splits inside escape sequences", SESSION, [3, 5, 2, 7]],
    ["long output in read-sized chunks", long, [4096]],
    ["long output in uneven chunks", long, [1, 13, 700, 2300]],
    ["long output in chunks near the limit", long, [PLAIN_TEXT_TAIL_LIMIT - 1, PLAIN_TEXT_TAIL_LIMIT, 1]],
    ["long output in one chunk above the limit", long, [long.length]],
  ])("keeps the last 100,000 characters however the output is split: %s", (_name, text, sizes) => {
    for (const chunk of cutInto(text, sizes)) store().appendOutput("t1", chunk);
    const tail = store().sessions.t1.plainTextTail;
    expect(tail).toBe(text.slice(-PLAIN_TEXT_TAIL_LIMIT));
    expect(store().getRecentText("t1", Infinity)).toBe(cleanTerminalText(text.slice(-PLAIN_TEXT_TAIL_LIMIT)));
  });

  it("output of 100,001 characters leaves the last 100,000", () => {
    store().appendOutput("t1", "x" + "y".repeat(PLAIN_TEXT_TAIL_LIMIT));
    expect(store().sessions.t1.plainTextTail).toBe("y".repeat(PLAIN_TEXT_TAIL_LIMIT));
  });

  it("an earlier record keeps its own tail after later output", () => {
    store().appendOutput("t1", "first ");
    const earlier = store().sessions.t1;
    store().appendOutput("t1", "second");
    expect(earlier.plainTextTail).toBe("first ");
    expect(store().sessions.t1.plainTextTail).toBe("first second");
  });

  // What a tab costs must follow the bound, not the number or size of the chunks it received.
  it.each([
    ["4 KiB chunks", 4096],
    ["chunks just below the limit", PLAIN_TEXT_TAIL_LIMIT - 1],
    ["chunks of a third of the limit", Math.ceil(PLAIN_TEXT_TAIL_LIMIT / 3)],
    ["one-character chunks", 1],
  ])("keeps memory within a small multiple of the bound: %s", (_name, size) => {
    const chunk = "z".repeat(size);
    const total = Math.max(3 * PLAIN_TEXT_TAIL_LIMIT, size * 3000);
    let most = 0;
    for (let sent = 0; sent < total; sent += size) {
      store().appendOutput("t1", chunk);
      most = Math.max(most, heldCharacters("t1"));
    }
    expect(store().sessions.t1.plainTextTail).toHaveLength(PLAIN_TEXT_TAIL_LIMIT);
    expect(most).toBeLessThanOrEqual(3 * PLAIN_TEXT_TAIL_LIMIT);
  });

  it("a closed tab's record keeps its tail in one piece and drops the snapshot", () => {
    for (let i = 0; i < 50; i++) store().appendOutput("t1", "q".repeat(PLAIN_TEXT_TAIL_LIMIT / 2 - 1));
    store().setSerializedSnapshot("t1", "s".repeat(500_000));
    store().retireSession("t1");
    expect(store().sessions.t1.plainTextTail).toBe("q".repeat(PLAIN_TEXT_TAIL_LIMIT));
    expect(store().sessions.t1.serializedSnapshot).toBe("");
    expect(heldCharacters("t1")).toBe(PLAIN_TEXT_TAIL_LIMIT);
  });

  // A slice keeps the string it was cut from: what a closed tab costs is measured in the engine.
  it.each([
    ["one batch of a million characters", [1000]],
    ["two batches just below the limit", [99, 99]],
  ])("closed tabs keep no more than their tails in the script heap: %s", (_name, thousands) => {
    setFlagsFromString("--expose-gc");
    const gc = runInNewContext("gc") as () => void;
    const heapUsed = () => {
      gc();
      return process.memoryUsage().heapUsed;
    };
    const tabs = 30;
    const before = heapUsed();
    for (let t = 0; t < tabs; t++) {
      for (const size of thousands) {
        // A flat one-byte string of its own per batch, as a delivery's text is.
        store().appendOutput(`t${t}`, Array.from({ length: size }, () => String.fromCharCode(97 + (t % 26)).repeat(1000)).join("") + "\n");
      }
      store().retireSession(`t${t}`);
    }
    const kept = heapUsed() - before;
    expect(store().sessions.t0.plainTextTail).toHaveLength(PLAIN_TEXT_TAIL_LIMIT);
    expect(kept).toBeLessThan(tabs * 1.5 * PLAIN_TEXT_TAIL_LIMIT);
  });

  it("extending an older tail does not change the newer one", () => {
    const base = OutputTail.empty.append("ab", 5);
    const newer = base.append("cd", 5);
    const sibling = base.append("XYZW", 5);
    expect([base.text(), newer.text(), sibling.text()]).toEqual(["ab", "abcd", "bXYZW"]);
  });
});

describe("terminal text store: records", () => {
  it("stamps output, input and snapshot times, and a missing record reads as fresh", () => {
    expect(store().sessions.t1).toBeUndefined();
    store().appendOutput("t1", "$ ");
    vi.setSystemTime(2_000);
    store().appendInput("t1", "ls\r");
    vi.setSystemTime(3_000);
    store().setSerializedSnapshot("t1", "snapshot");
    expect(store().sessions.t1).toMatchObject({
      plainTextTail: "$ ",
      lastInput: "ls\r",
      serializedSnapshot: "snapshot",
      lastOutputAt: 1_000,
      lastInputAt: 2_000,
      lastUpdatedAt: 3_000,
    });
    store().clearSession("t1");
    expect(store().sessions.t1).toMatchObject({ plainTextTail: "", lastInput: "", serializedSnapshot: "", lastOutputAt: 0 });
    store().resetSessions();
    expect(store().sessions).toEqual({});
  });

  it("answers recent text by characters and by lines, cleaned", () => {
    store().appendOutput("t1", "one\r\ntwo\r\n\x1b[31mthree\x1b[0m\r\nfour\r\nfive");
    expect(store().getRecentText("t1")).toBe("one\ntwo\nthree\nfour\nfive");
    expect(store().getRecentText("t1", 4)).toBe("five");
    expect(store().getRecentTextByLines("t1", 2)).toBe("four\nfive");
    expect(store().getRecentTextByLines("t1", 10)).toBe("one\ntwo\nthree\nfour\nfive");
    expect(store().getRecentText("nobody")).toBe("");
    expect(store().getRecentTextByLines("nobody")).toBe("");
  });
});
