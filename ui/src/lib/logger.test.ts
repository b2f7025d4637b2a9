import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../host/bridge";
import { debugLogToBackend } from "../host/commands";
import {
  forceDebugLoggingOn,
  isDebugLogging,
  logDebug,
  logError,
  logWarn,
  serializeLogPayload,
  setDebugLogging,
  setLogSink,
  startWindowLogging,
} from "./logger";

type Call = { cmd: string; args?: Record<string, unknown> };

function fakeHost(label: string, answer: () => Promise<unknown> = () => Promise.resolve(null)) {
  const calls: Call[] = [];
  setBridgeForTests({
    windowLabel: label,
    invoke: (cmd, args) => {
      calls.push({ cmd, args });
      return answer();
    },
    listen: () => () => {},
  });
  return calls;
}

let consoleSpies: { log: ReturnType<typeof vi.spyOn>; warn: ReturnType<typeof vi.spyOn>; error: ReturnType<typeof vi.spyOn> };

beforeEach(() => {
  delete window.__MARROWLARK_DEBUG__;
  setLogSink(null);
  consoleSpies = {
    log: vi.spyOn(console, "log").mockImplementation(() => {}),
    warn: vi.spyOn(console, "warn").mockImplementation(() => {}),
    error: vi.spyOn(console, "error").mockImplementation(() => {}),
  };
});

afterEach(() => {
  vi.restoreAllMocks();
  setBridgeForTests(null);
});

describe("console lines", () => {
  it.each([
    { write: logError, debug: false, stream: "error", payload: { id: 3 }, detail: { id: 3 } },
    { write: logWarn, debug: false, stream: "warn", payload: null, detail: "" },
    { write: logDebug, debug: true, stream: "log", payload: undefined, detail: "" },
  ] as const)("$stream: scope prefix, payload as second argument", ({ write, debug, stream, payload, detail }) => {
    setDebugLogging(debug);
    write("tabs", "closed", payload);
    expect(consoleSpies[stream]).toHaveBeenCalledWith("[marrowlark:tabs] closed", detail);
  });

  it("drops debug entries unless debug mode holds exactly true", () => {
    logDebug("app", "quiet");
    (window as { __MARROWLARK_DEBUG__?: unknown }).__MARROWLARK_DEBUG__ = "yes";
    logDebug("app", "still quiet");
    expect(isDebugLogging()).toBe(false);
    expect(consoleSpies.log).not.toHaveBeenCalled();
  });
});

describe("serializeLogPayload", () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  it.each([
    { payload: undefined, text: undefined },
    { payload: null, text: "null" },
    { payload: "x", text: '"x"' },
    { payload: { a: [1, true] }, text: '{"a":[1,true]}' },
    { payload: circular, text: "[object Object]" },
    { payload: 10n, text: "10" },
  ])("$text", ({ payload, text }) => {
    expect(serializeLogPayload(payload)).toBe(text);
  });

  it("keeps a caught error's message and stack, also inside an object", () => {
    const error = Object.assign(new TypeError("spawn failed"), { code: 7 });
    for (const text of [serializeLogPayload(error), serializeLogPayload({ error })]) {
      expect(text).not.toContain("{}");
      const parsed = JSON.parse(text ?? "");
      const plain = parsed.error ?? parsed;
      expect(plain).toMatchObject({ name: "TypeError", message: "spawn failed", code: 7 });
      expect(plain.stack).toBe(error.stack);
    }
  });
});

describe("forwarding", () => {
  it("sends errors always, warnings and debug entries only in debug mode", () => {
    const sink = vi.fn();
    setLogSink(sink);
    logWarn("app", "w");
    logDebug("app", "d");
    logError("app", "e", { a: 1 });
    expect(sink.mock.calls).toEqual([["error", "app", "e", '{"a":1}']]);
    setDebugLogging(true);
    logWarn("app", "w");
    logDebug("app", "d", null);
    expect(sink.mock.calls.slice(1)).toEqual([
      ["warn", "app", "w", undefined],
      ["debug", "app", "d", "null"],
    ]);
  });

  it("main window: every entry reaches debug_log, payload as JSON text or null", async () => {
    const calls = fakeHost("main");
    startWindowLogging("main", debugLogToBackend);
    logDebug("terminal", "spawned", { id: 1 });
    logWarn("tabs", "no payload");
    logError("app", "boom", new Error("bad"));
    expect(calls.map((c) => c.args)).toEqual([
      { level: "debug", scope: "terminal", message: "spawned", payload: '{"id":1}' },
      { level: "warn", scope: "tabs", message: "no payload", payload: null },
      { level: "error", scope: "app", message: "boom", payload: expect.stringContaining('"message":"bad"') },
    ]);
    expect(calls.every((c) => c.cmd === "debug_log")).toBe(true);
  });

  it("a failing host call is dropped quietly", async () => {
    const calls = fakeHost("main", () => Promise.reject("the host is gone"));
    startWindowLogging("main", debugLogToBackend);
    logError("app", "boom");
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls).toHaveLength(1);
    expect(consoleSpies.error).toHaveBeenCalledTimes(1);
  });

  it.each(["settings", "assistant"])("%s window: console only, debug entries dropped", (label) => {
    const calls = fakeHost(label);
    startWindowLogging(label, debugLogToBackend);
    logDebug("app", "d");
    logWarn("app", "w");
    logError("app", "e");
    expect(calls).toEqual([]);
    expect(consoleSpies.log).not.toHaveBeenCalled();
    expect(consoleSpies.warn).toHaveBeenCalledTimes(1);
    expect(consoleSpies.error).toHaveBeenCalledTimes(1);
  });

  it("a changed debug setting keeps debug logging on and says so", () => {
    const sink = vi.fn();
    setLogSink(sink);
    forceDebugLoggingOn(false);
    expect(isDebugLogging()).toBe(true);
    expect(sink).toHaveBeenCalledWith("debug", "app", "Debug logging forced on", '{"configuredValue":false}');
  });
});

describe("debugLogToBackend", () => {
  it.each([
    { payload: undefined, sent: null },
    { payload: null, sent: "null" },
    { payload: '{"a":1}', sent: '{"a":1}' },
  ])("payload $payload is sent as $sent", async ({ payload, sent }) => {
    const calls = fakeHost("main");
    await debugLogToBackend("info", "app", "m", payload);
    expect(calls).toEqual([{ cmd: "debug_log", args: { level: "info", scope: "app", message: "m", payload: sent } }]);
  });
});
