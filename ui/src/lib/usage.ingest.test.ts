// @vitest-environment node
// The client against a real HTTP server on the loopback: what each answer does to the queue.
import { createServer, type IncomingMessage, type Server, type ServerResponse } from "node:http";
import type { AddressInfo } from "node:net";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import {
  QUEUE_KEY,
  REQUEST_TIMEOUT_MS,
  configureAnalytics,
  flushAnalytics,
  persistAnalyticsQueue,
  resetAnalyticsForTests,
  trackEvent,
  type UsageBatch,
} from "./usage";

/** Longer than the client waits, so the answer comes after the request was cancelled. */
const SLOW_ANSWER_MS = REQUEST_TIMEOUT_MS + 1_500;

class MemoryStorage {
  private items = new Map<string, string>();
  getItem = (key: string) => this.items.get(key) ?? null;
  setItem = (key: string, value: string) => void this.items.set(key, String(value));
  removeItem = (key: string) => void this.items.delete(key);
  clear = () => this.items.clear();
}

type Received = { path: string; contentType: string | undefined; batch: UsageBatch };
let server: Server;
let base: string;
let received: Received[];
let reply: (res: ServerResponse) => void;

beforeAll(async () => {
  server = createServer((req: IncomingMessage, res: ServerResponse) => {
    let body = "";
    req.on("data", (chunk) => (body += chunk));
    req.on("end", () => {
      received.push({ path: req.url ?? "", contentType: req.headers["content-type"], batch: JSON.parse(body) });
      reply(res);
    });
  });
  await new Promise<void>((resolve) => server.listen(0, "127.0.0.1", resolve));
  base = `http://127.0.0.1:${(server.address() as AddressInfo).port}/mrlk-metrics`;
});

// An answer still to come and the kept-alive connections would outlive the file.
const answers = new Set<ReturnType<typeof setTimeout>>();
afterEach(() => {
  resetAnalyticsForTests();
  for (const answer of answers) clearTimeout(answer);
  answers.clear();
  server.closeAllConnections();
});
afterAll(() => new Promise<void>((resolve) => server.close(() => resolve())));

let storage: MemoryStorage;
beforeEach(() => {
  storage = new MemoryStorage();
  vi.stubGlobal("localStorage", storage);
  vi.spyOn(console, "warn").mockImplementation(() => {});
  resetAnalyticsForTests();
  received = [];
  configureAnalytics({ enabled: true, endpointBaseUrl: base, profile: "default" });
});

const answerWith =
  (status: number, delayMs = 0) =>
  (res: ServerResponse) => {
    const answer = setTimeout(() => {
      answers.delete(answer);
      res.writeHead(status, { "Content-Type": "application/json" });
      res.end("{}");
    }, delayMs);
    answers.add(answer);
  };

// The queue as stored: the client stores it at most once a second, so it is stored first.
const queued = () => (persistAnalyticsQueue(), JSON.parse(storage.getItem(QUEUE_KEY) ?? "[]") as { name: string }[]).map((event) => event.name);

describe("ingest answers", () => {
  it.each([
    ["200 removes the batch", answerWith(200), [], undefined],
    ["400 drops the batch with a warning", answerWith(400), [], "Analytics batch was rejected; dropping it instead of retrying permanently"],
    ["429 keeps the batch for later", answerWith(429), ["app_opened", "tab_created"], "Analytics flush failed; keeping queue for retry"],
    ["503 keeps the batch for later", answerWith(503), ["app_opened", "tab_created"], "Analytics flush failed; keeping queue for retry"],
  ])("%s", async (_name, answer, left, warning) => {
    reply = answer;
    trackEvent("tab_created", { surface: "main", tabCount: 1 });
    trackEvent("app_opened", { surface: "main", themeId: "marrowlark-dark" }, { immediate: true });
    await flushAnalytics();
    expect(received).toHaveLength(1);
    expect(received[0]).toMatchObject({ path: "/mrlk-metrics/api/v1/ingest", contentType: "application/json" });
    expect(received[0].batch.events.map((event) => event.name)).toEqual(["tab_created", "app_opened"]);
    expect(received[0].batch.events[1].props).toMatchObject({ surface: "main", themeId: "marrowlark-dark", appVersion: "0.9.3" });
    expect(queued().sort()).toEqual(left);
    if (warning) expect(console.warn).toHaveBeenCalledWith(`[marrowlark:analytics] ${warning}`, expect.anything());
  });

  it(
    "a server that does not answer in time keeps the batch",
    async () => {
      reply = answerWith(200, SLOW_ANSWER_MS);
      trackEvent("app_opened", { surface: "main" }, { immediate: true });
      await flushAnalytics();
      expect(queued()).toEqual(["app_opened"]);
      expect(console.warn).toHaveBeenCalledWith("[marrowlark:analytics] Analytics flush failed; keeping queue for retry", expect.anything());
    },
    SLOW_ANSWER_MS + 2_000,
  );
});
