import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "./bridge";
import { installFakeHost, type FakeHost } from "./testHost";
import { listenWindowBridgeRequests, sendWindowBridgeRequest, WINDOW_BRIDGE_REQUEST_EVENT, type WindowBridgeRequest } from "./windowBridge";

afterEach(() => {
  setBridgeForTests(null);
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("sending a bridge request", () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost("assistant");
  });

  // The request the page sent to main (the send goes out as the request starts).
  function sentRequest(): WindowBridgeRequest {
    expect(host.emitted()).toHaveLength(1);
    const [sent] = host.emitted();
    expect(sent.event).toBe(WINDOW_BRIDGE_REQUEST_EVENT);
    expect(sent.target).toBe("main");
    return sent.payload as WindowBridgeRequest;
  }

  const answerEvent = (request: WindowBridgeRequest) => `marrowlark:window-bridge-response:${request.requestId}`;

  it("sends its label, kind and payload to main and resolves with the answer", async () => {
    const reply = sendWindowBridgeRequest("assistant:get-terminal-context", { maxLines: 400 });
    const request = sentRequest();
    expect(request).toEqual({
      requestId: expect.stringMatching(/^[0-9a-f-]{36}$/),
      sourceWindowLabel: "assistant",
      kind: "assistant:get-terminal-context",
      payload: { maxLines: 400 },
    });
    host.deliver(answerEvent(request), { ok: true, payload: { activeTabId: null } }, "main");
    await expect(reply).resolves.toEqual({ activeTabId: null });
    expect(host.listenerCount(answerEvent(request))).toBe(0);
  });

  it.each([
    ["the main window's error", { ok: false, error: "Open or focus a terminal tab first." }, "Open or focus a terminal tab first."],
    ["a generic text for an empty error", { ok: false, error: "" }, "Bridge request failed for assistant:write-command."],
    ["a generic text for a malformed answer", null, "Bridge request failed for assistant:write-command."],
  ])("fails with %s", async (_name, answer, message) => {
    const reply = sendWindowBridgeRequest("assistant:write-command", { command: "ls", sendEnter: true });
    host.deliver(answerEvent(sentRequest()), answer, "main");
    await expect(reply).rejects.toThrow(message);
  });

  it("takes answers from the main window only", async () => {
    vi.useFakeTimers();
    const reply = sendWindowBridgeRequest("profiles:switch", { profile: "work" });
    const request = sentRequest();
    host.deliver(answerEvent(request), { ok: true, payload: { changed: true } }, "settings");
    host.deliver(answerEvent(request), { ok: true, payload: { changed: true } });
    host.deliver(answerEvent(request), { ok: true, payload: { changed: false } }, "main");
    await expect(reply).resolves.toEqual({ changed: false });
  });

  it("times out with the kind's message and ignores the late answer", async () => {
    vi.useFakeTimers();
    const reply = sendWindowBridgeRequest("assistant:get-terminal-context", { maxLines: 1 });
    const outcome = reply.then(
      (value) => ({ value }),
      (error: Error) => ({ error: error.message }),
    );
    const request = sentRequest();
    await vi.advanceTimersByTimeAsync(15_000);
    host.deliver(answerEvent(request), { ok: true, payload: "late" }, "main");
    await expect(outcome).resolves.toEqual({ error: "Timed out waiting for assistant:get-terminal-context from main." });
    expect(host.listenerCount(answerEvent(request))).toBe(0);
  });

  it("settles once: a second answer and the time-out after an answer change nothing", async () => {
    vi.useFakeTimers();
    const reply = sendWindowBridgeRequest("x", null, 50);
    const request = sentRequest();
    host.deliver(answerEvent(request), { ok: true, payload: 1 }, "main");
    host.deliver(answerEvent(request), { ok: false, error: "second" }, "main");
    await vi.advanceTimersByTimeAsync(100);
    await expect(reply).resolves.toBe(1);
  });

  it("fails with the sending error and stops waiting", async () => {
    vi.useFakeTimers();
    host.answers["event:emit_to"] = () => Promise.reject("event name is missing");
    await expect(sendWindowBridgeRequest("x", null)).rejects.toBe("event name is missing");
    expect(vi.getTimerCount()).toBe(0);
  });
});

describe("answering bridge requests", () => {
  let host: FakeHost;
  beforeEach(() => {
    host = installFakeHost("main");
    vi.spyOn(console, "warn").mockImplementation(() => undefined);
  });

  const request = (sourceWindowLabel: string, kind = "k"): WindowBridgeRequest => ({
    requestId: "id-1",
    sourceWindowLabel,
    kind,
    payload: { n: 1 },
  });

  it.each([
    ["the handler's result", async () => ({ value: 2 }), { ok: true, payload: { value: 2 } }],
    ["the thrown error's message", () => Promise.reject(new Error("no tab")), { ok: false, error: "no tab" }],
    ["a thrown text", () => Promise.reject("plain text"), { ok: false, error: "plain text" }],
  ])("answers the sender with %s", async (_name, handler, response) => {
    listenWindowBridgeRequests(handler);
    host.deliver(WINDOW_BRIDGE_REQUEST_EVENT, request("settings"), "settings");
    await vi.waitFor(() => expect(host.emitted()).toHaveLength(1));
    expect(host.emitted()[0]).toEqual({
      event: "marrowlark:window-bridge-response:id-1",
      payload: response,
      target: "settings",
    });
  });

  it.each([
    ["a window that may not ask", request("web-page-1"), "web-page-1"],
    ["the main window itself", request("main"), "main"],
    ["a window naming another as its source", request("settings"), "assistant"],
    ["an event without a sender", request("settings"), undefined],
    ["a request without an id", { ...request("settings"), requestId: "" }, "settings"],
  ])("drops a request from %s", async (_name, payload, sender) => {
    const handler = vi.fn();
    listenWindowBridgeRequests(handler);
    host.deliver(WINDOW_BRIDGE_REQUEST_EVENT, payload, sender);
    await Promise.resolve();
    expect(handler).not.toHaveBeenCalled();
    expect(host.emitted()).toEqual([]);
  });

  it("handles several requests at once, each answered under its own id", async () => {
    const pending: ((value: unknown) => void)[] = [];
    listenWindowBridgeRequests(() => new Promise((resolve) => pending.push(resolve)));
    host.deliver(WINDOW_BRIDGE_REQUEST_EVENT, { ...request("settings"), requestId: "a" }, "settings");
    host.deliver(WINDOW_BRIDGE_REQUEST_EVENT, { ...request("assistant"), requestId: "b" }, "assistant");
    await vi.waitFor(() => expect(pending).toHaveLength(2));
    pending[1]("second");
    pending[0]("first");
    await vi.waitFor(() => expect(host.emitted()).toHaveLength(2));
    expect(host.emitted().map(({ event, target, payload }) => [event, target, payload])).toEqual([
      ["marrowlark:window-bridge-response:b", "assistant", { ok: true, payload: "second" }],
      ["marrowlark:window-bridge-response:a", "settings", { ok: true, payload: "first" }],
    ]);
  });

  it("stops listening when asked", () => {
    const stop = listenWindowBridgeRequests(() => null);
    expect(host.listenerCount(WINDOW_BRIDGE_REQUEST_EVENT)).toBe(1);
    stop();
    expect(host.listenerCount(WINDOW_BRIDGE_REQUEST_EVENT)).toBe(0);
  });
});
