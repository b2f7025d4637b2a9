// A stand-in for the application shell in tests: records calls, answers them from a table, and
// delivers events to the page's listeners as the shell would.
import { setBridgeForTests, type HostEvent } from "./bridge";

type Handler = (event: HostEvent) => void;
export type HostCall = { cmd: string; args: Record<string, unknown> };

export type FakeHost = {
  calls: HostCall[];
  /** Answers by command name; a throwing or rejecting answer fails the call with that value. */
  answers: Record<string, (args: Record<string, unknown>) => unknown>;
  deliver(event: string, payload: unknown, windowLabel?: string): void;
  listenerCount(event: string): number;
  /** Each event with listeners, and how many it has. */
  listening(): Record<string, number>;
  emitted(): { event: string; payload: unknown; target?: string }[];
};

export function installFakeHost(windowLabel: string): FakeHost {
  const listeners = new Map<string, Set<Handler>>();
  const host: FakeHost = {
    calls: [],
    answers: {},
    deliver(event, payload, sender) {
      const message: HostEvent = sender === undefined ? { event, payload } : { event, payload, windowLabel: sender };
      for (const handler of Array.from(listeners.get(event) ?? [])) handler(message);
    },
    listenerCount: (event) => listeners.get(event)?.size ?? 0,
    listening: () => Object.fromEntries(Array.from(listeners, ([event, set]) => [event, set.size] as const).filter(([, size]) => size > 0)),
    emitted: () =>
      host.calls
        .filter((call) => call.cmd === "event:emit" || call.cmd === "event:emit_to")
        .map(({ args }) => ({ event: String(args.event), payload: args.payload, target: args.target as string | undefined })),
  };
  setBridgeForTests({
    windowLabel,
    async invoke(cmd, args) {
      const call = { cmd, args: args ?? {} };
      host.calls.push(call);
      const answer = host.answers[cmd];
      return answer ? answer(call.args) : null;
    },
    listen(event, handler) {
      let set = listeners.get(event);
      if (!set) listeners.set(event, (set = new Set()));
      set.add(handler);
      return () => {
        set.delete(handler);
      };
    },
  });
  return host;
}

/** A main-window shell that knows which windows are open and creates them on request. */
export function installShellWithWindows(...open: string[]): FakeHost {
  const host = installFakeHost("main");
  const labels = new Set(["main", ...open]);
  host.answers["window:get_all_windows"] = () => [...labels];
  host.answers["webview:create_webview_window"] = (args) => {
    labels.add(String(args.label));
    return null;
  };
  // The shell's one map for every window: here each new URL simply gets the next number.
  const byUrl = new Map<string, string>();
  host.answers["window:web_page_label"] = (args) => {
    const url = String(args.url);
    if (!byUrl.has(url)) byUrl.set(url, `${String(args.label)}-n${byUrl.size + 1}`);
    return byUrl.get(url);
  };
  return host;
}
