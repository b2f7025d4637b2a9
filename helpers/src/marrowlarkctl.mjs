// marrowlarkctl: drives a running Marrowlark through its local control API.
// One invocation, one command; output on standard output, errors on standard error.
// Node's standard library only. The build puts the shared client (client.mjs) into it, and the
// program copies the result into the data folder as it stands.
import { readFileSync, realpathSync } from "node:fs";
import process from "node:process";
import { pathToFileURL } from "node:url";
import {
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

/** @typedef {import("./client.mjs").Connection} Connection */

const DEFAULT_TAB = "active";
const DEFAULT_READ_FROM = "bottom";
// Client-side waits poll the read route at this pace unless told otherwise.
const DEFAULT_INTERVAL_MS = 250;
const DEFAULT_WAIT_TIMEOUT_MS = 15000;
const DEFAULT_QUIET_MS = 1200;
// The tail that wait-for-quiet compares between reads.
const DEFAULT_QUIET_CHARS = 12000;
// run waits server-side; its own deadline is shorter than the client-side waits'.
const DEFAULT_RUN_TIMEOUT_MS = 8000;
const DELIVERIES = ["raw", "slow-typed"];
const LAYOUTS = ["horizontal", "vertical", "grid"];
const PAYLOAD_SOURCE_LIST = "positional text, --text, --base64, --file, or --stdin";

export { defaultControlInfoPath };

// ---- argument parsing ---------------------------------------------------------------------

function takeFlag(args, flag) {
  const index = args.indexOf(flag);
  if (index < 0) return false;
  args.splice(index, 1);
  return true;
}

function checkedValue(option, value) {
  if (value === undefined || value === "" || value.startsWith("--")) fail(`${option} requires a value.`);
  return value;
}

function takeOption(args, option) {
  const index = args.indexOf(option);
  if (index < 0) return undefined;
  const value = checkedValue(option, args[index + 1]);
  args.splice(index, 2);
  return value;
}

function takeRepeatedOptions(args, option) {
  const values = [];
  for (let value = takeOption(args, option); value !== undefined; value = takeOption(args, option)) {
    values.push(value);
  }
  return values;
}

function parseOptionalNumber(value, option) {
  if (value === undefined) return undefined;
  const number = Number(value);
  if (!Number.isFinite(number) || number <= 0) fail(`${option} must be a positive number.`);
  return number;
}

const takeNumber = (args, option, fallback) => parseOptionalNumber(takeOption(args, option), option) ?? fallback;

function takeDelivery(args) {
  const delivery = takeOption(args, "--delivery");
  if (delivery !== undefined && !DELIVERIES.includes(delivery)) fail(`--delivery must be one of: ${DELIVERIES.join(", ")}.`);
  return delivery;
}

function rejectLeftovers(args) {
  if (args.length > 0) fail(`Unexpected argument '${args[0]}'.`);
}

// Payload sources of send and run: exactly one of the options or the words left over.
function takePayload(command, args) {
  const sources = [];
  const text = takeOption(args, "--text");
  if (text !== undefined) sources.push({ kind: "text", text });
  const base64 = takeOption(args, "--base64");
  if (base64 !== undefined) sources.push({ kind: "base64", payloadBase64: base64 });
  const file = takeOption(args, "--file");
  if (file !== undefined) sources.push({ kind: "file", path: file });
  if (takeFlag(args, "--stdin")) sources.push({ kind: "stdin" });
  const positional = args.filter((token) => !token.startsWith("--")).join(" ");
  if (positional !== "") sources.push({ kind: "text", text: positional });
  if (sources.length !== 1) fail(`${command} requires exactly one payload source: ${PAYLOAD_SOURCE_LIST}.`);
  const unknown = args.find((token) => token.startsWith("--"));
  if (unknown !== undefined) fail(`Unexpected argument '${unknown}'.`);
  return sources[0];
}

// The commands: what each accepts (its usage line) and how its options are taken, in one table,
// so the help text and the parser cannot disagree.
const COMMANDS = [
  { name: "status", usage: "status [--json]", parse: () => ({}) },
  { name: "tabs", usage: "tabs [--json]", parse: () => ({}) },
  {
    name: "create-tab",
    usage: "create-tab --name <name> [--shell <shell>] [--cwd <cwd>] [--json]",
    parse(args) {
      const options = { name: takeOption(args, "--name"), shell: takeOption(args, "--shell"), cwd: takeOption(args, "--cwd") };
      if (options.name === undefined) fail("create-tab requires --name.");
      rejectLeftovers(args);
      return options;
    },
  },
  {
    name: "rename-tab",
    usage: "rename-tab --name <name> [--tab <selector>] [--json]",
    parse(args) {
      const options = { name: takeOption(args, "--name"), tab: takeOption(args, "--tab") ?? DEFAULT_TAB };
      if (options.name === undefined) fail("rename-tab requires --name.");
      rejectLeftovers(args);
      return options;
    },
  },
  {
    name: "open-layout",
    usage:
      "open-layout --layout <horizontal|vertical|grid> --name <name> --name <name> [--name <name> ...] [--columns <n>] [--shell <shell>] [--cwd <cwd>] [--json]",
    parse(args) {
      const options = {
        layout: takeOption(args, "--layout"),
        names: takeRepeatedOptions(args, "--name"),
        columns: takeNumber(args, "--columns"),
        shell: takeOption(args, "--shell"),
        cwd: takeOption(args, "--cwd"),
      };
      if (options.layout === undefined) fail("open-layout requires --layout.");
      if (!LAYOUTS.includes(options.layout)) fail(`--layout must be one of: ${LAYOUTS.join(", ")}.`);
      if (options.names.length < 2) fail("open-layout requires at least two --name values.");
      rejectLeftovers(args);
      return options;
    },
  },
  {
    name: "read",
    usage: "read [--tab <selector>] [--chars <n> | --lines <n>] [--from top|bottom] [--json]",
    parse(args) {
      const options = {
        tab: takeOption(args, "--tab") ?? DEFAULT_TAB,
        chars: takeNumber(args, "--chars"),
        lines: takeNumber(args, "--lines"),
        from: takeOption(args, "--from") ?? DEFAULT_READ_FROM,
      };
      rejectLeftovers(args);
      return options;
    },
  },
  {
    name: "wait-for-text",
    usage: "wait-for-text --text <text> [--tab <selector>] [--chars <n>] [--timeout-ms <n>] [--interval-ms <n>] [--ignore-case] [--json]",
    parse(args) {
      const options = {
        text: takeOption(args, "--text"),
        tab: takeOption(args, "--tab") ?? DEFAULT_TAB,
        chars: takeNumber(args, "--chars"),
        timeoutMs: takeNumber(args, "--timeout-ms", DEFAULT_WAIT_TIMEOUT_MS),
        intervalMs: takeNumber(args, "--interval-ms", DEFAULT_INTERVAL_MS),
        ignoreCase: takeFlag(args, "--ignore-case"),
      };
      if (options.text === undefined) fail("wait-for-text requires --text.");
      rejectLeftovers(args);
      return options;
    },
  },
  {
    name: "wait-for-quiet",
    usage: "wait-for-quiet [--tab <selector>] [--chars <n>] [--quiet-ms <n>] [--timeout-ms <n>] [--interval-ms <n>] [--json]",
    parse(args) {
      const options = {
        tab: takeOption(args, "--tab") ?? DEFAULT_TAB,
        chars: takeNumber(args, "--chars", DEFAULT_QUIET_CHARS),
        quietMs: takeNumber(args, "--quiet-ms", DEFAULT_QUIET_MS),
        timeoutMs: takeNumber(args, "--timeout-ms", DEFAULT_WAIT_TIMEOUT_MS),
        intervalMs: takeNumber(args, "--interval-ms", DEFAULT_INTERVAL_MS),
      };
      rejectLeftovers(args);
      return options;
    },
  },
  {
    name: "send",
    usage:
      "send [--tab <selector>] [--delivery <raw|slow-typed>] [--delay-ms <n>] [--enter] [--json] (--text <text> | --base64 <payload> | --file <path> | --stdin | <text...>)",
    parse(args) {
      const options = {
        tab: takeOption(args, "--tab") ?? DEFAULT_TAB,
        delivery: takeDelivery(args),
        delayMs: takeNumber(args, "--delay-ms"),
        enter: takeFlag(args, "--enter"),
      };
      options.payload = takePayload("send", args);
      return options;
    },
  },
  {
    name: "run",
    usage:
      "run [--tab <selector>] [--delivery <raw|slow-typed>] [--delay-ms <n>] [--chars <n>] [--quiet-ms <n>] [--timeout-ms <n>] [--interval-ms <n>] [--wait-for-text <text>] [--ignore-case] [--no-enter] [--json] (--text <text> | --base64 <payload> | --file <path> | --stdin | <text...>)",
    parse(args) {
      const options = {
        tab: takeOption(args, "--tab") ?? DEFAULT_TAB,
        delivery: takeDelivery(args),
        delayMs: takeNumber(args, "--delay-ms"),
        chars: takeNumber(args, "--chars"),
        quietMs: takeNumber(args, "--quiet-ms", DEFAULT_QUIET_MS),
        timeoutMs: takeNumber(args, "--timeout-ms", DEFAULT_RUN_TIMEOUT_MS),
        intervalMs: takeNumber(args, "--interval-ms", DEFAULT_INTERVAL_MS),
        waitForText: takeOption(args, "--wait-for-text"),
        ignoreCase: takeFlag(args, "--ignore-case"),
        enter: !takeFlag(args, "--no-enter"),
      };
      options.payload = takePayload("run", args);
      return options;
    },
  },
  {
    name: "key",
    usage: "key <key> [--tab <selector>] [--json]",
    parse(args) {
      const tab = takeOption(args, "--tab") ?? DEFAULT_TAB;
      const key = args.shift();
      if (key === undefined) fail("key requires a key name like ctrl+c.");
      rejectLeftovers(args);
      return { key, tab };
    },
  },
  { name: "presets", usage: "presets [--json]", parse: () => ({}) },
  {
    name: "preset-run",
    usage: "preset-run --label <label> [--tab <selector>] [--json]",
    parse(args) {
      const options = { label: takeOption(args, "--label"), tab: takeOption(args, "--tab") ?? DEFAULT_TAB };
      if (options.label === undefined) fail("preset-run requires --label.");
      rejectLeftovers(args);
      return options;
    },
  },
];

const HELP_WORDS = ["help", "--help", "-h"];

export function parseArgs(argv) {
  const args = [...argv];
  const json = takeFlag(args, "--json");
  const type = args.shift();
  if (type === undefined || HELP_WORDS.includes(type)) return { type: "help", json };
  const command = COMMANDS.find((entry) => entry.name === type);
  if (!command) fail(`Unknown command '${type}'. Use --help to see available commands.`);
  return { type, json, ...command.parse(args) };
}

// ---- help ---------------------------------------------------------------------------------

// Selector names are padded so every description starts in the same column.
const SELECTOR_COLUMN = 16;

const EXAMPLES = [
  "marrowlarkctl tabs",
  'marrowlarkctl create-tab --name "logs-prod"',
  'marrowlarkctl rename-tab --tab active --name "deploy-a"',
  'marrowlarkctl open-layout --layout vertical --name "deploy-a" --name "deploy-b"',
  "marrowlarkctl read --tab active --lines 120",
  'marrowlarkctl wait-for-text --tab active --text "server ready"',
  "marrowlarkctl wait-for-quiet --tab active --quiet-ms 1500",
  "marrowlarkctl send --tab Deploy docker ps --enter",
  'marrowlarkctl send --tab active "cd repo && pnpm test && pnpm lint" --enter',
  'marrowlarkctl run --tab active "git status"',
  'marrowlarkctl run --tab active --wait-for-text "Build complete" "pnpm build"',
  "marrowlarkctl send --tab active --file ./bootstrap.ps1",
  "Get-Content ./script.sh -Raw | marrowlarkctl send --tab active --stdin",
  "marrowlarkctl send --tab active --base64 IyEvdXNyL2Jpbi9lbnYgYmFzaAo= --enter",
  "marrowlarkctl send --tab active --delivery slow-typed --delay-ms 14 --file ./bootstrap.sh --enter",
  "marrowlarkctl key ctrl+c",
  "marrowlarkctl presets",
  'marrowlarkctl preset-run --label "prod ssh"',
];

export const HELP_TEXT = [
  "marrowlarkctl - local control CLI for a running Marrowlark app",
  "",
  "Usage:",
  ...COMMANDS.map((command) => `  marrowlarkctl ${command.usage}`),
  "",
  "Selectors:",
  ...SELECTORS.map(([name, meaning]) => `  ${name.padEnd(SELECTOR_COLUMN)}${meaning}`),
  "",
  "Examples:",
  ...EXAMPLES.map((example) => `  ${example}`),
  "",
].join("\n");

// ---- connection and requests --------------------------------------------------------------

const CONNECTION_TEXTS = {
  unreadable: (/** @type {string} */ infoPath, /** @type {string} */ reason) =>
    `Could not read control connection info at ${infoPath}. Start Marrowlark first. ${reason}`,
  invalid: (/** @type {string} */ infoPath) => `Control connection info at ${infoPath} is not valid JSON.`,
};

/** @param {NodeJS.ProcessEnv} env */
function loadConnectionInfo(env) {
  const infoPath = envValue(env, ["MARROWLARK_CONTROL_INFO_PATH", "CORVANT_CONTROL_INFO_PATH"]) ?? defaultControlInfoPath();
  return loadConnection(env, infoPath, CONNECTION_TEXTS);
}

function buildConnectionFailureMessage(connection, error) {
  const pieces = [`Failed to reach Marrowlark control API at ${connection.baseUrl}.`];
  if (connection.infoPath) pieces.push(`Connection info: ${connection.infoPath}.`);
  if (Number.isFinite(connection.updatedAtMs)) {
    const recorded = new Date(connection.updatedAtMs);
    if (!Number.isNaN(recorded.getTime())) pieces.push(`Recorded at: ${recorded.toLocaleString()}.`);
  }
  pieces.push(
    "The local connection file is probably stale or Marrowlark is not currently running. Start or restart Marrowlark so it rewrites the control API listener info.",
  );
  const cause = fetchCause(error);
  if (error?.message) pieces.push(`Fetch error: ${error.message.replace(/\.$/, "")}${cause ? ` (${cause})` : ""}.`);
  return pieces.join(" ");
}

/** @param {Connection} connection @param {string} method @param {string} path @param {unknown} [body] */
function apiRequest(connection, method, path, body) {
  return controlRequest(connection, method, path, { body, unreachable: (error) => buildConnectionFailureMessage(connection, error) });
}

/** @param {Connection} connection @param {string} tab @param {{ chars?: number, lines?: number, from?: string }} query */
const readTab = (connection, tab, { chars, lines, from }) => apiRequest(connection, "GET", tabPath(tab, `/read?${readQuery({ chars, lines, from })}`));

async function waitForText(connection, options) {
  const read = () => readTab(connection, options.tab, { chars: options.chars, from: "bottom" });
  const found = await pollForText(read, { needle: options.text, ...options });
  if (!found) fail(`Timed out after ${options.timeoutMs}ms waiting for text '${options.text}' on tab '${options.tab}'.`);
  return {
    ok: true,
    type: "wait-for-text",
    needle: options.text,
    ignoreCase: options.ignoreCase,
    elapsedMs: found.elapsedMs,
    tab: found.answer?.tab,
    text: found.text,
  };
}

async function waitForQuiet(connection, options) {
  const read = () => readTab(connection, options.tab, { chars: options.chars, from: "bottom" });
  const quiet = await pollForQuiet(read, options);
  if (!quiet) fail(`Timed out after ${options.timeoutMs}ms waiting for quiet on tab '${options.tab}'.`);
  return { ok: true, type: "wait-for-quiet", elapsedMs: quiet.elapsedMs, quietMs: options.quietMs, tab: quiet.answer?.tab, text: quiet.text };
}

// ---- payloads -----------------------------------------------------------------------------

// Files and standard input must be UTF-8 text (a leading byte-order mark is dropped); other bytes
// go through --base64 so they arrive unchanged.
function decodeText(bytes, what) {
  try {
    return new TextDecoder("utf-8", { fatal: true }).decode(bytes);
  } catch {
    fail(`${what} is not valid UTF-8 text. Send its bytes with --base64 instead.`);
  }
}

async function readAll(stream) {
  const chunks = [];
  for await (const chunk of stream) chunks.push(typeof chunk === "string" ? Buffer.from(chunk) : chunk);
  return Buffer.concat(chunks);
}

async function payloadFields(payload, io) {
  switch (payload.kind) {
    case "base64":
      return { payloadBase64: payload.payloadBase64 };
    case "file": {
      let bytes;
      try {
        bytes = readFileSync(payload.path);
      } catch (error) {
        fail(`Could not read --file ${payload.path}. ${error.message}`);
      }
      return { text: decodeText(bytes, `--file ${payload.path}`) };
    }
    case "stdin":
      return { text: decodeText(await readAll(io.stdin), "--stdin input") };
    default:
      return { text: payload.text };
  }
}

// ---- output -------------------------------------------------------------------------------

function row(cells, widths) {
  return cells.map((cell, index) => (index < widths.length ? String(cell).padEnd(widths[index]) : String(cell))).join(" ");
}

const TAB_COLUMNS = [2, 6, 24, 16, 8];

function formatTabTable(tabs = []) {
  const lines = [row(["A", "PTY", "TITLE", "SHELL", "STORED", "TAB ID"], TAB_COLUMNS)];
  for (const tab of tabs) {
    lines.push(row([tab.isActive ? "*" : "", tab.ptyId, tab.title, tab.shell || "default", tab.storedOutputChars, tab.tabId || "-"], TAB_COLUMNS));
  }
  if (tabs.length === 0) lines.push("");
  return lines.map((line) => `${line}\n`).join("");
}

const PRESET_COLUMNS = [12, 7, 24];

function formatPresetTable(presets = []) {
  const lines = [row(["KIND", "ENTER", "LABEL", "COMMAND"], PRESET_COLUMNS)];
  for (const preset of presets) lines.push(row([preset.kind, preset.sendEnter ? "yes" : "no", preset.label, preset.command], PRESET_COLUMNS));
  if (presets.length === 0) lines.push("");
  return lines.map((line) => `${line}\n`).join("");
}

const snapshotText = (text) => (!text ? "" : text.endsWith("\n") ? text : `${text}\n`);

function deliveryLines(answer) {
  const lines = [];
  if (Number.isFinite(answer.bytesSent)) lines.push(`bytes sent: ${answer.bytesSent}`);
  if (answer.delivery !== undefined) lines.push(`delivery: ${answer.delivery}`);
  return lines;
}

function formatActionBlock(answer) {
  const lines = [answer.detail, ...deliveryLines(answer)];
  if (answer.tab) lines.push(`${answer.tab.title} (${answer.tab.shell || "default"}, PTY ${answer.tab.ptyId})`);
  return lines.map((line) => `${line}\n`).join("");
}

function formatRunBlock(answer) {
  const title = answer.tab?.title;
  let first;
  if (answer.timedOut === true || answer.completionReason === "timeout") {
    first = `${title} timed out after ${answer.elapsedMs}ms. Returning the latest captured output.`;
  } else if (answer.completionReason === "matched-text" && answer.matchedText) {
    first = `Matched '${answer.matchedText}' on ${title} after ${answer.elapsedMs}ms.`;
  } else {
    first = `${title} stayed quiet after ${answer.elapsedMs}ms total.`;
  }
  return [first, ...deliveryLines(answer)].map((line) => `${line}\n`).join("") + snapshotText(answer.text);
}

const FORMATTERS = {
  status: (answer) => `baseUrl: ${answer.baseUrl}\ninfoPath: ${answer.infoPath}\nconnectedTabs: ${answer.connectedTabs}\n`,
  tabs: (answer) => formatTabTable(answer?.tabs),
  "create-tab": formatActionBlock,
  "rename-tab": formatActionBlock,
  "open-layout": (answer) => `${answer.detail}\n${formatTabTable(answer.tabs)}`,
  read: (answer) => snapshotText(answer?.text),
  "wait-for-text": (result) => `Matched '${result.needle}' on ${result.tab?.title} after ${result.elapsedMs}ms.\n${snapshotText(result.text)}`,
  "wait-for-quiet": (result) => `${result.tab?.title} stayed quiet for ${result.quietMs}ms after ${result.elapsedMs}ms total.\n${snapshotText(result.text)}`,
  send: (answer) => `${answer.detail} ${answer.tab?.title}\n`,
  key: (answer) => `${answer.detail} ${answer.tab?.title}\n`,
  "preset-run": (answer) => `${answer.detail} ${answer.tab?.title}\n`,
  run: formatRunBlock,
  presets: (answer) => formatPresetTable(answer?.presets),
};

// Stored terminal output may carry title, clipboard and other control sequences: on a terminal
// they are shown as visible escapes so they do not act on the reader's own terminal. Line ends
// and tabs stay as they are.
const CONTROL_CHARACTERS = /\r(?!\n)|[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f-\u009f]/g;

function visibleControls(text) {
  return text.replace(CONTROL_CHARACTERS, (character) => {
    const code = character.codePointAt(0);
    return code === 0x0d ? "\\r" : `\\x${code.toString(16).padStart(2, "0")}`;
  });
}

// ---- commands -----------------------------------------------------------------------------

async function execute(parsed, connection, io) {
  switch (parsed.type) {
    case "status":
      return apiRequest(connection, "GET", "/v1/status");
    case "tabs":
      return apiRequest(connection, "GET", "/v1/tabs");
    case "presets":
      return apiRequest(connection, "GET", "/v1/presets");
    case "create-tab":
      return apiRequest(connection, "POST", "/v1/tabs", bodyOf({ name: parsed.name, shell: parsed.shell, cwd: parsed.cwd }));
    case "rename-tab":
      return apiRequest(connection, "POST", tabPath(parsed.tab, "/rename"), { name: parsed.name });
    case "open-layout":
      return apiRequest(
        connection,
        "POST",
        "/v1/layout/open",
        bodyOf({ names: parsed.names, layout: parsed.layout, columns: parsed.columns, shell: parsed.shell, cwd: parsed.cwd }),
      );
    case "read":
      return readTab(connection, parsed.tab, parsed);
    case "wait-for-text":
      return waitForText(connection, parsed);
    case "wait-for-quiet":
      return waitForQuiet(connection, parsed);
    case "send":
      return apiRequest(
        connection,
        "POST",
        tabPath(parsed.tab, "/send"),
        bodyOf({ ...(await payloadFields(parsed.payload, io)), delivery: parsed.delivery, delayMs: parsed.delayMs, enter: parsed.enter }),
      );
    case "run":
      return apiRequest(
        connection,
        "POST",
        tabPath(parsed.tab, "/run"),
        bodyOf({
          ...(await payloadFields(parsed.payload, io)),
          delivery: parsed.delivery,
          delayMs: parsed.delayMs,
          enter: parsed.enter,
          chars: parsed.chars,
          quietMs: parsed.quietMs,
          maxWaitMs: parsed.timeoutMs,
          intervalMs: parsed.intervalMs,
          waitForText: parsed.waitForText,
          ignoreCase: parsed.ignoreCase,
        }),
      );
    case "key":
      return apiRequest(connection, "POST", tabPath(parsed.tab, "/key"), { key: parsed.key });
    case "preset-run":
      return apiRequest(connection, "POST", "/v1/presets/run", { label: parsed.label, tab: parsed.tab });
    default:
      return fail(`Unknown command '${parsed.type}'. Use --help to see available commands.`);
  }
}

function streamWriter(stream) {
  return (text) => stream.write(stream.isTTY ? visibleControls(text) : text);
}

/** Runs one command line; answers the exit status. `io` replaces the process's streams. */
export async function run(argv = process.argv.slice(2), io = {}) {
  const env = io.env ?? process.env;
  const out = streamWriter(io.stdout ?? process.stdout);
  const err = streamWriter(io.stderr ?? process.stderr);
  const stdin = io.stdin ?? process.stdin;
  let connection;
  try {
    const parsed = parseArgs(argv);
    if (parsed.type === "help") {
      (io.stdout ?? process.stdout).write(HELP_TEXT);
      return 0;
    }
    connection = loadConnectionInfo(env);
    const answer = await execute(parsed, connection, { stdin });
    out(parsed.json ? `${JSON.stringify(answer, null, 2)}\n` : FORMATTERS[parsed.type](answer));
    return 0;
  } catch (error) {
    let message = error instanceof ClientError ? error.message : String(error?.message ?? error);
    // Whatever went wrong, the token stays secret.
    if (connection?.authToken) message = message.split(connection.authToken).join("<token>");
    err(`${message}\n`);
    return 1;
  }
}

function startedAsProgram() {
  if (!process.argv[1]) return false;
  try {
    return import.meta.url === pathToFileURL(realpathSync(process.argv[1])).href;
  } catch {
    return false;
  }
}

if (startedAsProgram()) {
  process.exitCode = await run();
}
