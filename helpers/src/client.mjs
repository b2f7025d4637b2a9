// The control API client both helper scripts share: the connection file with its environment
// overrides, one request and its answer, and the two client-side waits over the read route.
// The build copies this text into each script, so the installed scripts stand alone.
import { closeSync, constants, fstatSync, openSync, readFileSync } from "node:fs";
import { homedir } from "node:os";
import { join } from "node:path";

/**
 * @typedef {{ infoPath: string, baseUrl: string | undefined, authToken: string | undefined, updatedAtMs: unknown }} Connection
 * @typedef {{ unreadable: (infoPath: string, reason: string) => string, invalid: (infoPath: string) => string }} ConnectionTexts
 * @typedef {{ text?: string, tab?: { lastUpdatedAtMs?: number, title?: string } }} ReadAnswer
 * @typedef {{ answer: ReadAnswer | undefined, text: string, elapsedMs: number }} WaitOutcome
 */

// Fails a command or tool call with a message meant for the user (no stack).
export class ClientError extends Error {}

/** @param {string} message @returns {never} */
export function fail(message) {
  throw new ClientError(message);
}

// A wait that its caller gave up on.
export class Cancelled extends Error {}

// How a request names its tab, for the help texts.
export const SELECTORS = [
  ["active", "currently focused tab"],
  ["<ptyId>", "numeric PTY id"],
  ["<tabId>", "internal tab id"],
  ["<title>", "exact tab title, case-insensitive"],
];

export const BASE_URL_VARIABLES = ["MARROWLARK_CONTROL_BASE_URL", "CORVANT_CONTROL_BASE_URL"];
export const TOKEN_VARIABLES = ["MARROWLARK_CONTROL_TOKEN", "CORVANT_CONTROL_TOKEN"];

export function defaultControlInfoPath() {
  return join(homedir(), ".marrowlark", "control-api.json");
}

/** The first of the variables that is set and not empty. @param {NodeJS.ProcessEnv} env @param {string[]} names */
export function envValue(env, names) {
  for (const name of names) {
    const value = env[name];
    if (typeof value === "string" && value !== "") return value;
  }
  return undefined;
}

// The connection file holds three short values; anything far larger is not one.
export const CONNECTION_FILE_LIMIT = 1 << 20;

/**
 * The connection file's text. Opened without blocking, so a pipe in its place fails at once
 * instead of holding the helper for ever; only a regular file within the limit is read.
 * @param {string} infoPath @returns {string}
 */
export function readConnectionText(infoPath) {
  const fd = openSync(infoPath, constants.O_RDONLY | (constants.O_NONBLOCK ?? 0) | (constants.O_NOCTTY ?? 0));
  try {
    const info = fstatSync(fd);
    if (!info.isFile()) throw new Error("It is not a regular file.");
    if (info.size > CONNECTION_FILE_LIMIT) throw new Error(`It holds ${info.size} bytes, more than the ${CONNECTION_FILE_LIMIT} a connection file may hold.`);
    return readFileSync(fd, "utf8");
  } finally {
    closeSync(fd);
  }
}

/**
 * Reads the connection file (always, even when both overrides are set) and applies the overrides.
 * @param {NodeJS.ProcessEnv} env @param {string} infoPath @param {ConnectionTexts} texts @returns {Connection}
 */
export function loadConnection(env, infoPath, texts) {
  let text;
  try {
    text = readConnectionText(infoPath);
  } catch (error) {
    fail(texts.unreadable(infoPath, error.message));
  }
  let info;
  try {
    info = JSON.parse(text);
  } catch {
    // The parser's own message quotes the text, which holds the token.
    fail(texts.invalid(infoPath));
  }
  const baseUrl = envValue(env, BASE_URL_VARIABLES) ?? info?.baseUrl;
  const givenToken = envValue(env, TOKEN_VARIABLES);
  // The file's token belongs to the program on this machine: it goes nowhere else, whoever set
  // the address. Another address works only with a token given for it.
  if (givenToken === undefined && !isLoopbackUrl(baseUrl)) {
    const source = BASE_URL_VARIABLES.find((name) => envValue(env, [name]) !== undefined);
    const named = source === undefined ? `The connection file ${infoPath} names ${String(baseUrl)}` : `${source} is ${String(baseUrl)}`;
    fail(
      `${named}, which is not a loopback address (127.0.0.1, localhost or [::1]). ` +
        `The token of the connection file is sent only to a loopback address; set ${TOKEN_VARIABLES[0]} to use another one.`,
    );
  }
  return { infoPath, baseUrl, authToken: givenToken ?? info?.authToken, updatedAtMs: info?.updatedAtMs };
}

const LOOPBACK_HOSTS = new Set(["127.0.0.1", "localhost", "[::1]"]);

/** Whether `url` is an http(s) address on this machine's loopback interface. @param {unknown} url */
export function isLoopbackUrl(url) {
  if (typeof url !== "string") return false;
  let parsed;
  try {
    parsed = new URL(url);
  } catch {
    return false;
  }
  return (parsed.protocol === "http:" || parsed.protocol === "https:") && LOOPBACK_HOSTS.has(parsed.hostname);
}

/** What the runtime says lies under a failed fetch (refused, reset...), if anything. @param {any} error */
export const fetchCause = (error) => error?.cause?.message ?? error?.cause?.code;

/**
 * Sends one request and answers the parsed answer; a failed fetch fails with `unreachable`'s text.
 * @param {Connection} connection @param {string} method @param {string} path
 * @param {{ body?: unknown, headers?: Record<string, string>, signal?: AbortSignal, unreachable: (error: any) => string }} options
 */
export async function controlRequest(connection, method, path, options) {
  let response;
  try {
    response = await fetch(`${connection.baseUrl}${path}`, {
      method,
      headers: { Authorization: `Bearer ${connection.authToken}`, "Content-Type": "application/json", ...options.headers },
      body: options.body === undefined ? undefined : JSON.stringify(options.body),
      signal: options.signal,
    });
  } catch (error) {
    if (options.signal?.aborted) throw error;
    fail(options.unreachable(error));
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
}

/** @param {string} tab @param {string} [rest] */
export const tabPath = (tab, rest = "") => `/v1/tabs/${encodeURIComponent(tab)}${rest}`;

/** Leaves out the fields that were not given. @param {Record<string, unknown>} fields */
export function bodyOf(fields) {
  return Object.fromEntries(Object.entries(fields).filter(([, value]) => value !== undefined));
}

/** The read route's query, in the order given, without the absent keys. @param {Record<string, unknown>} fields */
export function readQuery(fields) {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(fields)) if (value !== undefined) query.set(key, String(value));
  return query.toString();
}

/** Waits `ms`; a signal that aborts ends the wait with `Cancelled`. @param {number} ms @param {AbortSignal} [signal] */
export function sleep(ms, signal) {
  return new Promise((resolve, reject) => {
    if (signal?.aborted) return reject(new Cancelled());
    const timer = setTimeout(() => {
      signal?.removeEventListener("abort", onAbort);
      resolve(undefined);
    }, ms);
    const onAbort = () => {
      clearTimeout(timer);
      reject(new Cancelled());
    };
    signal?.addEventListener("abort", onAbort, { once: true });
  });
}

/**
 * Reads at once and then every `intervalMs` until the text holds the needle; answers the matching
 * read, or undefined once `timeoutMs` have passed.
 * @param {() => Promise<ReadAnswer | undefined>} read
 * @param {{ needle: string, ignoreCase: boolean, timeoutMs: number, intervalMs: number }} settings
 * @param {AbortSignal} [signal]
 * @returns {Promise<WaitOutcome | undefined>}
 */
export async function pollForText(read, { needle, ignoreCase, timeoutMs, intervalMs }, signal) {
  const fold = (/** @type {string} */ text) => (ignoreCase ? text.toLowerCase() : text);
  const start = Date.now();
  for (;;) {
    const answer = await read();
    const text = answer?.text ?? "";
    if (fold(text).includes(fold(needle))) return { answer, text, elapsedMs: Date.now() - start };
    if (Date.now() - start >= timeoutMs) return undefined;
    await sleep(intervalMs, signal);
  }
}

/**
 * Reads until neither the text nor the tab's update time changed for `quietMs`; answers the last
 * read, or undefined once `timeoutMs` have passed. The quiet test comes first, so a tab found
 * quiet at the deadline still counts.
 * @param {() => Promise<ReadAnswer | undefined>} read
 * @param {{ quietMs: number, timeoutMs: number, intervalMs: number }} settings
 * @param {AbortSignal} [signal]
 * @returns {Promise<WaitOutcome | undefined>}
 */
export async function pollForQuiet(read, { quietMs, timeoutMs, intervalMs }, signal) {
  const start = Date.now();
  let signature = "";
  let stableSince = start;
  for (;;) {
    const answer = await read();
    const text = answer?.text ?? "";
    const now = Date.now();
    const next = `${answer?.tab?.lastUpdatedAtMs ?? 0}:${text}`;
    if (next !== signature) {
      signature = next;
      stableSince = now;
    }
    if (now - stableSince >= quietMs) return { answer, text, elapsedMs: now - start };
    if (now - start >= timeoutMs) return undefined;
    await sleep(intervalMs, signal);
  }
}
