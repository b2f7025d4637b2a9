// The page's connection to the host: the only module that touches the injected bridge.
/** `windowLabel` is set for events sent by a window: the sender as the host knows it. */
export type HostEvent<T = unknown> = { event: string; payload: T; windowLabel?: string };
export type Unlisten = () => void;

interface Bridge {
  windowLabel: string;
  invoke(cmd: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: HostEvent) => void): Unlisten;
}

declare global {
  interface Window {
    __MARROWLARK_BRIDGE__?: Bridge;
  }
}

let override: Bridge | null = null;

function bridge(): Bridge | null {
  return override ?? window.__MARROWLARK_BRIDGE__ ?? null;
}

/** Tests put a fake bridge in place of the host's. */
export function setBridgeForTests(fake: Bridge | null): void {
  override = fake;
}

/** True when the page runs inside the application shell. */
export function hasHostBridge(): boolean {
  return bridge() !== null;
}

/** The label of this page's window ("main", "settings", "assistant"); "main" outside the shell. */
export function currentWindowLabel(): string {
  return bridge()?.windowLabel || "main";
}

/** Calls a host command; rejects with the host's error string. */
export function invoke<T>(cmd: string, args?: Record<string, unknown>): Promise<T> {
  const b = bridge();
  if (!b) return Promise.reject(`the host is not available (command ${cmd})`);
  return b.invoke(cmd, args) as Promise<T>;
}

const deliveryWatchers = new Set<() => void>();

/** Calls `watcher` before every event delivered to a listener of this page; returns the stop. */
export function watchHostDeliveries(watcher: () => void): Unlisten {
  deliveryWatchers.add(watcher);
  return () => void deliveryWatchers.delete(watcher);
}

/** Listens to a host or window event; the returned function stops listening. */
export function listen<T>(event: string, handler: (event: HostEvent<T>) => void): Unlisten {
  const b = bridge();
  if (!b) return () => {};
  return b.listen(event, (message) => {
    for (const watcher of deliveryWatchers) watcher();
    (handler as (event: HostEvent) => void)(message);
  });
}

/** Sends an event to every window (target omitted) or to the window with the given label. */
export function emitEvent(event: string, payload: unknown, target?: string): Promise<void> {
  return target === undefined ? invoke<void>("event:emit", { event, payload }) : invoke<void>("event:emit_to", { event, payload, target });
}

/** The labels of every open window of the application. */
export function getAllWindowLabels(): Promise<string[]> {
  return invoke<string[]>("window:get_all_windows");
}
