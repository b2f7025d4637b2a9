import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import {
  copyAgentInstructions,
  formatCliHelpCommand,
  formatCliInstructions,
  formatMcpSetupBlock,
  MCP_TOOL_NAMES,
  helperFolder,
  INITIAL_AUTOMATION_BLOCK,
  loadAutomationInfo,
  needsFirstLoad,
  refreshedAtText,
  reloadedAutomationBlock,
  retryWithDelays,
} from "./automationInfo";

const WINDOWS = {
  commandPath: "C:\\Users\\me\\.marrowlark\\marrowlarkctl.cmd",
  scriptPath: "C:\\Users\\me\\.marrowlark\\marrowlarkctl.mjs",
  instructionsPath: "C:\\Users\\me\\.marrowlark\\marrowlarkctl-help.txt",
};
const WINDOWS_INFO = "C:\\Users\\me\\.marrowlark\\control-api.json";
const WINDOWS_MCP = "C:\\Users\\me\\.marrowlark\\control\\marrowlark-mcp.mjs";

const instructions = (q: string, install: typeof WINDOWS, infoPath: string, mcp: string) => `Marrowlark local control CLI

Use this exact command path for agents. Do not start with MCP.

Start with:
${q} -h

Rules:
1. Marrowlark must already be running.
2. Use the installed helper under ~/.marrowlark, not a repo-relative script path.
3. The helper reads ~/.marrowlark/control-api.json automatically.
4. If the command says the connection file is stale, restart Marrowlark and rerun the same command.

Useful commands:
${q} tabs
${q} read --tab active --lines 120
${q} send --tab active --text "docker ps" --enter
${q} wait-for-quiet --tab active --quiet-ms 1500
${q} run --tab active --text "git status"

Installed files:
- CLI command: ${install.commandPath}
- CLI script: ${install.scriptPath}
- Help file: ${install.instructionsPath}
- Connection file: ${infoPath}
- Optional MCP helper: ${mcp}`;

const mcpBlock = (argsJson: string, mcp: string, baseUrl: string, infoPath: string, instance: string, label: string) => `Marrowlark MCP setup

Paste this into your AI agent MCP config, or save it into a local marrowlark MCP setup note.

{
  "mcpServers": {
    "marrowlark": {
      "command": "node",
      "args": [${argsJson}]
    }
  }
}

What this MCP server exposes:
${MCP_TOOL_NAMES.map((name) => `- ${name}`).join("\n")}

Runtime details:
- MCP helper: ${mcp}
- Control base URL: ${baseUrl}
- Connection file: ${infoPath}
- Process instance id: ${instance}
- Window label: ${label}

Notes:
- local loopback control only
- active selector means the focused tab
- tabs can be targeted by pty id, tab uuid, tab title, or 'active'
- windowLabel identifies the Marrowlark webview window the agent is talking to
- the helper reads ~/.marrowlark/control-api.json automatically on each request
- Node.js must be available on PATH for this helper script`;

describe("agent instruction texts", () => {
  const posix = {
    commandPath: "/home/me/.marrowlark/marrowlarkctl.cmd",
    scriptPath: "/home/me/.marrowlark/marrowlarkctl.mjs",
    instructionsPath: "/home/me/.marrowlark/marrowlarkctl-help.txt",
  };
  it.each([
    ["a Windows install with the MCP helper", WINDOWS, WINDOWS_INFO, WINDOWS_MCP],
    ["a POSIX install with the MCP helper missing", posix, "/home/me/.marrowlark/control-api.json", "Unavailable"],
    ["an MCP helper still loading", posix, "/home/me/.marrowlark/control-api.json", "Loading..."],
  ])("instructions for %s: 26 lines, paths in place", (_name, install, infoPath, mcp) => {
    const text = formatCliInstructions({ infoPath }, install, mcp);
    expect(text).toBe(instructions(`"${install.commandPath}"`, install, infoPath, mcp));
    expect(text.split("\n")).toHaveLength(26);
    expect(text.endsWith("\n")).toBe(false);
  });

  it.each([
    [
      "backslashes doubled in args, plain on the helper line",
      { baseUrl: "http://127.0.0.1:4100", infoPath: WINDOWS_INFO, instanceId: "ab12cd34", windowLabel: "main" },
      WINDOWS_MCP,
      '"C:\\\\Users\\\\me\\\\.marrowlark\\\\control\\\\marrowlark-mcp.mjs"',
      "ab12cd34",
      "main",
    ],
    [
      "no instance id or window label",
      { baseUrl: "http://127.0.0.1:5", infoPath: "/h/.marrowlark/control-api.json" },
      '/h/"odd"/marrowlark-mcp.mjs',
      '"/h/\\"odd\\"/marrowlark-mcp.mjs"',
      "unknown",
      "main",
    ],
  ])("MCP block with %s", (_name, connection, mcp, argsJson, instance, label) => {
    const text = formatMcpSetupBlock(connection, mcp);
    expect(text).toBe(mcpBlock(argsJson, mcp, connection.baseUrl, connection.infoPath, instance, label));
    expect(text.split("\n")).toHaveLength(43);
  });

  it.each([
    [WINDOWS.commandPath, '"C:\\Users\\me\\.marrowlark\\marrowlarkctl.cmd" -h', "C:\\Users\\me\\.marrowlark"],
    ["/home/me/.marrowlark/marrowlarkctl.cmd", '"/home/me/.marrowlark/marrowlarkctl.cmd" -h', "/home/me/.marrowlark"],
    ["marrowlarkctl.cmd", '"marrowlarkctl.cmd" -h', "marrowlarkctl.cmd"],
    ["/marrowlarkctl.cmd", '"/marrowlarkctl.cmd" -h', "/marrowlarkctl.cmd"],
  ])("help command and folder of %s", (path, command, folder) => {
    expect(formatCliHelpCommand(path)).toBe(command);
    expect(helperFolder(path)).toBe(folder);
  });
});

describe("retries", () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it.each([
    ["an error object", new Error("  disk full  "), "disk full"],
    ["a host error string", " denied ", "denied"],
    ["an object with a message", { message: "odd" }, "odd"],
    ["a blank error", new Error("   "), "fallback"],
    ["nothing useful", 42, "fallback"],
  ])("fail with the last message of %s", async (_name, thrown, message) => {
    const operation = vi.fn(async () => {
      throw thrown;
    });
    const outcome = retryWithDelays(operation, [0, 150, 350], "fallback").catch((error: Error) => error.message);
    await vi.advanceTimersByTimeAsync(149);
    expect(operation).toHaveBeenCalledTimes(1);
    await vi.advanceTimersByTimeAsync(1 + 350);
    expect(operation).toHaveBeenCalledTimes(3);
    expect(await outcome).toBe(message);
  });

  it("stop at the first success", async () => {
    const operation = vi.fn().mockRejectedValueOnce("busy").mockResolvedValueOnce("ok");
    const outcome = retryWithDelays(operation, [0, 150, 350], "fallback");
    await vi.advanceTimersByTimeAsync(1000);
    expect(await outcome).toBe("ok");
    expect(operation).toHaveBeenCalledTimes(2);
  });
});

describe("loading the automation info", () => {
  let host: FakeHost;
  beforeEach(() => {
    vi.useFakeTimers();
    host = installFakeHost("main");
  });
  afterEach(() => {
    vi.useRealTimers();
    setBridgeForTests(null);
  });

  it("keeps no token, and lists each distinct failure once in call order", async () => {
    host.answers.get_control_connection_info = () => ({
      ok: true,
      baseUrl: "http://127.0.0.1:4100",
      authToken: "t".repeat(48),
      infoPath: WINDOWS_INFO,
      connectedTabs: 2,
      updatedAtMs: 1700000000000,
      instanceId: "ab12cd34",
      windowLabel: "main",
    });
    host.answers.install_control_cli_helper = () => Promise.reject("Permission denied");
    host.answers.install_control_mcp_helper = () => Promise.reject("Permission denied");
    const loading = loadAutomationInfo();
    await vi.advanceTimersByTimeAsync(1000);
    const info = await loading;
    expect(info.connection).toEqual({
      baseUrl: "http://127.0.0.1:4100",
      infoPath: WINDOWS_INFO,
      connectedTabs: 2,
      updatedAtMs: 1700000000000,
      instanceId: "ab12cd34",
      windowLabel: "main",
    });
    expect(JSON.stringify(info)).not.toContain("ttttt");
    expect(info.cliInstallInfo).toBeNull();
    expect(info.helperPath).toBeNull();
    expect(info.errors).toEqual(["Permission denied"]);
    expect(host.calls.filter((call) => call.cmd === "install_control_cli_helper")).toHaveLength(2);
  });

  it("answers the fallback messages when every call fails without a message", async () => {
    for (const cmd of ["get_control_connection_info", "install_control_cli_helper", "install_control_mcp_helper"]) host.answers[cmd] = () => Promise.reject("");
    const loading = loadAutomationInfo();
    await vi.advanceTimersByTimeAsync(1000);
    expect((await loading).errors).toEqual([
      "Could not load local automation connection info.",
      "Could not install the local automation CLI helper.",
      "Could not install the local automation MCP helper.",
    ]);
    expect(host.calls.filter((call) => call.cmd === "get_control_connection_info")).toHaveLength(3);
  });
});

describe("copying the agent instructions", () => {
  const TOKEN = "s".repeat(48);
  let host: FakeHost;
  beforeEach(() => {
    vi.useFakeTimers();
    host = installFakeHost("main");
    host.answers.get_control_connection_info = () => ({ ok: true, baseUrl: "http://127.0.0.1:4100", authToken: TOKEN, infoPath: WINDOWS_INFO });
    host.answers.install_control_cli_helper = () => WINDOWS;
    host.answers.install_control_mcp_helper = () => WINDOWS_MCP;
  });
  afterEach(() => {
    vi.useRealTimers();
    setBridgeForTests(null);
  });

  async function copy() {
    const copied: string[] = [];
    const pending = copyAgentInstructions(async (text) => void copied.push(text));
    await vi.advanceTimersByTimeAsync(1000);
    return { notice: await pending, copied };
  }

  it.each([
    ["every helper", {}, "blue", "Agent instructions copied to the clipboard.", WINDOWS_MCP],
    [
      "the MCP helper failing",
      { install_control_mcp_helper: () => Promise.reject("Is a directory") },
      "yellow",
      "Agent instructions copied, but one automation helper is still unavailable.",
      "Unavailable",
    ],
  ])("with %s copies the 26 lines and no token", async (_name, answers, color, message, mcp) => {
    Object.assign(host.answers, answers);
    const { notice, copied } = await copy();
    expect(notice).toEqual({ color, message });
    expect(copied).toEqual([formatCliInstructions({ infoPath: WINDOWS_INFO }, WINDOWS, mcp)]);
    expect(copied[0].split("\n").at(-1)).toBe(`- Optional MCP helper: ${mcp}`);
    expect(copied[0]).not.toContain(TOKEN);
  });

  it.each([
    ["the connection failing", { get_control_connection_info: () => Promise.reject("connection file missing") }, "connection file missing"],
    [
      "the CLI install failing without a message",
      { install_control_cli_helper: () => Promise.reject(" ") },
      "Could not install the local automation CLI helper.",
    ],
  ])("with %s copies nothing and says why in red", async (_name, answers, message) => {
    Object.assign(host.answers, answers);
    const { notice, copied } = await copy();
    expect(notice).toEqual({ color: "red", message });
    expect(copied).toEqual([]);
  });
});

describe("the settings block's reload", () => {
  const connection = { baseUrl: "http://127.0.0.1:4100", infoPath: WINDOWS_INFO };
  const loaded = { connection, install: WINDOWS, mcpHelperText: WINDOWS_MCP, lastError: null };
  const failed = { connection: null, cliInstallInfo: null, helperPath: null, errors: ["connection file missing", "Is a directory"] };
  it.each([
    ["a first success", INITIAL_AUTOMATION_BLOCK, { connection, cliInstallInfo: WINDOWS, helperPath: WINDOWS_MCP, errors: [] }, loaded],
    [
      "a first load without the MCP helper",
      INITIAL_AUTOMATION_BLOCK,
      { connection, cliInstallInfo: WINDOWS, helperPath: null, errors: ["Is a directory"] },
      { ...loaded, mcpHelperText: "Unavailable", lastError: "Is a directory" },
    ],
    ["a failure after a success", loaded, failed, { ...loaded, lastError: "connection file missing Is a directory" }],
  ])("after %s", (_name, previous, info, next) => {
    expect(reloadedAutomationBlock(previous, info)).toEqual(next);
  });

  it("loads by itself only before anything came of a load", () => {
    expect(needsFirstLoad(INITIAL_AUTOMATION_BLOCK)).toBe(true);
    expect(needsFirstLoad({ ...INITIAL_AUTOMATION_BLOCK, lastError: "x" })).toBe(false);
    expect(needsFirstLoad({ ...INITIAL_AUTOMATION_BLOCK, mcpHelperText: "Unavailable" })).toBe(false);
  });

  it.each([[undefined], [Number.NaN], [8.64e15 + 1]])("shows an unusable stamp %s as Unknown", (stamp) => {
    expect(refreshedAtText(stamp)).toBe("Unknown");
  });
});
