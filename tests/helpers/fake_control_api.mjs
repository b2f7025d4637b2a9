// A stand-in control API on 127.0.0.1 for the helper suites: it records every request and answers
// from a handler the test gives, plus a connection file in a temporary folder that points at it.
import { createServer } from "node:http";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";

export const TOKEN = "T0kenT0kenT0kenT0kenT0kenT0kenT0kenT0kenT0kenT0k";

/**
 * `handler(request)` answers {status, body} (body: a value sent as JSON, or a string sent as is).
 * `host` is the address it listens on (another loopback address stands for another machine).
 */
export async function startFakeApi(handler, { host = "127.0.0.1" } = {}) {
  const requests = [];
  const server = createServer(async (req, res) => {
    const chunks = [];
    for await (const chunk of req) chunks.push(chunk);
    const text = Buffer.concat(chunks).toString("utf8");
    const request = {
      method: req.method,
      url: req.url,
      headers: req.headers,
      body: text === "" ? undefined : JSON.parse(text),
    };
    requests.push(request);
    let answer;
    try {
      answer = (await handler(request, requests.length)) ?? { status: 200, body: { ok: true } };
    } catch (error) {
      answer = { status: 599, body: String(error) };
    }
    const body = typeof answer.body === "string" ? answer.body : JSON.stringify(answer.body);
    res.writeHead(answer.status ?? 200, {
      "content-type": typeof answer.body === "string" ? "text/plain; charset=utf-8" : "application/json",
    });
    res.end(body);
  });
  await new Promise((resolve) => server.listen(0, host, () => resolve(undefined)));
  const baseUrl = `http://${host}:${/** @type {import("node:net").AddressInfo} */ (server.address()).port}`;
  const dir = mkdtempSync(join(tmpdir(), "marrowlark-helpers-"));
  const infoPath = join(dir, "control-api.json");
  writeFileSync(infoPath, JSON.stringify({ baseUrl, authToken: TOKEN, updatedAtMs: 1765800000000 }, null, 2));
  return {
    baseUrl,
    infoPath,
    dir,
    requests,
    env: { MARROWLARK_CONTROL_INFO_PATH: infoPath },
    async close() {
      await new Promise((resolve) => server.close(resolve));
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

/** A port on which nothing listens (bound, then released). */
export async function closedPort() {
  const server = createServer();
  await new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(undefined)));
  const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
  await new Promise((resolve) => server.close(resolve));
  return port;
}

export function tab(overrides = {}) {
  return {
    tabId: "tab-1",
    ptyId: 3,
    title: "Deploy",
    shell: "/bin/bash",
    isActive: true,
    storedOutputChars: 42,
    outputTruncated: false,
    lastInput: "",
    lastUpdatedAtMs: 1765800000123,
    ...overrides,
  };
}
