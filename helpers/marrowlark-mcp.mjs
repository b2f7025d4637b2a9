#!/usr/bin/env node
// marrowlark-mcp: a Model Context Protocol server over standard input and output (JSON-RPC 2.0,
// one message per line) whose tools drive a running Marrowlark through its local control API.
// Node's standard library only: this file is copied into the data folder as it stands.
import { readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";
import process from "node:process";

const PROTOCOL_VERSION = "2025-06-18";
const SERVER_INFO = { name: "marrowlark", version: "1.0.0" };

// Client-side waits: how often they read the tab, and how long they wait at most.
const DEFAULT_INTERVAL_MS = 250;
const DEFAULT_WAIT_TIMEOUT_MS = 15000;
// A wait longer than this is a mistake, not a plan: it would hold the call for ever.
const MAX_WAIT_TIMEOUT_MS = 10 * 60 * 1000;
const DEFAULT_QUIET_MS = 1200;
// The tail that the waits read from the bottom of the tab's output.
const DEFAULT_WAIT_CHARS = 12000;

const ERROR_INVALID_PARAMS = -32602;
const ERROR_METHOD_NOT_FOUND = -32601;
const ERROR_INTERNAL = -32603;

const HELP_TEXT = `Marrowlark MCP tools mirror the local terminal control surface.

Available tools:
- help
- status
- tabs
- create_tab
- rename_tab
- open_layout
- read
- wait_for_text
- wait_for_quiet
- send
- run
- key
- presets
- preset_run

Selectors:
- active: currently focused tab
- <ptyId>: numeric PTY id
- <tabId>: internal tab id
- <title>: exact tab title, case-insensitive
`;

const STRING = { type: "string" };
const NUMBER = { type: "number" };
const BOOLEAN = { type: "boolean" };
const DELIVERY = { type: "string", enum: ["raw", "slow-typed"] };

function tool(name, title, description, properties = {}, required) {
  const inputSchema = { type: "object", properties };
  if (required) inputSchema.required = required;
  inputSchema.additionalProperties = false;
  return { name, title, description, inputSchema };
}

const PAYLOAD_HINT = "Prefer payloadBase64 for multiline or quote-heavy content.";
// What send and run both take: the tab, one payload source and how it is typed.
const PAYLOAD_PROPERTIES = { tab: STRING, text: STRING, payloadBase64: STRING, delivery: DELIVERY, delayMs: NUMBER, enter: BOOLEAN };

// "text or payloadBase64, exactly one" is checked when send and run are called: a top-level
// oneOf in the schema makes several model back-ends refuse the whole tool list.
const TOOL_DEFINITIONS = [
  tool("help", "Help", "Show the Marrowlark MCP tool list and selector rules."),
  tool("status", "Status", "Show local Marrowlark control server status."),
  tool("tabs", "Tabs", "List current Marrowlark tabs and PTYs."),
  tool("create_tab", "Create Tab", "Create a new terminal tab.", { name: STRING, shell: STRING, cwd: STRING }, ["name"]),
  tool("rename_tab", "Rename Tab", "Rename an existing tab selected by active/title/id.", { tab: STRING, name: STRING }, ["name"]),
  tool(
    "open_layout",
    "Open Layout",
    "Open named tabs into a horizontal, vertical, or grid layout.",
    {
      layout: { type: "string", enum: ["horizontal", "vertical", "grid"] },
      names: { type: "array", items: STRING, minItems: 2 },
      columns: NUMBER,
      shell: STRING,
      cwd: STRING,
    },
    ["layout", "names"],
  ),
  tool("read", "Read Output", "Read recent terminal output from a tab.", {
    tab: STRING,
    chars: NUMBER,
    lines: NUMBER,
    from: { type: "string", enum: ["top", "bottom"] },
  }),
  tool(
    "wait_for_text",
    "Wait For Text",
    "Poll a tab until matching text appears.",
    { tab: STRING, text: STRING, chars: NUMBER, timeoutMs: NUMBER, intervalMs: NUMBER, ignoreCase: BOOLEAN },
    ["text"],
  ),
  tool("wait_for_quiet", "Wait For Quiet", "Poll a tab until output stays unchanged for a quiet window.", {
    tab: STRING,
    chars: NUMBER,
    quietMs: NUMBER,
    timeoutMs: NUMBER,
    intervalMs: NUMBER,
  }),
  tool("send", "Send Payload", `Send text to a tab, optionally pressing Enter. ${PAYLOAD_HINT}`, PAYLOAD_PROPERTIES),
  tool("run", "Run Command", `Send command text, optionally press Enter, and wait for quiet output or matching text. ${PAYLOAD_HINT}`, {
    ...PAYLOAD_PROPERTIES,
    chars: NUMBER,
    quietMs: NUMBER,
    maxWaitMs: NUMBER,
    intervalMs: NUMBER,
    waitForText: STRING,
    ignoreCase: BOOLEAN,
  }),
  tool("key", "Send Key", "Send a control key like ctrl+c to a tab.", { tab: STRING, key: STRING }, ["key"]),
  tool("presets", "List Presets", "List saved terminal presets."),
  tool("preset_run", "Run Preset", "Run a saved preset into a selected tab.", { label: STRING, tab: STRING }, ["label"]),
];

// ---- results and arguments ----------------------------------------------------------------

class ToolError extends Error {}
const fail = (message) => {
  throw new ToolError(message);
};

function makeTextResult(text, structuredContent, isError = false) {
  return { content: [{ type: "text", text }], structuredContent, isError };
}

function makeJsonResult(value) {
  const content = value ?? {};
  return makeTextResult(JSON.stringify(content, null, 2), content, false);
}

const isObject = (value) => typeof value === "object" && value !== null && !Array.isArray(value);
const stringArg = (value) => (typeof value === "string" && value.trim() !== "" ? value : undefined);
const numberArg = (value) => (typeof value === "number" && Number.isFinite(value) ? value : undefined);
const booleanArg = (value) => (typeof value === "boolean" ? value : undefined);
const tabArg = (args) => stringArg(args.tab) ?? "active";

function bodyOf(fields) {
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined));
}

// ---- connection and requests --------------------------------------------------------------

function envValue(...names) {
  for (const name of names) {
    const value = process.env[name];
    if (typeof value === "string" && value !== "") return value;
  }
  return undefined;
}

function loadConnectionInfo() {
  const infoPath = envValue("MARROWLARK_CONTROL_INFO_PATH") ?? join(homedir(), ".marrowlark", "control-api.json");
  let text;
  try {
    text = readFileSync(infoPath, "utf8");
  } catch (error) {
    fail(`Could not read Marrowlark control connection info at ${infoPath}. ${error.message}`);
  }
  let info;
  try {
    info = JSON.parse(text);
  } catch {
    // The parser's own message quotes the text, which holds the token.
    fail(`Marrowlark control connection info at ${infoPath} is not valid JSON.`);
  }
  return {
    baseUrl: envValue("MARROWLARK_CONTROL_BASE_URL", "CORVANT_CONTROL_BASE_URL") ?? info?.baseUrl,
    authToken: envValue("MARROWLARK_CONTROL_TOKEN", "CORVANT_CONTROL_TOKEN") ?? info?.authToken,
  };
}

async function apiRequest(method, path, body, signal) {
  const connection = loadConnectionInfo();
  try {
    let response;
    try {
      response = await fetch(`${connection.baseUrl}${path}`, {
        method,
        headers: { Authorization: `Bearer ${connection.authToken}`, "Content-Type": "application/json", Accept: "application/json" },
        body: body === undefined ? undefined : JSON.stringify(body),
        signal,
      });
    } catch (error) {
      if (signal?.aborted) throw error;
      const cause = error?.cause?.message ?? error?.cause?.code;
      fail(cause ? `${error.message} (${cause})` : String(error?.message ?? error));
    }
    const text = await response.text();
    const success = response.status >= 200 && response.status <= 299;
    let answer;
    if (text !== "") {
      try {
        answer = JSON.parse(text);
      } catch (error) {
        // The framework refuses some requests in plain text before the route sees them.
        if (!success) fail(`Control API returned ${response.status}: ${text}`);
        fail(error.message);
      }
    }
    if (!success) fail(typeof answer?.error === "string" ? answer.error : `Control API returned ${response.status}.`);
    return answer;
  } catch (error) {
    // Whatever went wrong, the token stays secret.
    if (error instanceof ToolError && connection.authToken) fail(error.message.split(connection.authToken).join("<token>"));
    throw error;
  }
}

const tabPath = (tab, rest) => `/v1/tabs/${encodeURIComponent(tab)}${rest}`;

function readQuery(fields) {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) query.set(key, String(value));
  return query.toString();
}

class Cancelled extends Error {}

function sleep(ms, signal) {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(new Cancelled());
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", onAbort);
      resolve();
    }, ms);
    const onAbort = () => {
      clearTimeout(timer);
      reject(new Cancelled());
    };
    signal.addEventListener("abort", onAbort, { once: true });
  });
}

function waitSettings(args, defaults) {
  const interval = numberArg(args.intervalMs);
  return {
    tab: tabArg(args),
    chars: numberArg(args.chars) ?? DEFAULT_WAIT_CHARS,
    timeoutMs: Math.min(numberArg(args.timeoutMs) ?? DEFAULT_WAIT_TIMEOUT_MS, MAX_WAIT_TIMEOUT_MS),
    intervalMs: interval !== undefined && interval > 0 ? interval : DEFAULT_INTERVAL_MS,
    ...defaults,
  };
}

const readBottom = (settings, signal) =>
  apiRequest("GET", tabPath(settings.tab, `/read?${readQuery({ chars: settings.chars, from: "bottom" })}`), undefined, signal);

async function waitForText(args, signal) {
  const needle = stringArg(args.text);
  if (needle === undefined) fail("wait_for_text requires text.");
  const settings = waitSettings(args);
  const ignoreCase = booleanArg(args.ignoreCase) ?? false;
  const fold = (text) => (ignoreCase ? text.toLowerCase() : text);
  const start = Date.now();
  for (;;) {
    const answer = await readBottom(settings, signal);
    const text = answer?.text ?? "";
    if (fold(text).includes(fold(needle))) {
      return { ok: true, type: "wait-for-text", elapsedMs: Date.now() - start, tab: answer?.tab, text, needle };
    }
    if (Date.now() - start >= settings.timeoutMs) fail(`Timed out waiting for text '${needle}'.`);
    await sleep(settings.intervalMs, signal);
  }
}

async function waitForQuiet(args, signal) {
  const settings = waitSettings(args);
  const quietMs = numberArg(args.quietMs) ?? DEFAULT_QUIET_MS;
  const start = Date.now();
  let signature = "";
  let stableSince = start;
  for (;;) {
    const answer = await readBottom(settings, signal);
    const text = answer?.text ?? "";
    const now = Date.now();
    const next = `${answer?.tab?.lastUpdatedAtMs ?? 0}:${text}`;
    if (next !== signature) {
      signature = next;
      stableSince = now;
    }
    if (now - stableSince >= quietMs) return { ok: true, type: "wait-for-quiet", elapsedMs: now - start, quietMs, tab: answer?.tab, text };
    if (now - start >= settings.timeoutMs) fail("Timed out waiting for quiet output.");
    await sleep(settings.intervalMs, signal);
  }
}

function payloadOf(tool, args) {
  const text = stringArg(args.text);
  const payloadBase64 = stringArg(args.payloadBase64);
  if ((text === undefined) === (payloadBase64 === undefined)) fail(`${tool} requires exactly one payload source: text or payloadBase64.`);
  return text !== undefined ? { text } : { payloadBase64 };
}

const deliveryArg = (value) => (value === null ? undefined : value);

const TOOLS = {
  help: async () => makeTextResult(HELP_TEXT, { help: HELP_TEXT }, false),
  status: (args, signal) => apiRequest("GET", "/v1/status", undefined, signal),
  tabs: (args, signal) => apiRequest("GET", "/v1/tabs", undefined, signal),
  create_tab: (args, signal) =>
    apiRequest("POST", "/v1/tabs", bodyOf({ name: stringArg(args.name), shell: stringArg(args.shell), cwd: stringArg(args.cwd) }), signal),
  rename_tab: (args, signal) => apiRequest("POST", tabPath(tabArg(args), "/rename"), bodyOf({ name: stringArg(args.name) }), signal),
  open_layout: (args, signal) =>
    apiRequest(
      "POST",
      "/v1/layout/open",
      bodyOf({
        layout: stringArg(args.layout),
        names: Array.isArray(args.names) ? args.names.filter((name) => typeof name === "string" && name !== "") : [],
        columns: numberArg(args.columns),
        shell: stringArg(args.shell),
        cwd: stringArg(args.cwd),
      }),
      signal,
    ),
  read: (args, signal) =>
    apiRequest(
      "GET",
      tabPath(tabArg(args), `/read?${readQuery({ chars: numberArg(args.chars), lines: numberArg(args.lines), from: stringArg(args.from) })}`),
      undefined,
      signal,
    ),
  wait_for_text: waitForText,
  wait_for_quiet: waitForQuiet,
  send: (args, signal) => {
    const payload = payloadOf("send", args);
    return apiRequest(
      "POST",
      tabPath(tabArg(args), "/send"),
      bodyOf({ ...payload, delivery: deliveryArg(args.delivery), delayMs: numberArg(args.delayMs), enter: booleanArg(args.enter) ?? false }),
      signal,
    );
  },
  run: (args, signal) => {
    const payload = payloadOf("run", args);
    return apiRequest(
      "POST",
      tabPath(tabArg(args), "/run"),
      bodyOf({
        ...payload,
        delivery: deliveryArg(args.delivery),
        delayMs: numberArg(args.delayMs),
        enter: booleanArg(args.enter) ?? true,
        chars: numberArg(args.chars),
        quietMs: numberArg(args.quietMs),
        maxWaitMs: numberArg(args.maxWaitMs),
        intervalMs: numberArg(args.intervalMs),
        waitForText: stringArg(args.waitForText),
        ignoreCase: booleanArg(args.ignoreCase) ?? false,
      }),
      signal,
    );
  },
  key: (args, signal) => {
    const key = stringArg(args.key);
    if (key === undefined) fail("key requires a key value.");
    return apiRequest("POST", tabPath(tabArg(args), "/key"), { key }, signal);
  },
  presets: (args, signal) => apiRequest("GET", "/v1/presets", undefined, signal),
  preset_run: (args, signal) =>
    apiRequest("POST", "/v1/presets/run", bodyOf({ label: stringArg(args.label), tab: stringArg(args.tab) }), signal),
};

async function callTool(name, args, signal) {
  const handler = Object.hasOwn(TOOLS, name) ? TOOLS[name] : undefined;
  try {
    if (!handler) fail(`Unknown tool: ${name}`);
    const value = await handler(args, signal);
    return name === "help" ? value : makeJsonResult(value);
  } catch (error) {
    if (signal.aborted) throw new Cancelled();
    const message = String(error?.message ?? error);
    return makeTextResult(message, { error: message }, true);
  }
}

// ---- JSON-RPC -----------------------------------------------------------------------------

class RpcError extends Error {
  constructor(code, message) {
    super(message);
    this.code = code;
  }
}

// Calls still running, by request id, so a cancellation can stop their polling.
const running = new Map();

const METHODS = {
  initialize: () => ({ protocolVersion: PROTOCOL_VERSION, capabilities: { tools: { listChanged: false } }, serverInfo: SERVER_INFO }),
  ping: () => ({}),
  "tools/list": () => ({ tools: TOOL_DEFINITIONS }),
  "resources/list": () => ({ resources: [] }),
  "prompts/list": () => ({ prompts: [] }),
  async "tools/call"(params, id) {
    if (typeof params.name !== "string") throw new RpcError(ERROR_INVALID_PARAMS, "tools/call requires a tool name.");
    const args = params.arguments ?? {};
    if (!isObject(args)) throw new RpcError(ERROR_INVALID_PARAMS, "tools/call arguments must be an object.");
    const controller = new AbortController();
    running.set(id, controller);
    try {
      return await callTool(params.name, args, controller.signal);
    } finally {
      if (running.get(id) === controller) running.delete(id);
    }
  },
};

const NOTIFICATIONS = {
  "notifications/initialized": () => {},
  "notifications/cancelled": (params) => running.get(params.requestId)?.abort(),
};

function send(message) {
  process.stdout.write(`${JSON.stringify(message)}\n`);
}

async function handleMessage(message) {
  const { id, method } = message;
  const isRequest = id !== undefined && id !== null;
  const params = message.params ?? {};
  if (typeof method !== "string") return;
  try {
    if (!isObject(params)) throw new RpcError(ERROR_INVALID_PARAMS, "params must be an object.");
    if (Object.hasOwn(NOTIFICATIONS, method)) return NOTIFICATIONS[method](params);
    if (!Object.hasOwn(METHODS, method)) throw new RpcError(ERROR_METHOD_NOT_FOUND, `Method not found: ${method}`);
    // A notification gets no answer, whatever its method.
    if (!isRequest) return;
    const result = await METHODS[method](params, id);
    send({ jsonrpc: "2.0", id, result });
  } catch (error) {
    if (!isRequest || error instanceof Cancelled) return;
    const code = error instanceof RpcError ? error.code : ERROR_INTERNAL;
    send({ jsonrpc: "2.0", id, error: { code, message: String(error?.message ?? error) } });
  }
}

function handleLine(line) {
  const trimmed = line.trim();
  if (trimmed === "") return;
  let message;
  try {
    message = JSON.parse(trimmed);
  } catch (error) {
    process.stderr.write(`marrowlark-mcp: invalid JSON input: ${error.name}: ${error.message}\n`);
    return;
  }
  if (!isObject(message)) return;
  // Each message is handled on its own, and nothing one of them does may end the process.
  handleMessage(message).catch(() => {});
}

function serve() {
  let buffered = "";
  process.stdin.setEncoding("utf8");
  process.stdin.on("data", (chunk) => {
    buffered += chunk;
    let end;
    while ((end = buffered.indexOf("\n")) >= 0) {
      const line = buffered.slice(0, end);
      buffered = buffered.slice(end + 1);
      handleLine(line);
    }
  });
  // Calls still running are abandoned; answers already written are flushed first.
  process.stdin.on("end", () => process.stdout.write("", () => process.exit(0)));
  // A client that went away must not take the process down with a write error.
  process.stdout.on("error", () => {});
}

serve();
