#!/usr/bin/env node
// marrowlark-mcp: a Model Context Protocol server over standard input and output (JSON-RPC 2.0,
// one message per line) whose tools drive a running Marrowlark through its local control API.
// Node's standard library only. The build puts the shared client (client.mjs) into it, and the
// program copies the result into the data folder as it stands.
import process from "node:process";
import {
  Cancelled,
  ClientError,
  SELECTORS,
  bodyOf,
  controlRequest,
  defaultControlInfoPath,
  envValue,
  fail,
  fetchCause,
  loadConnection,
  pollForQuiet,
  pollForText,
  readQuery,
  tabPath,
} from "./client.mjs";
// The tool table; a top-level oneOf is left out of it: "text or payloadBase64, exactly one" is
// checked when send and run are called, since several model back-ends refuse a tool list with one.
import TOOL_DEFINITIONS from "./mcp_tools.json" with { type: "json" };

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

const HELP_TEXT = [
  "Marrowlark MCP tools mirror the local terminal control surface.",
  "",
  "Available tools:",
  ...TOOL_DEFINITIONS.map((tool) => `- ${tool.name}`),
  "",
  "Selectors:",
  ...SELECTORS.map(([name, meaning]) => `- ${name}: ${meaning}`),
  "",
].join("\n");

// ---- results and arguments ----------------------------------------------------------------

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

// ---- connection and requests --------------------------------------------------------------

const CONNECTION_TEXTS = {
  unreadable: (/** @type {string} */ infoPath, /** @type {string} */ reason) => `Could not read Marrowlark control connection info at ${infoPath}. ${reason}`,
  invalid: (/** @type {string} */ infoPath) => `Marrowlark control connection info at ${infoPath} is not valid JSON.`,
};

// Read again for every request, so a restarted program is found without restarting the helper.
function loadConnectionInfo() {
  const infoPath = envValue(process.env, ["MARROWLARK_CONTROL_INFO_PATH"]) ?? defaultControlInfoPath();
  return loadConnection(process.env, infoPath, CONNECTION_TEXTS);
}

/** @param {string} method @param {string} path @param {unknown} body @param {AbortSignal} [signal] */
async function apiRequest(method, path, body, signal) {
  const connection = loadConnectionInfo();
  try {
    return await controlRequest(connection, method, path, {
      body,
      signal,
      headers: { Accept: "application/json" },
      unreachable: (error) => {
        const cause = fetchCause(error);
        return cause ? `${error.message} (${cause})` : String(error?.message ?? error);
      },
    });
  } catch (error) {
    // Whatever went wrong, the token stays secret.
    if (error instanceof ClientError && connection.authToken) fail(error.message.split(connection.authToken).join("<token>"));
    throw error;
  }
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
  const found = await pollForText(() => readBottom(settings, signal), { ...settings, needle, ignoreCase }, signal);
  if (!found) fail(`Timed out waiting for text '${needle}'.`);
  return { ok: true, type: "wait-for-text", elapsedMs: found.elapsedMs, tab: found.answer?.tab, text: found.text, needle };
}

async function waitForQuiet(args, signal) {
  const settings = waitSettings(args);
  const quietMs = numberArg(args.quietMs) ?? DEFAULT_QUIET_MS;
  const quiet = await pollForQuiet(() => readBottom(settings, signal), { ...settings, quietMs }, signal);
  if (!quiet) fail("Timed out waiting for quiet output.");
  return { ok: true, type: "wait-for-quiet", elapsedMs: quiet.elapsedMs, quietMs, tab: quiet.answer?.tab, text: quiet.text };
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
  preset_run: (args, signal) => apiRequest("POST", "/v1/presets/run", bodyOf({ label: stringArg(args.label), tab: stringArg(args.tab) }), signal),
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
