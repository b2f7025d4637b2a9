import { afterEach, describe, expect, it } from "vitest";
import { currentWindowLabel, emitEvent, hasHostBridge, invoke, listen, setBridgeForTests, watchHostDeliveries } from "./bridge";

type Handler = (event: { event: string; payload: unknown; windowLabel?: string }) => void;

function fakeBridge(answers: Record<string, (args: unknown) => unknown>) {
  const calls: Array<[string, unknown]> = [];
  const listeners = new Map<string, Set<Handler>>();
  return {
    calls,
    fire(event: string, payload: unknown, windowLabel?: string) {
      for (const handler of listeners.get(event) ?? []) handler({ event, payload, windowLabel });
    },
    bridge: {
      windowLabel: "settings",
      invoke(cmd: string, args?: Record<string, unknown>) {
        calls.push([cmd, args]);
        const answer = answers[cmd];
        if (!answer) return Promise.reject(`Command ${cmd} not found`);
        return Promise.resolve(answer(args));
      },
      listen(event: string, handler: Handler) {
        const set = listeners.get(event) ?? new Set<Handler>();
        listeners.set(event, set);
        set.add(handler);
        return () => set.delete(handler);
      },
    },
  };
}

afterEach(() => setBridgeForTests(null));

describe("host bridge", () => {
  it("outside the shell, calls reject with a string and the window counts as main", async () => {
    expect(hasHostBridge()).toBe(false);
    expect(currentWindowLabel()).toBe("main");
    await expect(invoke("get_system_locale")).rejects.toBe("the host is not available (command get_system_locale)");
    expect(() => listen("menu-event", () => {})()).not.toThrow();
  });

  it("passes answers and error strings through unchanged", async () => {
    const fake = fakeBridge({ get_system_locale: () => "de-CH" });
    setBridgeForTests(fake.bridge);
    expect(currentWindowLabel()).toBe("settings");
    await expect(invoke("get_system_locale")).resolves.toBe("de-CH");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
  });

  it("sends window events to all windows or to one target, and stops listening", async () => {
    const fake = fakeBridge({ "event:emit": () => null, "event:emit_to": () => null });
    setBridgeForTests(fake.bridge);
    await emitEvent("marrowlark:config-sync", { a: 1 });
    await emitEvent("marrowlark:settings-open-tab", "themes", "settings");
    expect(fake.calls).toEqual([
      ["event:emit", { event: "marrowlark:config-sync", payload: { a: 1 } }],
      ["event:emit_to", { event: "marrowlark:settings-open-tab", payload: "themes", target: "settings" }],
    ]);
    const seen: unknown[] = [];
    const stop = listen("menu-event", (e) => seen.push(e.payload));
    fake.fire("menu-event", "quit");
    stop();
    fake.fire("menu-event", "about");
    expect(seen).toEqual(["quit"]);
  });

  it("tells delivery watchers of each delivered event before its handler runs, until they stop", () => {
    const fake = fakeBridge({});
    setBridgeForTests(fake.bridge);
    const order: string[] = [];
    const stopWatching = watchHostDeliveries(() => order.push("watcher"));
    listen("pty-output-1", (e) => order.push(String(e.payload)));
    fake.fire("pty-output-1", "a");
    stopWatching();
    fake.fire("pty-output-1", "b");
    expect(order).toEqual(["watcher", "a", "b"]);
  });
});
