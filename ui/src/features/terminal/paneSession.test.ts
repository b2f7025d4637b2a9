import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { clearSpawnedPtys, isPtySpawned } from "../../stores/spawnedPtys";
import { useTabStore } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { FLUSH_FALLBACK_MS } from "./outputPipe";
import { PaneSession } from "./paneSession";

const TAB_ID = "tab-1";
// A session's end is remembered for the page's life: each test gets a session of its own.
let PTY = 0;

// A widget that parses its writes when the test says so; its screen is what it has parsed.
function fakeWidget() {
  const widget = {
    cols: 120,
    rows: 30,
    written: [] as string[],
    screen: "",
    resets: 0,
    waiting: [] as { data: string; done?: () => void }[],
    write(data: string, done?: () => void) {
      widget.written.push(data);
      widget.waiting.push({ data, done });
    },
    writeln(data: string) {
      widget.write(data + "\r\n");
    },
    reset() {
      widget.resets += 1;
      widget.screen = "";
    },
    resize(cols: number, rows: number) {
      widget.cols = cols;
      widget.rows = rows;
    },
    parse() {
      for (const { data, done } of widget.waiting.splice(0)) {
        widget.screen += data;
        done?.();
      }
    },
  };
  return widget;
}

// A pane's session as the controller wires it: leaving keeps the widget's screen as the snapshot.
function pane() {
  const widget = fakeWidget();
  const seen = { batches: 0, restored: 0 };
  const session = new PaneSession({
    tabId: TAB_ID,
    widget,
    batched: () => (seen.batches += 1),
    restored: () => (seen.restored += 1),
    leaving: () => useTerminalTextStore.getState().setSerializedSnapshot(TAB_ID, widget.screen),
  });
  return { widget, session, seen };
}

let host: FakeHost;
const callsOf = (cmd: string) => host.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const output = (chunk: string) => host.deliver(`pty-output-${PTY}`, chunk);
const drain = () => vi.advanceTimersByTime(FLUSH_FALLBACK_MS);
const settle = async () => {
  for (let i = 0; i < 10; i += 1) await Promise.resolve();
};
// A spawn the test answers when it likes.
function heldSpawn() {
  const answer = { ok: (): void => {}, fail: (_error: string): void => {} };
  host.answers.spawn_pty = () =>
    new Promise((resolve, reject) => {
      answer.ok = () => resolve(null);
      answer.fail = reject;
    });
  return answer;
}

beforeEach(() => {
  PTY += 1;
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  host = installFakeHost("main");
  clearSpawnedPtys();
  useTerminalTextStore.getState().resetSessions();
  useTabStore.setState({ tabs: [{ id: TAB_ID, kind: "terminal", ptyId: PTY, title: "t", shell: "default", displayContent: null }] });
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  clearSpawnedPtys();
  setBridgeForTests(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("a pane's session", () => {
  it("listens before it spawns at the widget's size; output reaches widget, text store and host in order, then the exit line", async () => {
    const listening: Record<string, number>[] = [];
    host.answers.spawn_pty = () => {
      listening.push(host.listening());
      return null;
    };
    const a = pane();
    const detach = a.session.attach(PTY);
    await settle();
    expect(listening).toEqual([{ [`pty-output-${PTY}`]: 1, [`pty-exit-${PTY}`]: 1 }]);
    expect(callsOf("spawn_pty")).toEqual([{ id: PTY, cols: 120, rows: 30 }]);
    expect(isPtySpawned(PTY)).toBe(true);

    output("one ");
    output("two ");
    output("three ");
    expect(a.widget.written).toEqual(["one "]); // the idle widget's first chunk goes in at once
    drain();
    expect(a.widget.written).toEqual(["one ", "two three "]);
    expect(a.seen.batches).toBe(2);
    expect(a.session.parsing()).toBe(true);
    a.widget.parse();
    expect(a.session.parsing()).toBe(false);
    expect(callsOf("ack_pty_output")).toEqual([{ id: PTY, bytes: 14 }]);

    output("la");
    output("st");
    host.deliver(`pty-exit-${PTY}`, null);
    // the output still waiting for its frame goes in before the exit line
    expect(a.widget.written).toEqual(["one ", "two three ", "la", "st", "\r\n\x1b[31m[Process exited]\x1b[0m\r\n"]);
    expect(useTerminalTextStore.getState().sessions[TAB_ID].plainTextTail).toBe("one two three last");
    detach();
    expect(host.listening()).toEqual({});
  });

  it("a pane attached while the spawn is on its way waits for it instead of spawning again, then sizes the shell", async () => {
    const spawn = heldSpawn();
    const first = pane();
    first.session.attach(PTY)(); // detached before the answer, as in a remount
    const second = pane();
    second.widget.resize(80, 24);
    const detach = second.session.attach(PTY);
    spawn.ok();
    await settle();
    expect(callsOf("spawn_pty")).toEqual([{ id: PTY, cols: 120, rows: 30 }]);
    expect(callsOf("resize_pty")).toEqual([{ id: PTY, cols: 80, rows: 24 }]);
    expect(host.listening()).toEqual({ [`pty-output-${PTY}`]: 1, [`pty-exit-${PTY}`]: 1 });
    detach();
  });

  it.each([
    ["keeps its size", null, []],
    ["is fitted meanwhile", { cols: 100, rows: 40 }, [{ cols: 100, rows: 40 }]],
  ])("resizes the shell after the spawn only when the widget %s", async (_name, fitted, sizes) => {
    const expected = sizes.map((size) => ({ id: PTY, ...size }));
    const spawn = heldSpawn();
    const a = pane();
    const detach = a.session.attach(PTY);
    if (fitted) {
      a.widget.resize(fitted.cols, fitted.rows);
      a.session.resize(fitted.cols, fitted.rows); // before the answer: the shell is not there yet
    }
    expect(callsOf("resize_pty")).toEqual([]);
    spawn.ok();
    await settle();
    expect(callsOf("resize_pty")).toEqual(expected);
    a.session.resize(90, 20);
    expect(callsOf("resize_pty")).toEqual([...expected, { id: PTY, cols: 90, rows: 20 }]);
    detach();
  });

  it("a pane returning to a session restores its snapshot and what it missed at the old size, and is fitted once that is drawn", async () => {
    const a = pane();
    const detachA = a.session.attach(PTY);
    await settle();
    output("drawn ");
    drain();
    a.widget.parse();
    output("undrawn ");
    drain();
    a.widget.resize(100, 40);
    detachA();
    output("while away");

    const b = pane();
    const detachB = b.session.attach(PTY);
    expect(callsOf("spawn_pty")).toHaveLength(1);
    expect(b.widget.resets).toBe(1);
    expect(b.widget.written).toEqual(["drawn undrawn while away"]);
    expect({ cols: b.widget.cols, rows: b.widget.rows }).toEqual({ cols: 100, rows: 40 });
    expect(b.session.restoring).toBe(true);
    expect(b.seen.restored).toBe(0);
    b.widget.parse();
    expect(b.session.restoring).toBe(false);
    expect(b.seen.restored).toBe(1);
    // everything that arrived was acknowledged once: by the first pane and while no pane was there
    drain();
    expect(callsOf("ack_pty_output").reduce((sum, call) => sum + Number(call.bytes), 0)).toBe("drawn undrawn while away".length);
    detachB();
  });

  it("a failed spawn is written in red into the pane that asked, sizes nothing, and the next pane tries again", async () => {
    const spawn = heldSpawn();
    const a = pane();
    const detachA = a.session.attach(PTY);
    spawn.fail("no pseudo-terminals left");
    await settle();
    expect(a.widget.written).toEqual(["\r\n\x1b[31m[Failed to spawn process: no pseudo-terminals left]\x1b[0m\r\n"]);
    expect(isPtySpawned(PTY)).toBe(false);
    a.session.resize(80, 24);
    expect(callsOf("resize_pty")).toEqual([]);
    detachA();

    // A remount while the second try is on its way: the pane that left writes nothing, the one
    // that waits for the try sizes nothing.
    const retry = heldSpawn();
    const left = pane();
    left.session.attach(PTY)();
    const waiting = pane();
    const detachWaiting = waiting.session.attach(PTY);
    retry.fail("still none");
    await settle();
    expect(callsOf("spawn_pty")).toHaveLength(2);
    expect([left.widget.written, waiting.widget.written]).toEqual([[], []]);
    waiting.session.resize(80, 24);
    expect(callsOf("resize_pty")).toEqual([]);
    detachWaiting();
  });
});
