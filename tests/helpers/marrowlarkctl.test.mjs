// The command-line helper: its argument rules, the help text, and what it sends and prints
// against a stand-in control API.
import { test, describe, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawnSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, truncateSync, writeFileSync } from "node:fs";
import process from "node:process";
import { homedir, tmpdir } from "node:os";
import { join } from "node:path";
import { Readable } from "node:stream";
import { pathToFileURL } from "node:url";
import { isLoopbackUrl } from "../../helpers/src/client.mjs";
import { assembledScript } from "./assembled.mjs";
import { CONNECTION_FILE_LIMIT } from "../../helpers/src/client.mjs";
import { TOKEN, closedPort, startFakeApi, tab } from "./fake_control_api.mjs";

/** @type {typeof import("../../helpers/src/marrowlarkctl.mjs")} */
const { HELP_TEXT, defaultControlInfoPath, parseArgs, run } = await import(pathToFileURL(assembledScript("marrowlarkctl.mjs")).href);

function capture(isTTY = false) {
  return {
    text: "",
    isTTY,
    write(chunk) {
      this.text += chunk;
      return true;
    },
  };
}

async function cli(args, { env = {}, stdin = "", tty = false } = {}) {
  const stdout = capture(tty);
  const stderr = capture(tty);
  const code = await run(args, { env, stdout, stderr, stdin: Readable.from([Buffer.from(stdin)]) });
  return { code, stdout: stdout.text, stderr: stderr.text };
}

// A command line as a shell would split it: blanks separate words, double quotes group them.
function words(line) {
  return [...line.matchAll(/"([^"]*)"|(\S+)/g)].map((m) => m[1] ?? m[2]);
}

function parseError(args) {
  try {
    parseArgs(args);
  } catch (error) {
    return error.message;
  }
  return null;
}

describe("argument parsing", () => {
  const accepted = [
    [["tabs", "--json"], { type: "tabs", json: true }],
    [["--json", "tabs"], { type: "tabs", json: true }],
    [["tabs", "extra"], { type: "tabs", json: false }],
    [[], { type: "help", json: false }],
    [["-h"], { type: "help", json: false }],
    [["help", "--json"], { type: "help", json: true }],
    [
      ["send", "--tab", "Deploy", "docker", "ps", "--enter"],
      { type: "send", json: false, tab: "Deploy", delivery: undefined, delayMs: undefined, enter: true, payload: { kind: "text", text: "docker ps" } },
    ],
    [
      ["send", "--base64", "bHM=", "--delivery", "slow-typed", "--delay-ms", "1e1"],
      { type: "send", json: false, tab: "active", delivery: "slow-typed", delayMs: 10, enter: false, payload: { kind: "base64", payloadBase64: "bHM=" } },
    ],
    [
      ["run", "git status"],
      {
        type: "run",
        json: false,
        tab: "active",
        delivery: undefined,
        delayMs: undefined,
        chars: undefined,
        quietMs: 1200,
        timeoutMs: 8000,
        intervalMs: 250,
        waitForText: undefined,
        ignoreCase: false,
        enter: true,
        payload: { kind: "text", text: "git status" },
      },
    ],
    [
      ["run", "--no-enter", "--stdin", "--wait-for-text", "done", "--ignore-case", "--chars", "0x10"],
      {
        type: "run",
        json: false,
        tab: "active",
        delivery: undefined,
        delayMs: undefined,
        chars: 16,
        quietMs: 1200,
        timeoutMs: 8000,
        intervalMs: 250,
        waitForText: "done",
        ignoreCase: true,
        enter: false,
        payload: { kind: "stdin" },
      },
    ],
    [["key", "--tab", "7", "ctrl+c"], { type: "key", json: false, key: "ctrl+c", tab: "7" }],
    [["read"], { type: "read", json: false, tab: "active", chars: undefined, lines: undefined, from: "bottom" }],
    [["read", "--lines", "1.5", "--from", "sideways"], { type: "read", json: false, tab: "active", chars: undefined, lines: 1.5, from: "sideways" }],
    [["wait-for-quiet"], { type: "wait-for-quiet", json: false, tab: "active", chars: 12000, quietMs: 1200, timeoutMs: 15000, intervalMs: 250 }],
    [
      ["wait-for-text", "--text", "ready"],
      { type: "wait-for-text", json: false, text: "ready", tab: "active", chars: undefined, timeoutMs: 15000, intervalMs: 250, ignoreCase: false },
    ],
    [
      ["open-layout", "--layout", "grid", "--name", "a", "--name", "a", "--name", "b"],
      { type: "open-layout", json: false, layout: "grid", names: ["a", "a", "b"], columns: undefined, shell: undefined, cwd: undefined },
    ],
    [["preset-run", "--label", "prod ssh"], { type: "preset-run", json: false, label: "prod ssh", tab: "active" }],
    [["create-tab", "--name", "logs", "--cwd", "/tmp"], { type: "create-tab", json: false, name: "logs", shell: undefined, cwd: "/tmp" }],
  ];
  for (const [args, expected] of accepted) {
    test(`accepts ${JSON.stringify(args)}`, () => assert.deepEqual(parseArgs(args), expected));
  }

  const refused = [
    [["read", "extra"], "Unexpected argument 'extra'."],
    [["send", "word", "--bogus"], "Unexpected argument '--bogus'."],
    [["send", "--text", "a", "word"], "send requires exactly one payload source: positional text, --text, --base64, --file, or --stdin."],
    [["run"], "run requires exactly one payload source: positional text, --text, --base64, --file, or --stdin."],
    [["send", "--delay-ms", "0", "x"], "--delay-ms must be a positive number."],
    [["run", "--timeout-ms", "soon", "x"], "--timeout-ms must be a positive number."],
    [["send", "--delivery", "Raw", "x"], "--delivery must be one of: raw, slow-typed."],
    [["send", "--text", "--enter"], "--text requires a value."],
    [["send", "--text", ""], "--text requires a value."],
    [["rename-tab", "--name"], "--name requires a value."],
    [["open-layout", "--columns", "0"], "--columns must be a positive number."],
    [["open-layout", "--name", "a", "--name", "b"], "open-layout requires --layout."],
    [["open-layout", "--layout", "Grid", "--name", "a", "--name", "b"], "--layout must be one of: horizontal, vertical, grid."],
    [["open-layout", "--layout", "grid", "--name", "a"], "open-layout requires at least two --name values."],
    [["create-tab"], "create-tab requires --name."],
    [["rename-tab", "--tab", "x"], "rename-tab requires --name."],
    [["wait-for-text"], "wait-for-text requires --text."],
    [["key"], "key requires a key name like ctrl+c."],
    [["key", "ctrl+c", "again"], "Unexpected argument 'again'."],
    [["preset-run"], "preset-run requires --label."],
    [["launch"], "Unknown command 'launch'. Use --help to see available commands."],
  ];
  for (const [args, message] of refused) {
    test(`refuses ${JSON.stringify(args)}`, () => assert.equal(parseError(args), message));
  }
});

test("the help text: 42 lines, and every example is a command line the parser accepts", () => {
  assert.equal(HELP_TEXT.split("\n").length, 43);
  assert.ok(HELP_TEXT.endsWith("\n") && !HELP_TEXT.endsWith("\n\n"));
  assert.match(HELP_TEXT, /\n {2}<title> {9}exact tab title, case-insensitive\n/);
  const examples = HELP_TEXT.split("Examples:\n")[1].trim().split("\n");
  assert.equal(examples.length, 18);
  for (const example of examples) {
    const line = example.replace(/^.*\| /, "").trim();
    assert.equal(parseError(words(line).slice(1)), null, example);
  }
  // Every command the parser knows has its usage line.
  for (const usage of HELP_TEXT.split("Usage:\n")[1].split("\n\n")[0].split("\n")) {
    const [, name] = usage.trim().split(" ");
    assert.doesNotMatch(parseError([name]) ?? "", /Unknown command/, usage);
  }
});

test("the help file the host writes lists only commands the helper accepts", () => {
  const template = readFileSync(new URL("../../helpers/marrowlarkctl-help.txt", import.meta.url), "utf8");
  const commands = template.split("\n").filter((line) => line.startsWith("{{COMMAND}} "));
  assert.ok(commands.length >= 6);
  for (const line of commands) assert.equal(parseError(words(line).slice(1)), null, line);
});

test("help needs no connection file; the default file lies in the home folder", async () => {
  const result = await cli(["--help"], { env: { MARROWLARK_CONTROL_INFO_PATH: "/nonexistent/x.json" } });
  assert.deepEqual(result, { code: 0, stdout: HELP_TEXT, stderr: "" });
  assert.equal(defaultControlInfoPath(), join(homedir(), ".marrowlark", "control-api.json"));
});

describe("against a control API", () => {
  let api;
  const answers = new Map();
  before(async () => {
    api = await startFakeApi((request) => {
      const key = `${request.method} ${request.url.split("?")[0]}`;
      const answer = answers.get(key);
      return typeof answer === "function" ? answer(request) : answer;
    });
  });
  after(() => api.close());
  const last = () => api.requests.at(-1);

  test("every request carries the token and the JSON content type; status prints three lines", async () => {
    answers.set("GET /v1/status", {
      body: { ok: true, baseUrl: api.baseUrl, infoPath: api.infoPath, connectedTabs: 2, instanceId: "abcdefgh", windowLabel: "main" },
    });
    const result = await cli(["status"], { env: api.env });
    assert.deepEqual(result, { code: 0, stdout: `baseUrl: ${api.baseUrl}\ninfoPath: ${api.infoPath}\nconnectedTabs: 2\n`, stderr: "" });
    assert.equal(last().headers.authorization, `Bearer ${TOKEN}`);
    assert.equal(last().headers["content-type"], "application/json");
  });

  test("tabs prints the padded table; an empty list leaves one empty line", async () => {
    answers.set("GET /v1/tabs", {
      body: { tabs: [tab(), tab({ isActive: false, ptyId: 12, title: "a-very-long-title-that-overflows", shell: "", tabId: "", storedOutputChars: 200000 })] },
    });
    const { stdout } = await cli(["tabs"], { env: api.env });
    assert.equal(
      stdout,
      "A  PTY    TITLE                    SHELL            STORED   TAB ID\n" +
        "*  3      Deploy                   /bin/bash        42       tab-1\n" +
        "   12     a-very-long-title-that-overflows default          200000   -\n",
    );
    answers.set("GET /v1/tabs", { body: { tabs: [] } });
    assert.equal((await cli(["tabs"], { env: api.env })).stdout, "A  PTY    TITLE                    SHELL            STORED   TAB ID\n\n");
    const json = await cli(["tabs", "--json"], { env: api.env });
    assert.equal(json.stdout, '{\n  "tabs": []\n}\n');
  });

  test("send and run send the payload with their defaults, and print their blocks", async () => {
    answers.set("POST /v1/tabs/Deploy%20box/send", {
      body: { ok: true, tab: tab({ title: "Deploy box" }), detail: "Sent payload to terminal.", delivery: "raw", bytesSent: 10 },
    });
    let result = await cli(["send", "--tab", "Deploy box", "docker", "ps", "--enter"], { env: api.env });
    assert.deepEqual(last().body, { text: "docker ps", enter: true });
    assert.equal(result.stdout, "Sent payload to terminal. Deploy box\n");

    answers.set("POST /v1/tabs/active/run", (request) => ({
      body: {
        ok: true,
        tab: tab(),
        detail: "Ran payload on tab 'active'.",
        delivery: "raw",
        bytesSent: 11,
        text: "On branch main",
        chars: 12000,
        elapsedMs: 1250,
        timedOut: request.body.maxWaitMs === 1,
        stable: true,
        completionReason: request.body.maxWaitMs === 1 ? "timeout" : request.body.waitForText ? "matched-text" : "quiet",
        matchedText: request.body.waitForText ?? null,
      },
    }));
    result = await cli(["run", "git status"], { env: api.env });
    assert.deepEqual(last().body, { text: "git status", enter: true, quietMs: 1200, maxWaitMs: 8000, intervalMs: 250, ignoreCase: false });
    assert.equal(result.stdout, "Deploy stayed quiet after 1250ms total.\nbytes sent: 11\ndelivery: raw\nOn branch main\n");

    result = await cli(["run", "--no-enter", "--wait-for-text", "main", "--delivery", "slow-typed", "--delay-ms", "5", "git status"], { env: api.env });
    assert.deepEqual(last().body, {
      text: "git status",
      delivery: "slow-typed",
      delayMs: 5,
      enter: false,
      quietMs: 1200,
      maxWaitMs: 8000,
      intervalMs: 250,
      waitForText: "main",
      ignoreCase: false,
    });
    assert.match(result.stdout, /^Matched 'main' on Deploy after 1250ms\.\n/);

    result = await cli(["run", "--timeout-ms", "1", "sleep 5"], { env: api.env });
    assert.equal(result.code, 0);
    assert.match(result.stdout, /^Deploy timed out after 1250ms\. Returning the latest captured output\.\n/);
  });

  test("read asks for its query and prints the text with one final line end", async () => {
    answers.set("GET /v1/tabs/7/read", { body: { tab: tab(), text: "one\ntwo" } });
    const result = await cli(["read", "--tab", "7", "--lines", "120"], { env: api.env });
    assert.equal(last().url, "/v1/tabs/7/read?lines=120&from=bottom");
    assert.equal(result.stdout, "one\ntwo\n");
    answers.set("GET /v1/tabs/7/read", { body: { tab: tab(), text: "" } });
    assert.equal((await cli(["read", "--tab", "7"], { env: api.env })).stdout, "");
  });

  test("stored output reaches a terminal with its control sequences made visible, a pipe unchanged", async () => {
    const stored = "\u001b]0;pwned\u0007title\r\n50%\r75%\u009b2J\tend";
    answers.set("GET /v1/tabs/active/read", { body: { tab: tab(), text: stored } });
    assert.equal((await cli(["read"], { env: api.env })).stdout, `${stored}\n`);
    assert.equal((await cli(["read"], { env: api.env, tty: true })).stdout, "\\x1b]0;pwned\\x07title\r\n50%\\r75%\\x9b2J\tend\n");
  });

  test("key, create-tab, rename-tab, open-layout, presets and preset-run", async () => {
    answers.set("POST /v1/tabs/active/key", { body: { ok: true, tab: tab(), detail: "Sent key 'ctrl+c'." } });
    assert.equal((await cli(["key", "ctrl+c"], { env: api.env })).stdout, "Sent key 'ctrl+c'. Deploy\n");
    assert.deepEqual(last().body, { key: "ctrl+c" });

    answers.set("POST /v1/tabs", { body: { ok: true, tab: tab({ title: "logs", shell: "" }), detail: "Created tab 'logs'." } });
    assert.equal((await cli(["create-tab", "--name", "logs"], { env: api.env })).stdout, "Created tab 'logs'.\nlogs (default, PTY 3)\n");
    assert.deepEqual(last().body, { name: "logs" });

    answers.set("POST /v1/tabs/old/rename", { body: { ok: true, tab: tab({ title: "new" }), detail: "Renamed tab to 'new'." } });
    await cli(["rename-tab", "--tab", "old", "--name", "new"], { env: api.env });
    assert.deepEqual(last().body, { name: "new" });

    answers.set("POST /v1/layout/open", {
      body: {
        ok: true,
        detail: "opened 2 tabs in a grid layout.",
        layout: "grid",
        columns: 3,
        tabs: [tab({ title: "a" }), tab({ title: "b", isActive: false })],
        activeTabId: "tab-1",
        visibleTabIds: [],
      },
    });
    const layout = await cli(["open-layout", "--layout", "grid", "--name", "a", "--name", "b", "--columns", "3"], { env: api.env });
    assert.deepEqual(last().body, { names: ["a", "b"], layout: "grid", columns: 3 });
    assert.match(layout.stdout, /^opened 2 tabs in a grid layout\.\nA {2}PTY/);

    answers.set("GET /v1/presets", { body: { presets: [{ kind: "sshPreset", label: "prod ssh", command: "ssh prod", sendEnter: true }] } });
    assert.equal(
      (await cli(["presets"], { env: api.env })).stdout,
      "KIND         ENTER   LABEL                    COMMAND\nsshPreset    yes     prod ssh                 ssh prod\n",
    );
    answers.set("POST /v1/presets/run", { body: { ok: true, tab: tab(), detail: "Ran sshPreset 'prod ssh'" } });
    await cli(["preset-run", "--label", "prod ssh"], { env: api.env });
    assert.deepEqual(last().body, { label: "prod ssh", tab: "active" });
  });

  test("errors: the server's message, a plain-text refusal, a bare status; exit 1 and nothing on standard output", async () => {
    const cases = [
      [
        { status: 400, body: { error: "Tab 'x' was not found. Try the tabs command to see available selectors." } },
        "Tab 'x' was not found. Try the tabs command to see available selectors.\n",
      ],
      [
        { status: 422, body: "Failed to deserialize the JSON body into the target type: missing field `name`" },
        "Control API returned 422: Failed to deserialize the JSON body into the target type: missing field `name`\n",
      ],
      [{ status: 501, body: {} }, "Control API returned 501.\n"],
      [{ status: 500, body: "" }, "Control API returned 500.\n"],
    ];
    for (const [answer, message] of cases) {
      answers.set("GET /v1/tabs", answer);
      assert.deepEqual(await cli(["tabs"], { env: api.env }), { code: 1, stdout: "", stderr: message });
    }
  });

  test("wait-for-text polls until the text shows; wait-for-quiet until the output stops changing", async () => {
    let reads = 0;
    answers.set("GET /v1/tabs/active/read", () => ({
      body: { tab: tab({ lastUpdatedAtMs: 100 + Math.min(++reads, 3) }), text: reads >= 3 ? "Server READY" : "booting" },
    }));
    let result = await cli(["wait-for-text", "--text", "ready", "--ignore-case", "--interval-ms", "10", "--json"], { env: api.env });
    const waited = JSON.parse(result.stdout);
    assert.equal(reads, 3);
    assert.equal(last().url, "/v1/tabs/active/read?from=bottom");
    assert.deepEqual(
      { ...waited, elapsedMs: 0 },
      { ok: true, type: "wait-for-text", needle: "ready", ignoreCase: true, elapsedMs: 0, tab: tab({ lastUpdatedAtMs: 103 }), text: "Server READY" },
    );

    reads = 0;
    result = await cli(["wait-for-quiet", "--quiet-ms", "50", "--interval-ms", "10"], { env: api.env });
    assert.equal(last().url, "/v1/tabs/active/read?chars=12000&from=bottom");
    assert.match(result.stdout, /^Deploy stayed quiet for 50ms after \d+ms total\.\nServer READY\n$/);
    assert.ok(reads >= 5, `read ${reads} times`);

    result = await cli(["wait-for-text", "--text", "never", "--timeout-ms", "30", "--interval-ms", "10", "--tab", "Deploy"], { env: api.env });
    assert.deepEqual(result, { code: 1, stdout: "", stderr: "Timed out after 30ms waiting for text 'never' on tab 'Deploy'.\n" });
  });

  test("--file and --stdin send UTF-8 text without its byte-order mark and refuse other bytes", async () => {
    answers.set("POST /v1/tabs/active/send", { body: { ok: true, tab: tab(), detail: "Sent payload to terminal." } });
    const file = join(api.dir, "script.sh");
    writeFileSync(file, Buffer.from("\ufeffecho héllo\n", "utf8"));
    await cli(["send", "--file", file], { env: api.env });
    assert.deepEqual(last().body, { text: "echo héllo\n", enter: false });

    await cli(["send", "--stdin", "--enter"], { env: api.env, stdin: "\ufeffls -la\n" });
    assert.deepEqual(last().body, { text: "ls -la\n", enter: true });

    const sent = api.requests.length;
    writeFileSync(file, Buffer.from([0x65, 0x63, 0xff, 0x0a]));
    const result = await cli(["send", "--file", file], { env: api.env });
    assert.deepEqual(result, { code: 1, stdout: "", stderr: `--file ${file} is not valid UTF-8 text. Send its bytes with --base64 instead.\n` });
    assert.equal(api.requests.length, sent, "nothing was sent");
  });

  test("empty variables fall back to the older names, then to the file", async () => {
    answers.set("GET /v1/tabs", { body: { tabs: [] } });
    const port = await closedPort();
    const dead = `http://127.0.0.1:${port}`;
    assert.equal((await cli(["tabs"], { env: { ...api.env, MARROWLARK_CONTROL_BASE_URL: "", CORVANT_CONTROL_BASE_URL: api.baseUrl } })).code, 0);
    assert.equal((await cli(["tabs"], { env: { ...api.env, MARROWLARK_CONTROL_BASE_URL: "" } })).code, 0);
    const viaDead = await cli(["tabs"], { env: { ...api.env, MARROWLARK_CONTROL_BASE_URL: dead, CORVANT_CONTROL_BASE_URL: api.baseUrl } });
    assert.match(viaDead.stderr, new RegExp(`^Failed to reach Marrowlark control API at ${dead}\\.`));
    await cli(["tabs"], { env: { ...api.env, CORVANT_CONTROL_TOKEN: "older" } });
    assert.equal(last().headers.authorization, "Bearer older");
    await cli(["tabs"], { env: { ...api.env, MARROWLARK_CONTROL_TOKEN: "newer", CORVANT_CONTROL_TOKEN: "older" } });
    assert.equal(last().headers.authorization, "Bearer newer");
  });
});

describe("the connection file's token goes only to a loopback address", () => {
  test("which base URLs count as loopback", () => {
    const cases = [
      ["http://127.0.0.1:4000", true],
      ["http://localhost:4000/", true],
      ["https://LOCALHOST:4000", true],
      ["http://[::1]:4000", true],
      ["http://127.1:4000", true], // the same address, written short
      ["http://127.0.0.2:4000", false],
      ["http://192.168.1.5:4000", false],
      ["http://localhost.example:4000", false],
      ["http://127.0.0.1.example:4000", false],
      ["http://127.0.0.1@example.com:4000", false],
      ["http://localhost.:4000", false],
      ["ftp://127.0.0.1:4000", false],
      ["127.0.0.1:4000", false],
      ["", false],
      [undefined, false],
    ];
    for (const [url, loopback] of cases) assert.equal(isLoopbackUrl(url), loopback, String(url));
  });

  let api;
  let other;
  before(async () => {
    api = await startFakeApi(() => ({ body: { tabs: [] } }));
    other = await startFakeApi(() => ({ body: { tabs: [] } }), { host: "127.0.0.2" });
  });
  after(async () => {
    await api.close();
    await other.close();
  });

  test("another address needs a token of its own; nothing is sent without one", async () => {
    const refusal = (source) =>
      `${source}, which is not a loopback address (127.0.0.1, localhost or [::1]). ` +
      "The token of the connection file is sent only to a loopback address; set MARROWLARK_CONTROL_TOKEN to use another one.\n";
    /** @type {Array<[Record<string, string>, string]>} */
    const cases = [
      [{ MARROWLARK_CONTROL_BASE_URL: other.baseUrl }, `MARROWLARK_CONTROL_BASE_URL is ${other.baseUrl}`],
      [{ CORVANT_CONTROL_BASE_URL: other.baseUrl }, `CORVANT_CONTROL_BASE_URL is ${other.baseUrl}`],
      [{ MARROWLARK_CONTROL_BASE_URL: "", CORVANT_CONTROL_BASE_URL: other.baseUrl }, `CORVANT_CONTROL_BASE_URL is ${other.baseUrl}`],
    ];
    for (const [env, source] of cases) {
      const result = await cli(["tabs"], { env: { ...api.env, ...env } });
      assert.deepEqual(result, { code: 1, stdout: "", stderr: refusal(source) }, JSON.stringify(env));
    }
    // A connection file that names another address is refused the same way.
    const infoPath = join(api.dir, "elsewhere.json");
    writeFileSync(infoPath, JSON.stringify({ baseUrl: other.baseUrl, authToken: TOKEN }));
    const fromFile = await cli(["tabs"], { env: { MARROWLARK_CONTROL_INFO_PATH: infoPath } });
    assert.deepEqual(fromFile, { code: 1, stdout: "", stderr: refusal(`The connection file ${infoPath} names ${other.baseUrl}`) });
    assert.equal(other.requests.length, 0, "the other address heard nothing");
    assert.equal(api.requests.length, 0);

    for (const token of [{ MARROWLARK_CONTROL_TOKEN: "given" }, { CORVANT_CONTROL_TOKEN: "given" }]) {
      assert.equal((await cli(["tabs"], { env: { ...api.env, MARROWLARK_CONTROL_BASE_URL: other.baseUrl, ...token } })).code, 0);
      assert.equal(other.requests.at(-1).headers.authorization, "Bearer given");
    }
  });

  test("a loopback name in the variable still gets the file's token", async () => {
    const port = new URL(api.baseUrl).port;
    for (const host of ["127.0.0.1", "localhost"]) {
      const result = await cli(["tabs"], { env: { ...api.env, MARROWLARK_CONTROL_BASE_URL: `http://${host}:${port}` } });
      assert.equal(result.code, 0, result.stderr);
      assert.equal(api.requests.at(-1).headers.authorization, `Bearer ${TOKEN}`);
    }
  });
});

describe("without a running program", () => {
  let dir;
  before(() => {
    dir = mkdtempSync(join(tmpdir(), "marrowlark-ctl-"));
  });
  after(() => rmSync(dir, { recursive: true, force: true }));

  test("a file left behind gives the five-piece stale-file message", async () => {
    const infoPath = join(dir, "control-api.json");
    const baseUrl = `http://127.0.0.1:${await closedPort()}`;
    const updatedAtMs = 1765800000000;
    writeFileSync(infoPath, JSON.stringify({ baseUrl, authToken: TOKEN, updatedAtMs }));
    const result = await cli(["status"], { env: { MARROWLARK_CONTROL_INFO_PATH: infoPath } });
    assert.equal(result.code, 1);
    assert.equal(result.stdout, "");
    assert.equal(
      result.stderr.replace(/ \(connect ECONNREFUSED [^)]*\)/, ""),
      `Failed to reach Marrowlark control API at ${baseUrl}. Connection info: ${infoPath}. ` +
        `Recorded at: ${new Date(updatedAtMs).toLocaleString()}. ` +
        "The local connection file is probably stale or Marrowlark is not currently running. " +
        "Start or restart Marrowlark so it rewrites the control API listener info. Fetch error: fetch failed.\n",
    );
  });

  // Run as its own process: a helper that opened a pipe and waited for a writer would never end.
  test("a pipe or a file far too large in the connection file's place is named at once", () => {
    const pipe = join(dir, "pipe.json");
    execFileSync("mkfifo", [pipe]);
    const huge = join(dir, "huge.json");
    writeFileSync(huge, "{");
    truncateSync(huge, CONNECTION_FILE_LIMIT + 1);
    for (const [infoPath, reason] of [
      [pipe, "It is not a regular file."],
      [huge, `It holds ${CONNECTION_FILE_LIMIT + 1} bytes, more than the ${CONNECTION_FILE_LIMIT} a connection file may hold.`],
    ]) {
      const result = spawnSync(process.execPath, [assembledScript("marrowlarkctl.mjs"), "tabs"], {
        env: { ...process.env, MARROWLARK_CONTROL_INFO_PATH: infoPath },
        encoding: "utf8",
        timeout: 5000,
      });
      assert.equal(result.signal, null, `${infoPath}: the helper was still waiting`);
      assert.equal(result.status, 1);
      assert.equal(result.stderr, `Could not read control connection info at ${infoPath}. Start Marrowlark first. ${reason}\n`);
    }
  });

  test("no file, or a file that is not JSON, is named; the token never shows", async () => {
    const missing = join(dir, "missing.json");
    const result = await cli(["tabs"], { env: { MARROWLARK_CONTROL_INFO_PATH: missing } });
    assert.equal(result.code, 1);
    assert.match(result.stderr, new RegExp(`^Could not read control connection info at ${missing}\\. Start Marrowlark first\\. ENOENT`));

    const broken = join(dir, "broken.json");
    writeFileSync(broken, `{"baseUrl": "http://127.0.0.1:1", "authToken": "${TOKEN}",}`);
    const parsed = await cli(["tabs", "--json"], { env: { MARROWLARK_CONTROL_INFO_PATH: broken } });
    assert.deepEqual(parsed, { code: 1, stdout: "", stderr: `Control connection info at ${broken} is not valid JSON.\n` });

    // A token that no header can carry: the runtime's refusal quotes it, the helper does not.
    const odd = join(dir, "odd.json");
    writeFileSync(odd, JSON.stringify({ baseUrl: "http://127.0.0.1:1", authToken: `${TOKEN}\nX` }));
    const refused = await cli(["tabs"], { env: { MARROWLARK_CONTROL_INFO_PATH: odd } });
    assert.equal(refused.code, 1);
    assert.doesNotMatch(refused.stderr, new RegExp(TOKEN));
  });
});
