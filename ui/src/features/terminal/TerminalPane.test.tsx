import { act, StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { ANIMATION_RELEASE_GRACE_MS, AnimationHold } from "../../host/animation";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { useTabStore, type TerminalTab } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { terminalRegistry } from "../../stores/terminalRegistry";
import { clearSpawnedPtys, isPtySpawned, markPtySpawned, forgetPtySpawned } from "../../stores/spawnedPtys";
import { TerminalPane } from "./TerminalPane";
import { FLUSH_FALLBACK_MS } from "./outputPipe";
import { SNAPSHOT_DELAY_MS } from "./snapshots";

// A stand-in for the xterm widget: records what is written and lets the test play the user.
const widgets = vi.hoisted(() => [] as FakeTerminal[]);
// WebGL renderers made and not yet disposed; null makes loading fail as without WebGL.
const webgl = vi.hoisted(() => ({ live: 0, made: 0, fail: true }));
type Handler<T> = (value: T) => void;
interface FakeTerminal {
  cols: number;
  rows: number;
  options: Record<string, unknown>;
  written: string[];
  writeCallbacks: (() => void)[];
  resets: number;
  selection: string;
  keyHandler: ((event: KeyboardEvent) => boolean) | null;
  dataHandlers: Handler<string>[];
  resizeHandlers: Handler<{ cols: number; rows: number }>[];
  type(data: string): void;
  resize(cols: number, rows: number): void;
}

vi.mock("./terminalWidget", () => {
  const event =
    <T,>(list: Handler<T>[]) =>
    (handler: Handler<T>) => {
      list.push(handler);
      return { dispose: () => list.splice(list.indexOf(handler), 1) };
    };
  return {
    terminalTheme: () => ({}),
    syncViewportOncePerFrame: () => true,
    loadWebglRenderer: () => {
      if (webgl.fail) throw new Error("WebGL2 is not supported");
      webgl.live += 1;
      webgl.made += 1;
      return { dispose: () => (webgl.live -= 1) };
    },
    createTerminalWidget: () => {
      const t = {
        cols: 120,
        rows: 30,
        options: {},
        written: [] as string[],
        writeCallbacks: [] as (() => void)[],
        resets: 0,
        selection: "",
        keyHandler: null as ((event: KeyboardEvent) => boolean) | null,
        dataHandlers: [] as Handler<string>[],
        resizeHandlers: [] as Handler<{ cols: number; rows: number }>[],
        open() {},
        focus() {},
        refresh() {},
        dispose() {},
        clear() {},
        selectAll() {},
        reset() {
          t.resets += 1;
        },
        write(data: string, done?: () => void) {
          t.written.push(data);
          if (done) t.writeCallbacks.push(done);
        },
        writeln(data: string) {
          t.written.push(data + "\r\n");
        },
        hasSelection: () => t.selection !== "",
        getSelection: () => t.selection,
        attachCustomKeyEventHandler(handler: (event: KeyboardEvent) => boolean) {
          t.keyHandler = handler;
        },
        onData: null as unknown,
        onResize: null as unknown,
        onWriteParsed: () => ({ dispose() {} }),
        type(data: string) {
          t.dataHandlers.forEach((h) => h(data));
        },
        resize(cols: number, rows: number) {
          t.cols = cols;
          t.rows = rows;
          t.resizeHandlers.forEach((h) => h({ cols, rows }));
        },
      };
      t.onData = event(t.dataHandlers);
      t.onResize = event(t.resizeHandlers);
      widgets.push(t);
      return {
        terminal: t,
        fit: { fit() {} },
        search: { findNext: () => false, findPrevious: () => false },
        serializer: { serialize: () => "SNAPSHOT" },
      };
    },
  };
});

const TAB: TerminalTab = { id: "tab-1", kind: "terminal", ptyId: 7, title: "term1", shell: "default", displayContent: null };

let host: FakeHost;
let root: Root | null = null;
let container: HTMLElement;

function mount(element = <TerminalPane tabId="tab-1" ptyId={7} isVisible isFocused />) {
  root = createRoot(container);
  act(() => root!.render(element));
}

function unmount() {
  act(() => root?.unmount());
  root = null;
}

const callsOf = (cmd: string) => host.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
const lastWidget = () => widgets[widgets.length - 1];
const nextFrame = () => act(() => new Promise((resolve) => requestAnimationFrame(() => resolve(undefined))));

beforeEach(() => {
  host = installFakeHost("main");
  container = document.createElement("div");
  document.body.appendChild(container);
  widgets.length = 0;
  clearSpawnedPtys();
  useTerminalTextStore.getState().resetSessions();
  useTabStore.setState({ tabs: [TAB], activeTabId: TAB.id, workspaceLayout: null, visibleTabIds: [TAB.id] });
  vi.spyOn(console, "warn").mockImplementation(() => undefined);
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  unmount();
  setBridgeForTests(null);
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

describe("starting the session", () => {
  it("listens to output and exit before it asks for the spawn, with the widget's size", async () => {
    const listenersAtSpawn: number[] = [];
    host.answers.spawn_pty = () => {
      listenersAtSpawn.push(host.listenerCount("pty-output-7"), host.listenerCount("pty-exit-7"));
      return null;
    };
    mount();
    await vi.waitFor(() => expect(isPtySpawned(7)).toBe(true));
    expect(listenersAtSpawn).toEqual([1, 1]);
    expect(callsOf("spawn_pty")).toEqual([{ id: 7, cols: 120, rows: 30 }]);
    expect(callsOf("spawn_pty_with_shell")).toEqual([]);
  });

  it.each([
    [{ shell: "/bin/zsh" }, { shell: "/bin/zsh" }],
    [
      { shell: "default", cwd: "/srv/app" },
      { shell: null, cwd: "/srv/app" },
    ],
  ])("starts the tab's own shell or folder when it has one (%j)", async (tab, sent) => {
    useTabStore.setState({ tabs: [{ ...TAB, ...tab }] });
    mount();
    await vi.waitFor(() => expect(callsOf("spawn_pty_with_shell")).toEqual([{ id: 7, cols: 120, rows: 30, ...sent }]));
    expect(callsOf("spawn_pty")).toEqual([]);
  });

  it.each([
    ["React's double mount", true],
    ["a remount while the spawn is on its way", false],
  ])("spawns once under %s", async (_name, strict) => {
    let answer: (value: null) => void = () => {};
    host.answers.spawn_pty = () => new Promise((resolve) => (answer = resolve));
    const pane = <TerminalPane tabId="tab-1" ptyId={7} isVisible isFocused />;
    if (strict) mount(<StrictMode>{pane}</StrictMode>);
    else {
      mount(pane);
      unmount();
      mount(pane);
    }
    await act(async () => answer(null));
    expect(callsOf("spawn_pty")).toHaveLength(1);
    expect(isPtySpawned(7)).toBe(true);
    expect(host.listenerCount("pty-output-7")).toBe(1);
    // the pane that waited for the spawn resizes the shell like the one that asked for it
    act(() => lastWidget().resize(80, 24));
    expect(callsOf("resize_pty").at(-1)).toEqual({ id: 7, cols: 80, rows: 24 });
  });

  it("writes a failed spawn into the widget in red", async () => {
    host.answers.spawn_pty = () => Promise.reject("this system does not support conpty");
    mount();
    await vi.waitFor(() => expect(lastWidget().written).toContain("\r\n\x1b[31m[Failed to spawn process: this system does not support conpty]\x1b[0m\r\n"));
    expect(isPtySpawned(7)).toBe(false);
  });

  it("resizes the shell only after the spawn, and then to the size the widget has by then", async () => {
    let answer: (value: null) => void = () => {};
    host.answers.spawn_pty = () => new Promise((resolve) => (answer = resolve));
    mount();
    act(() => lastWidget().resize(100, 40));
    expect(callsOf("resize_pty")).toEqual([]);
    await act(async () => answer(null));
    expect(callsOf("resize_pty")).toEqual([{ id: 7, cols: 100, rows: 40 }]);
    act(() => lastWidget().resize(90, 20));
    expect(callsOf("resize_pty")).toEqual([
      { id: 7, cols: 100, rows: 40 },
      { id: 7, cols: 90, rows: 20 },
    ]);
  });
});

describe("mounting again for a session this window started", () => {
  it.each([
    ["the snapshot", { serializedSnapshot: "\x1b[1mSNAP\x1b[0m", tail: "raw tail" }, ["\x1b[1mSNAP\x1b[0m"]],
    ["the raw tail without a snapshot", { serializedSnapshot: "", tail: "raw tail" }, ["raw tail"]],
    ["nothing when both are empty", { serializedSnapshot: "", tail: "" }, []],
  ])("restores %s and sends no spawn", (_name, saved, expected) => {
    markPtySpawned(7);
    const store = useTerminalTextStore.getState();
    if (saved.tail) store.appendOutput("tab-1", saved.tail);
    if (saved.serializedSnapshot) store.setSerializedSnapshot("tab-1", saved.serializedSnapshot);
    mount();
    expect(callsOf("spawn_pty")).toEqual([]);
    expect(lastWidget().written).toEqual(expected);
    expect(lastWidget().resets).toBe(expected.length);
    expect(host.listenerCount("pty-output-7")).toBe(1);
  });

  it("restores the snapshot and then all output the widget had not drawn or that came while no pane was there", async () => {
    mount();
    await vi.waitFor(() => expect(isPtySpawned(7)).toBe(true));
    act(() => host.deliver("pty-output-7", "drawn "));
    await nextFrame();
    act(() => lastWidget().writeCallbacks.forEach((done) => done()));
    act(() => host.deliver("pty-output-7", "undrawn "));
    await nextFrame();
    unmount();
    act(() => host.deliver("pty-output-7", "while away"));
    expect(useTerminalTextStore.getState().sessions["tab-1"].plainTextTail).toBe("drawn undrawn while away");
    mount();
    expect(callsOf("spawn_pty")).toHaveLength(1);
    expect(lastWidget().written).toEqual(["SNAPSHOTundrawn while away"]);
  });
});

describe("output", () => {
  it("is snapshotted once the widget has parsed it, not while the page is still behind", async () => {
    mount();
    await vi.waitFor(() => expect(isPtySpawned(7)).toBe(true));
    const snapshot = () => useTerminalTextStore.getState().sessions["tab-1"].serializedSnapshot;
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      act(() => host.deliver("pty-output-7", "flood"));
      act(() => vi.advanceTimersByTime(FLUSH_FALLBACK_MS + SNAPSHOT_DELAY_MS * 3));
      expect(lastWidget().written).toEqual(["flood"]);
      expect(snapshot()).toBe("");
      act(() => lastWidget().writeCallbacks.forEach((done) => done()));
      act(() => vi.advanceTimersByTime(SNAPSHOT_DELAY_MS));
      expect(snapshot()).toBe("SNAPSHOT");
    } finally {
      vi.useRealTimers();
    }
  });

  it("goes into the widget and the text store, at once into an idle widget and then joined per frame, and is acknowledged once parsed", async () => {
    mount();
    await vi.waitFor(() => expect(isPtySpawned(7)).toBe(true));
    act(() => {
      host.deliver("pty-output-7", "one ");
      host.deliver("pty-output-7", "two ");
      host.deliver("pty-output-7", "three");
    });
    await nextFrame();
    const t = lastWidget();
    expect(t.written).toEqual(["one ", "two three"]);
    expect(useTerminalTextStore.getState().sessions["tab-1"].plainTextTail).toBe("one two three");
    expect(callsOf("ack_pty_output")).toEqual([]);
    act(() => t.writeCallbacks.forEach((done) => done()));
    expect(callsOf("ack_pty_output")).toEqual([{ id: 7, bytes: 13 }]);
  });

  it("acknowledges what it never parsed when it unmounts, and keeps acknowledging while away", async () => {
    mount();
    await vi.waitFor(() => expect(isPtySpawned(7)).toBe(true));
    act(() => host.deliver("pty-output-7", "12345"));
    await nextFrame();
    act(() => host.deliver("pty-output-7", "678"));
    unmount();
    expect(callsOf("ack_pty_output")).toEqual([{ id: 7, bytes: 8 }]);
    expect(host.listenerCount("pty-output-7")).toBe(1); // the detached acknowledger
    act(() => host.deliver("pty-output-7", "x".repeat(70_000)));
    expect(callsOf("ack_pty_output")).toEqual([
      { id: 7, bytes: 8 },
      { id: 7, bytes: 70_000 },
    ]);
    mount();
    expect(host.listenerCount("pty-output-7")).toBe(1); // the pane's own, the other is gone
    unmount();
    forgetPtySpawned(7); // the tab store closed the session
    expect(host.listenerCount("pty-output-7")).toBe(0);
  });

  it("shows the exit once, in red, after the output before it", async () => {
    mount();
    await vi.waitFor(() => expect(isPtySpawned(7)).toBe(true));
    act(() => {
      host.deliver("pty-output-7", "bye");
      host.deliver("pty-exit-7", null);
    });
    expect(lastWidget().written).toEqual(["bye", "\r\n\x1b[31m[Process exited]\x1b[0m\r\n"]);
    expect(container.querySelector('[data-testid="terminal-pane-tab-1"]')).not.toBeNull();
  });
});

describe("renderer", () => {
  it("uses WebGL only while the pane is shown", () => {
    Object.assign(webgl, { live: 0, made: 0, fail: false });
    try {
      mount(<TerminalPane tabId="tab-1" ptyId={7} isVisible={false} isFocused={false} />);
      expect(webgl).toMatchObject({ live: 0, made: 0 });
      act(() => root!.render(<TerminalPane tabId="tab-1" ptyId={7} isVisible isFocused />));
      expect(webgl).toMatchObject({ live: 1, made: 1 });
      act(() => window.dispatchEvent(new Event("focus")));
      expect(webgl).toMatchObject({ live: 1, made: 1 });
      act(() => root!.render(<TerminalPane tabId="tab-1" ptyId={7} isVisible={false} isFocused={false} />));
      expect(webgl).toMatchObject({ live: 0, made: 1 });
      act(() => window.dispatchEvent(new Event("focus")));
      expect(webgl).toMatchObject({ live: 0, made: 1 });
    } finally {
      webgl.fail = true;
    }
  });

  it("in a window that composites only while an effect animates, falls back to the DOM renderer, and uses WebGL while an animation holds the window", () => {
    Object.assign(webgl, { live: 0, made: 0, fail: false });
    window.__MARROWLARK_COMPOSITING__ = "while-animating";
    const runtime = () => terminalRegistry.getRuntime("tab-1");
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    try {
      mount();
      act(() => window.dispatchEvent(new Event("focus")));
      expect(webgl).toMatchObject({ live: 0, made: 0 });
      expect(runtime()).toMatchObject({ renderer: "canvas", webglRequested: true });
      const effect = new AnimationHold();
      act(() => effect.set(true));
      expect(webgl).toMatchObject({ live: 1, made: 1 });
      expect(runtime()).toMatchObject({ renderer: "webgl", webglRequested: true });
      act(() => effect.set(false));
      act(() => vi.advanceTimersByTime(ANIMATION_RELEASE_GRACE_MS));
      expect(webgl).toMatchObject({ live: 0, made: 1 });
      expect(runtime()).toMatchObject({ renderer: "canvas", webglRequested: true });
    } finally {
      vi.useRealTimers();
      webgl.fail = true;
      delete window.__MARROWLARK_COMPOSITING__;
    }
  });
});

describe("input", () => {
  it("sends each keystroke and records it as the last input", async () => {
    mount();
    act(() => lastWidget().type("l"));
    act(() => lastWidget().type("\x03"));
    expect(callsOf("write_to_pty")).toEqual([
      { id: 7, data: "l" },
      { id: 7, data: "\x03" },
    ]);
    expect(useTerminalTextStore.getState().sessions["tab-1"].lastInput).toBe("\x03");
  });

  it("pastes a long text in slices, in order, between the paste markers", async () => {
    mount();
    const paste = new Event("paste", { bubbles: true, cancelable: true }) as ClipboardEvent;
    Object.defineProperty(paste, "clipboardData", { value: { getData: () => "p".repeat(16_385) } });
    container.querySelector(".terminal-viewport-host")!.dispatchEvent(paste);
    expect(paste.defaultPrevented).toBe(true);
    await vi.waitFor(() => expect(callsOf("write_to_pty")).toHaveLength(7));
    const data = callsOf("write_to_pty").map((args) => String(args.data));
    expect(data[0]).toBe("\x1b[200~");
    expect(data[6]).toBe("\x1b[201~");
    expect(data.slice(1, 6).map((s) => s.length)).toEqual([4096, 4096, 4096, 4096, 1]);
  });

  it.each([
    ["with a selection the copy chord copies and is consumed", "selected", false, []],
    ["without one it reaches the shell", "", true, []],
  ])("%s", (_name, selection, passed, writes) => {
    mount();
    const t = lastWidget();
    t.selection = selection;
    const event = new KeyboardEvent("keydown", { key: "c", ctrlKey: true });
    expect(t.keyHandler!(event)).toBe(passed);
    expect(callsOf("write_to_pty")).toEqual(writes);
  });
});

describe("close button", () => {
  it("is disabled with one tab and says why", () => {
    mount();
    const button = container.querySelector<HTMLButtonElement>(".terminal-pane-close")!;
    expect(button.disabled).toBe(true);
    expect(button.title).toBe("At least one terminal must remain open");
    expect(button.getAttribute("aria-label")).toBe("Close terminal term1");
  });

  it("is not shown in a split layout", () => {
    useTabStore.setState({ workspaceLayout: { type: "leaf", id: "l", tabId: "tab-1" } as never });
    mount();
    expect(container.querySelector(".terminal-pane-close")).toBeNull();
  });
});
