import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import fc from "fast-check";
import { hostileJson, hostileText } from "./hostileValues.testing";
import { forgetSecretsForTests, setSecretSource } from "./secretMask";
import {
  ALLOWED_PROPERTY_KEYS,
  BATCH_SIZE,
  DROP_REPORT_MS,
  FLUSH_DELAY_MS,
  INSTALL_KEY_PREFIX,
  MAX_TEXT_VALUE_LENGTH,
  QUEUE_KEY,
  QUEUE_LIMIT,
  SESSION_KEY,
  analyticsIdentity,
  STORE_DELAY_MS,
  configureAnalytics,
  flushAnalytics,
  persistAnalyticsQueue,
  recordHeldEvents,
  resetAnalyticsForTests,
  trackEvent,
  type QueuedEvent,
  type UsageBatch,
} from "./usage";

const BASE = "https://site.test/mrlk-metrics";
/** The stored queue, once the pending write of the window's queue is done. */
const queue = (): QueuedEvent[] => (persistAnalyticsQueue(), JSON.parse(localStorage.getItem(QUEUE_KEY) ?? "[]"));

let posts: UsageBatch[];
let answer: () => Promise<Response>;
let warn: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  localStorage.clear();
  resetAnalyticsForTests();
  forgetSecretsForTests();
  posts = [];
  answer = async () => new Response("{}", { status: 200 });
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => (posts.push(JSON.parse(String(init.body))), answer())),
  );
  warn = vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  resetAnalyticsForTests();
  vi.useRealTimers();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

const enable = (profile = "default") => configureAnalytics({ enabled: true, endpointBaseUrl: `${BASE}//`, profile });

describe("identity", () => {
  it("makes one install id per profile and one session id shared by all", () => {
    const first = enable("work");
    expect(first.firstRun).toBe(true);
    expect(enable("work")).toEqual({ installId: first.installId, firstRun: false });
    const other = enable("");
    expect(other.firstRun).toBe(true);
    expect(localStorage.getItem(`${INSTALL_KEY_PREFIX}.default`)).toBe(other.installId);
    expect(analyticsIdentity().sessionId).toBe(localStorage.getItem(SESSION_KEY));
    expect(analyticsIdentity()).toMatchObject({ installId: other.installId, appVersion: "0.9.3" });
  });
});

describe("queue", () => {
  it("sends at the 20th event; the 19th only arms the two-minute timer", async () => {
    vi.useFakeTimers();
    enable();
    for (let i = 1; i < BATCH_SIZE; i++) trackEvent("tab_created", { tabCount: i });
    await flushPending();
    expect(posts).toHaveLength(0);
    trackEvent("tab_created", { tabCount: BATCH_SIZE });
    await flushPending();
    expect(posts).toHaveLength(1);
    expect(posts[0].events).toHaveLength(BATCH_SIZE);
    expect(queue()).toHaveLength(0);

    trackEvent("tab_closed", { tabCount: 1 });
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS - 1);
    expect(posts).toHaveLength(1);
    await vi.advanceTimersByTimeAsync(1);
    expect(posts).toHaveLength(2);
  });

  it("drops the oldest past the cap with a warning", async () => {
    enable();
    localStorage.setItem(QUEUE_KEY, JSON.stringify(oldEvents(QUEUE_LIMIT)));
    vi.stubGlobal(
      "fetch",
      vi.fn(() => new Promise(() => {})),
    );
    trackEvent("tab_closed", {});
    await Promise.resolve();
    const stored = queue();
    expect(stored).toHaveLength(QUEUE_LIMIT);
    expect(stored[0].id).toBe("old-1");
    expect(stored.at(-1)?.name).toBe("tab_closed");
    expect(warn).toHaveBeenCalledWith(
      "[marrowlark:analytics] Dropped oldest queued analytics events because the local buffer hit its cap",
      expect.objectContaining({ droppedCount: 1, queueLimit: QUEUE_LIMIT }),
    );
  });

  it("a flood of events costs one stored write and one drop warning, not one per event", async () => {
    vi.useFakeTimers();
    enable();
    localStorage.setItem(QUEUE_KEY, JSON.stringify(oldEvents(QUEUE_LIMIT)));
    vi.stubGlobal(
      "fetch",
      vi.fn(() => new Promise(() => {})),
    );
    const writes = countQueueWrites();
    const drops = () => (warn.mock.calls as unknown[][]).filter(([message]) => String(message).includes("Dropped oldest queued"));
    const flood = (count: number, from: number) => {
      for (let i = 0; i < count; i++) trackEvent("control_cli_tabs", { tabCount: from + i });
    };

    flood(2000, 0);
    await vi.advanceTimersByTimeAsync(0);
    expect(drops().map(([, fields]) => fields)).toEqual([{ droppedCount: 2000, queueLimit: QUEUE_LIMIT }]);
    expect(writes()).toBe(0);
    await vi.advanceTimersByTimeAsync(STORE_DELAY_MS);
    expect(writes()).toBe(1);
    const stored = queue();
    expect(stored).toHaveLength(QUEUE_LIMIT);
    expect(stored.at(-1)?.props.tabCount).toBe(1999);

    // Drops that go on are summed into one warning a minute; a quiet minute ends the burst. The
    // stored copy is written at most once per STORE_DELAY_MS.
    const writesBefore = writes();
    for (let second = 0; second < 90; second++) {
      flood(20, 10_000 + second * 20);
      await vi.advanceTimersByTimeAsync(1000);
    }
    await vi.advanceTimersByTimeAsync(2 * DROP_REPORT_MS);
    const counts = drops().map(([, fields]) => (fields as { droppedCount: number }).droppedCount);
    expect(counts).toHaveLength(3);
    expect(counts[0]).toBe(2000);
    expect(counts[1] + counts[2]).toBe(20 * 90);
    expect(writes() - writesBefore).toBeLessThanOrEqual((90 * 1000) / STORE_DELAY_MS);

    flood(1, 99_999);
    await vi.advanceTimersByTimeAsync(0);
    expect(drops().at(-1)?.[1]).toEqual({ droppedCount: 1, queueLimit: QUEUE_LIMIT });
  });

  it("after a failed flush a site that is down is asked again by the timer, not every 20 events", async () => {
    vi.useFakeTimers();
    enable();
    answer = async () => new Response("", { status: 503 });
    const failures = () => (warn.mock.calls as unknown[][]).filter(([message]) => String(message).includes("keeping queue for retry")).length;
    for (let i = 0; i < 200; i++) trackEvent("control_cli_status", { tabCount: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect([posts.length, failures()]).toEqual([1, 1]);
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS);
    expect([posts.length, failures()]).toEqual([2, 2]);
    answer = async () => new Response("{}", { status: 200 });
    await vi.advanceTimersByTimeAsync(FLUSH_DELAY_MS);
    expect(queue()).toHaveLength(200 - BATCH_SIZE);
    // Once the site answers again, a full batch goes at once as before.
    trackEvent("control_cli_status", { tabCount: 1 });
    await vi.advanceTimersByTimeAsync(0);
    expect(posts).toHaveLength(4);
  });

  it("queues nothing and sends nothing while switched off", async () => {
    configureAnalytics({ enabled: false, endpointBaseUrl: BASE, profile: "default" });
    trackEvent("app_opened", { surface: "main" }, { immediate: true });
    await flushAnalytics();
    expect(localStorage.getItem(QUEUE_KEY)).toBeNull();
    expect(fetch).not.toHaveBeenCalled();
  });

  it("holds what the page records before its metrics are set up, records it after the window's opening, or drops it when off", () => {
    trackEvent("tab_created", { tabCount: 1 });
    enable();
    trackEvent("app_opened", { surface: "main" }, { immediate: true });
    recordHeldEvents();
    expect(queue().map((event) => event.name)).toEqual(["app_opened", "tab_created"]);

    resetAnalyticsForTests();
    localStorage.clear();
    trackEvent("tab_created", { tabCount: 1 });
    configureAnalytics({ enabled: false, endpointBaseUrl: BASE, profile: "default" });
    recordHeldEvents();
    expect(localStorage.getItem(QUEUE_KEY)).toBeNull();
  });

  it("sends the events of two profiles in separate batches, the first profile's first", async () => {
    enable("alpha");
    trackEvent("tab_created", { tabCount: 1 });
    enable("beta");
    trackEvent("tab_created", { tabCount: 2 });
    trackEvent("tab_created", { tabCount: 3 });
    const [alpha, beta] = [localStorage.getItem(`${INSTALL_KEY_PREFIX}.alpha`), localStorage.getItem(`${INSTALL_KEY_PREFIX}.beta`)];
    await flushAnalytics();
    await flushAnalytics();
    expect(posts.map((batch) => [batch.installId, batch.events.map((event) => event.props.tabCount)])).toEqual([
      [alpha, [1]],
      [beta, [2, 3]],
    ]);
    expect(posts[0]).toMatchObject({ appId: "marrowlark", appVersion: "0.9.3", sessionId: localStorage.getItem(SESSION_KEY) });
    expect(fetch).toHaveBeenCalledWith(`${BASE}/api/v1/ingest`, expect.objectContaining({ method: "POST", keepalive: true }));
  });

  it("keeps events recorded while a batch is on its way", async () => {
    enable();
    let release!: () => void;
    answer = () => new Promise((resolve) => (release = () => resolve(new Response("{}", { status: 200 }))));
    trackEvent("app_opened", { surface: "main" }, { immediate: true });
    const flushing = flushAnalytics();
    trackEvent("tab_created", { tabCount: 1 });
    release();
    await flushing;
    expect(queue().map((event) => event.name)).toEqual(["tab_created"]);
    expect(posts).toHaveLength(1);
  });

  it("events for at once recorded together leave in one batch, none left for the timer", async () => {
    enable();
    trackEvent("app_installed", { surface: "main" }, { immediate: true });
    trackEvent("app_opened", { surface: "main" }, { immediate: true });
    await vi.waitFor(() => expect(queue()).toEqual([]));
    expect(posts.map((batch) => batch.events.map((event) => event.name))).toEqual([["app_installed", "app_opened"]]);
  });
});

describe("properties", () => {
  it("keeps only allowed keys with plain values, and adds os, locale and version", async () => {
    enable();
    trackEvent("share_button_clicked", {
      surface: "status-bar",
      hasNative: true,
      panelName: { nested: 1 } as unknown as string,
      tabCount: Number.NaN,
      success: false,
      locale: "xx-test",
    });
    expect(queue()[0].props).toEqual({ surface: "status-bar", success: false, locale: "xx-test", os: expect.any(String), appVersion: "0.9.3" });
  });

  it.each([
    ["a web page's display key loses its address", { displayKey: "web:https://bank.example/account?id=42" }, { displayKey: "web" }],
    ["other display keys stay", { displayKey: "marrowlark-direct-vote-page" }, { displayKey: "marrowlark-direct-vote-page" }],
    ["a known API key is masked", { model: "sk-live-123456" }, { model: "••••••••" }],
    ["a long text is capped", { model: "m".repeat(500) }, { model: "m".repeat(MAX_TEXT_VALUE_LENGTH) }],
  ])("%s", (_name, props, expected) => {
    setSecretSource(() => ["sk-live-123456"]);
    enable();
    trackEvent("x", props);
    expect(queue()[0].props).toMatchObject(expected);
  });

  it("never throws and sends only allowed keys, whatever the caller passes", () => {
    enable();
    vi.stubGlobal(
      "fetch",
      vi.fn(() => new Promise(() => {})),
    );
    fc.assert(
      fc.property(hostileText, fc.oneof(hostileJson, fc.dictionary(fc.constantFrom(...ALLOWED_PROPERTY_KEYS, "hasNative"), hostileJson)), (name, props) => {
        localStorage.removeItem(QUEUE_KEY);
        resetAnalyticsForTests();
        enable();
        expect(() => trackEvent(name, props as never)).not.toThrow();
        for (const event of queue()) {
          for (const [key, value] of Object.entries(event.props)) {
            expect(ALLOWED_PROPERTY_KEYS.has(key)).toBe(true);
            expect(["string", "number", "boolean"]).toContain(typeof value);
            if (typeof value === "string") expect(Array.from(value).length).toBeLessThanOrEqual(MAX_TEXT_VALUE_LENGTH);
          }
        }
      }),
    );
  });
});

describe("failures never reach the caller", () => {
  it.each([
    [
      "a full storage",
      () =>
        vi.spyOn(Storage.prototype, "setItem").mockImplementation((key) => {
          if (key === QUEUE_KEY) throw new DOMException("full", "QuotaExceededError");
        }),
    ],
    ["a broken queue in storage", () => localStorage.setItem(QUEUE_KEY, "{not json")],
    ["storage that cannot be reached", () => vi.stubGlobal("localStorage", undefined)],
  ])("%s drops the event", (_name, breakIt) => {
    enable();
    breakIt();
    const throwing = {
      get surface(): string {
        throw new Error("getter");
      },
    };
    expect(() => trackEvent("tab_created", { tabCount: 1 })).not.toThrow();
    expect(() => trackEvent("tab_created", throwing as never)).not.toThrow();
    expect(() => analyticsIdentity()).not.toThrow();
  });
});

/** Counts the writes of the stored queue from here on (the window's storage is wrapped). */
function countQueueWrites(): () => number {
  const real = localStorage;
  let count = 0;
  const wrapped = {
    getItem: (key: string) => real.getItem(key),
    removeItem: (key: string) => real.removeItem(key),
    setItem: (key: string, value: string) => {
      if (key === QUEUE_KEY) count += 1;
      real.setItem(key, value);
    },
  };
  vi.stubGlobal("localStorage", wrapped);
  return () => count;
}

/** Queued events as an earlier run of the window left them in storage. */
function oldEvents(count: number): QueuedEvent[] {
  return Array.from({ length: count }, (_, i) => ({
    id: `old-${i}`,
    installId: "i",
    sessionId: "s",
    appVersion: "0.9.3",
    name: "tab_created",
    ts: "t",
    props: {},
  }));
}

/** Lets a flush that an event started settle, without starting one itself. */
async function flushPending(): Promise<void> {
  for (let i = 0; i < 20; i++) await Promise.resolve();
}
