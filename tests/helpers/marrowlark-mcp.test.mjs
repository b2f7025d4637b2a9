// The MCP helper as its client sees it: a child process speaking JSON-RPC over its standard
// streams, with a stand-in control API behind it.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import TOOL_DEFINITIONS from "../../helpers/src/mcp_tools.json" with { type: "json" };
import { assembledScript } from "./assembled.mjs";
import { TOKEN, closedPort, startFakeApi, tab } from "./fake_control_api.mjs";

const script = assembledScript("marrowlark-mcp.mjs");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** Starts the helper; `write` sends raw text, `request` a message, `answer(id)` awaits its reply. */
function startHelper(env = {}) {
  const child = spawn(process.execPath, [script], { env: { PATH: process.env.PATH, HOME: "/nonexistent", ...env }, stdio: "pipe" });
  const messages = [];
  let stderr = "";
  let buffered = "";
  const waiters = [];
  child.stdout.setEncoding("utf8");
  child.stdout.on("data", (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf("\n")) >= 0) {
      messages.push(JSON.parse(buffered.slice(0, end)));
      buffered = buffered.slice(end + 1);
    }
    for (const waiter of [...waiters]) waiter();
  });
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", (code) => resolve(code)));
  let nextId = 100;
  const helper = {
    messages,
    stderr: () => stderr,
    exited,
    write: (text) => child.stdin.write(text),
    end: () => child.stdin.end(),
    answer(id, timeoutMs = 5000) {
      return new Promise((resolve, reject) => {
        const check = () => {
          const found = messages.find((m) => m.id === id);
          if (!found) return false;
          waiters.splice(waiters.indexOf(check), 1);
          clearTimeout(timer);
          resolve(found);
          return true;
        };
        const timer = setTimeout(() => {
          waiters.splice(waiters.indexOf(check), 1);
          reject(new Error(`no answer to ${id}; got ${JSON.stringify(messages)}`));
        }, timeoutMs);
        waiters.push(check);
        check();
      });
    },
    async request(method, params) {
      const id = nextId++;
      child.stdin.write(`${JSON.stringify({ jsonrpc: "2.0", id, method, params })}\n`);
      return helper.answer(id);
    },
    async call(name, args) {
      return (await helper.request("tools/call", { name, arguments: args })).result;
    },
    kill: () => child.kill(),
  };
  return helper;
}

test("line transport: CR LF, blank lines, split messages and garbage; exits 0 when input ends", async () => {
  const helper = startHelper();
  helper.write('{"jsonrpc":"2.0","id":1,"method":"ping"}\r\n\n   \r\n{"jsonrpc":"2.0",');
  await sleep(50);
  helper.write('"id":2,"method":"ping"}\nnot json\n7\nnull\n[{"jsonrpc":"2.0","id":9,"method":"ping"}]\n');
  helper.write('{"jsonrpc":"2.0","id":3,"method":"ping"}\n{"jsonrpc":"2.0","id":4,"method":"ping"}');
  assert.deepEqual(await helper.answer(1), { jsonrpc: "2.0", id: 1, result: {} });
  assert.deepEqual(await helper.answer(2), { jsonrpc: "2.0", id: 2, result: {} });
  await helper.answer(3);
  helper.end();
  assert.equal(await helper.exited, 0);
  // The last line had no line end: it is dropped with the input, and garbage got no answer.
  assert.deepEqual(
    helper.messages.map((m) => m.id),
    [1, 2, 3],
  );
  assert.match(helper.stderr(), /^marrowlark-mcp: invalid JSON input: SyntaxError: .+\n$/);
});

describe("methods and tools", () => {
  let api;
  let helper;
  const answers = new Map();
  before(async () => {
    api = await startFakeApi((request) => {
      const answer = answers.get(`${request.method} ${request.url}`) ?? { status: 404, body: { error: "no route" } };
      return typeof answer === "function" ? answer(request) : answer;
    });
    helper = startHelper(api.env);
  });
  after(async () => {
    helper.kill();
    await api.close();
  });
  const last = () => api.requests.at(-1);

  test("the method table", async () => {
    assert.deepEqual(
      (await helper.request("initialize", { protocolVersion: "2099-01-01", capabilities: {}, clientInfo: { name: "t", version: "0" } })).result,
      {
        protocolVersion: "2025-06-18",
        capabilities: { tools: { listChanged: false } },
        serverInfo: { name: "marrowlark", version: "1.0.0" },
      },
    );
    assert.deepEqual((await helper.request("resources/list")).result, { resources: [] });
    assert.deepEqual((await helper.request("prompts/list")).result, { prompts: [] });
    assert.deepEqual(await helper.request("tools/call", {}), { jsonrpc: "2.0", id: 103, error: { code: -32602, message: "tools/call requires a tool name." } });
    assert.deepEqual((await helper.request("tools/call", "status")).error, { code: -32602, message: "params must be an object." });
    assert.deepEqual((await helper.request("tools/call", { name: "status", arguments: [1] })).error.code, -32602);
    assert.deepEqual(await helper.request("resources/read", {}), {
      jsonrpc: "2.0",
      id: 106,
      error: { code: -32601, message: "Method not found: resources/read" },
    });
    // A notification, or a request with a null id, is never answered.
    helper.write(
      '{"jsonrpc":"2.0","method":"no/such"}\n{"jsonrpc":"2.0","id":null,"method":"no/such"}\n{"jsonrpc":"2.0","method":"notifications/initialized"}\n',
    );
    const count = helper.messages.length;
    await helper.request("ping");
    assert.equal(helper.messages.length, count + 1);
  });

  test("the tool table: fourteen tools, schemas every model back-end takes", async () => {
    const { tools } = (await helper.request("tools/list")).result;
    assert.deepEqual(
      tools.map((t) => t.name),
      TOOL_DEFINITIONS.map((t) => t.name),
    );
    for (const t of tools) {
      assert.deepEqual(Object.keys(t), ["name", "title", "description", "inputSchema"]);
      assert.equal(t.inputSchema.type, "object");
      assert.equal(t.inputSchema.additionalProperties, false);
      assert.equal(t.inputSchema.oneOf, undefined, t.name);
      for (const [key, schema] of Object.entries(t.inputSchema.properties)) assert.equal(typeof schema.type, "string", `${t.name}.${key}`);
    }
    const send = tools.find((t) => t.name === "send");
    assert.deepEqual(send.inputSchema.properties.delivery, { type: "string", enum: ["raw", "slow-typed"] });
    const layout = tools.find((t) => t.name === "open_layout").inputSchema;
    assert.deepEqual(layout.required, ["layout", "names"]);
    assert.deepEqual(layout.properties.names, { type: "array", items: { type: "string" }, minItems: 2 });
    const help = await helper.call("help", {});
    assert.equal(help.content[0].text.split("\n").length, 24);
    assert.ok(help.content[0].text.includes(`Available tools:\n${TOOL_DEFINITIONS.map((t) => `- ${t.name}\n`).join("")}\n`));
    assert.deepEqual(help.structuredContent, { help: help.content[0].text });
    assert.equal(help.isError, false);
  });

  test("tools send their requests with the token and their defaults", async () => {
    const answer = { ok: true, tab: tab(), detail: "Sent payload to terminal." };
    for (const route of [
      "POST /v1/tabs/active/send",
      "POST /v1/tabs/Deploy%20box/run",
      "POST /v1/tabs/active/key",
      "POST /v1/presets/run",
      "POST /v1/layout/open",
    ]) {
      answers.set(route, { body: answer });
    }
    /** @type {Array<[string, object, string, object]>} */
    const cases = [
      ["send", { text: "ls" }, "POST /v1/tabs/active/send", { text: "ls", enter: false }],
      [
        "send",
        { payloadBase64: "bHM=", delivery: "Raw", delayMs: Infinity, text: "  " },
        "POST /v1/tabs/active/send",
        { payloadBase64: "bHM=", delivery: "Raw", enter: false },
      ],
      [
        "run",
        { tab: "Deploy box", text: "npm test", quietMs: 500 },
        "POST /v1/tabs/Deploy%20box/run",
        { text: "npm test", enter: true, quietMs: 500, ignoreCase: false },
      ],
      ["key", { key: " ctrl+c " }, "POST /v1/tabs/active/key", { key: " ctrl+c " }],
      ["preset_run", { label: "prod" }, "POST /v1/presets/run", { label: "prod" }],
      ["open_layout", { layout: "grid", names: ["a", "", 3, "b"] }, "POST /v1/layout/open", { layout: "grid", names: ["a", "b"] }],
    ];
    for (const [name, args, route, body] of cases) {
      const result = await helper.call(name, args);
      assert.equal(result.isError, false, `${name}: ${result.content[0].text}`);
      assert.deepEqual(result.structuredContent, answer);
      assert.equal(result.content[0].text, JSON.stringify(answer, null, 2));
      assert.equal(`${last().method} ${last().url}`, route, name);
      assert.deepEqual(last().body, body, name);
      assert.equal(last().headers.authorization, `Bearer ${TOKEN}`);
      assert.equal(last().headers.accept, "application/json");
    }
    answers.set("GET /v1/tabs/7/read?chars=10&lines=2&from=top", { body: { tab: tab(), text: "x" } });
    assert.equal((await helper.call("read", { from: "top", lines: 2, chars: 10, tab: "7" })).isError, false);
  });

  test("checks before any request, and failures as isError results", async () => {
    const before = api.requests.length;
    const refusals = [
      ["send", { text: "a", payloadBase64: "YQ==" }, "send requires exactly one payload source: text or payloadBase64."],
      ["run", { text: " ", payloadBase64: "" }, "run requires exactly one payload source: text or payloadBase64."],
      ["wait_for_text", { text: "" }, "wait_for_text requires text."],
      ["key", {}, "key requires a key value."],
      ["launch", {}, "Unknown tool: launch"],
    ];
    for (const [name, args, message] of refusals) {
      assert.deepEqual(await helper.call(name, args), { content: [{ type: "text", text: message }], structuredContent: { error: message }, isError: true });
    }
    assert.equal(api.requests.length, before, "no request was made");

    answers.set("GET /v1/tabs", { status: 401, body: { error: "Missing or invalid control API token." } });
    assert.equal((await helper.call("tabs", {})).content[0].text, "Missing or invalid control API token.");
    answers.set("GET /v1/tabs", { status: 415, body: "Expected request with `Content-Type: application/json`" });
    assert.equal((await helper.call("tabs", {})).content[0].text, "Control API returned 415: Expected request with `Content-Type: application/json`");
    answers.set("GET /v1/tabs", { status: 500, body: {} });
    assert.equal((await helper.call("tabs", {})).content[0].text, "Control API returned 500.");
  });

  test("waits poll at the default pace when the interval is not positive, and stop when cancelled", async () => {
    let reads = 0;
    answers.set("GET /v1/tabs/active/read?chars=12000&from=bottom", () => {
      reads += 1;
      return { body: { tab: tab(), text: "booting" } };
    });
    const quiet = await helper.call("wait_for_quiet", { quietMs: 600, intervalMs: 0 });
    assert.equal(quiet.isError, false);
    assert.deepEqual(Object.keys(quiet.structuredContent), ["ok", "type", "elapsedMs", "quietMs", "tab", "text"]);
    // 250 ms apart: the first read, then about three more until 600 ms have passed.
    assert.ok(reads >= 3 && reads <= 6, `read ${reads} times`);

    const timedOut = await helper.call("wait_for_text", { text: "ready", timeoutMs: 0 });
    assert.deepEqual(timedOut.structuredContent, { error: "Timed out waiting for text 'ready'." });

    helper.write(
      `${JSON.stringify({ jsonrpc: "2.0", id: "long", method: "tools/call", params: { name: "wait_for_text", arguments: { text: "never", timeoutMs: 60000, intervalMs: 50 } } })}\n`,
    );
    await sleep(300);
    assert.ok(reads > 4, "the wait is polling");
    helper.write(`${JSON.stringify({ jsonrpc: "2.0", method: "notifications/cancelled", params: { requestId: "long", reason: "user" } })}\n`);
    await sleep(100);
    const stopped = reads;
    await sleep(400);
    assert.equal(reads, stopped, "no reads after the cancellation");
    assert.equal(
      helper.messages.find((m) => m.id === "long"),
      undefined,
      "a cancelled call is not answered",
    );
    assert.deepEqual((await helper.request("ping")).result, {});
  });
});

test("with the program not running, API tools answer the request error", async () => {
  const dir = await startFakeApi(() => ({}));
  const port = await closedPort();
  const helper = startHelper({ MARROWLARK_CONTROL_INFO_PATH: dir.infoPath, MARROWLARK_CONTROL_BASE_URL: `http://127.0.0.1:${port}` });
  try {
    const result = await helper.call("status", {});
    assert.equal(result.isError, true);
    assert.match(result.content[0].text, /^fetch failed \(connect ECONNREFUSED 127\.0\.0\.1:\d+\)$/);
  } finally {
    helper.kill();
    await dir.close();
  }
});

test("another base URL gets no request without a token of its own", async () => {
  const api = await startFakeApi(() => ({ body: { ok: true } }));
  const other = await startFakeApi(() => ({ body: { ok: true } }), { host: "127.0.0.2" });
  const refused = startHelper({ ...api.env, MARROWLARK_CONTROL_BASE_URL: other.baseUrl });
  const given = startHelper({ ...api.env, MARROWLARK_CONTROL_BASE_URL: other.baseUrl, MARROWLARK_CONTROL_TOKEN: "given" });
  try {
    const result = await refused.call("status", {});
    assert.equal(result.isError, true);
    assert.equal(
      result.content[0].text,
      `MARROWLARK_CONTROL_BASE_URL is ${other.baseUrl}, which is not a loopback address (127.0.0.1, localhost or [::1]). ` +
        "The token of the connection file is sent only to a loopback address; set MARROWLARK_CONTROL_TOKEN to use another one.",
    );
    assert.equal(other.requests.length, 0, "the other address heard nothing");
    assert.equal((await given.call("status", {})).isError, false);
    assert.equal(other.requests.at(-1).headers.authorization, "Bearer given");
    assert.equal(api.requests.length, 0);
  } finally {
    refused.kill();
    given.kill();
    await api.close();
    await other.close();
  }
});
