// The automation helpers as the interface hands them to an agent: the loader that installs both
// helpers and reads the connection details (with retries), and the three texts that get copied.
import {
  getControlConnectionInfo,
  installControlCliHelper,
  installControlMcpHelper,
  type ControlCliHelperPaths,
  type ControlConnectionInfo,
} from "../../host/commands";
import { errorMessageOf } from "../../lib/errors";
// The MCP helper's tool table, the one the build puts into the helper itself.
import mcpTools from "../../../../helpers/src/mcp_tools.json";

/** The MCP helper's tools, in the order it lists them. */
export const MCP_TOOL_NAMES: readonly string[] = mcpTools.map((tool) => tool.name);

export interface AutomationInfo {
  connection: ControlConnectionInfo | null;
  cliInstallInfo: ControlCliHelperPaths | null;
  helperPath: string | null;
  /** Distinct messages in the order connection, CLI helper, MCP helper. */
  errors: string[];
}

/** The MCP helper text while its path is not known yet, and once it is known to be missing. */
export const MCP_HELPER_LOADING = "Loading...";
export const MCP_HELPER_UNAVAILABLE = "Unavailable";

/** The connection file is written just after the server starts: a few short waits cover a start race. */
const CONNECTION_RETRY_DELAYS_MS = [0, 150, 350];
/** An install that fails once (a file briefly held by another process) gets one more try. */
const INSTALL_RETRY_DELAYS_MS = [0, 150];

export const CONNECTION_INFO_FAILED = "Could not load local automation connection info.";
const CLI_INSTALL_FAILED = "Could not install the local automation CLI helper.";
const MCP_INSTALL_FAILED = "Could not install the local automation MCP helper.";

const wait = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** The trimmed message of a failure, or the fallback when it has none. */
export function automationErrorMessage(error: unknown, fallback: string): string {
  return errorMessageOf(error, fallback).trim() || fallback;
}

/** Calls `operation` once per delay (waiting that long first) until it succeeds. */
export async function retryWithDelays<T>(operation: () => Promise<T>, delaysMs: number[], fallback: string): Promise<T> {
  let lastError: unknown = null;
  for (const delay of delaysMs) {
    if (delay > 0) await wait(delay);
    try {
      return await operation();
    } catch (error) {
      lastError = error;
    }
  }
  throw new Error(automationErrorMessage(lastError, fallback));
}

/** Installs both helpers and reads the connection details, all three at once; never fails. */
export async function loadAutomationInfo(): Promise<AutomationInfo> {
  const [connection, cli, mcp] = await Promise.allSettled([
    retryWithDelays(getControlConnectionInfo, CONNECTION_RETRY_DELAYS_MS, CONNECTION_INFO_FAILED),
    retryWithDelays(installControlCliHelper, INSTALL_RETRY_DELAYS_MS, CLI_INSTALL_FAILED),
    retryWithDelays(installControlMcpHelper, INSTALL_RETRY_DELAYS_MS, MCP_INSTALL_FAILED),
  ]);
  const errors: string[] = [];
  const valueOf = <T>(result: PromiseSettledResult<T>, fallback: string): T | null => {
    if (result.status === "fulfilled") return result.value;
    const message = automationErrorMessage(result.reason, fallback);
    if (!errors.includes(message)) errors.push(message);
    return null;
  };
  return {
    connection: valueOf(connection, CONNECTION_INFO_FAILED),
    cliInstallInfo: valueOf(cli, CLI_INSTALL_FAILED),
    helperPath: valueOf(mcp, MCP_INSTALL_FAILED),
    errors,
  };
}

export function formatCliHelpCommand(commandPath: string): string {
  return `"${commandPath}" -h`;
}

/** The folder that holds the command: the path up to its last separator, or the whole path. */
export function helperFolder(commandPath: string): string {
  const cut = Math.max(commandPath.lastIndexOf("\\"), commandPath.lastIndexOf("/"));
  return cut > 0 ? commandPath.slice(0, cut) : commandPath;
}

/** The command-line helper's instructions for an agent, with this machine's paths. */
export function formatCliInstructions(connection: Pick<ControlConnectionInfo, "infoPath">, install: ControlCliHelperPaths, mcpHelperText: string): string {
  const q = `"${install.commandPath}"`;
  return [
    "Marrowlark local control CLI",
    "",
    "Use this exact command path for agents. Do not start with MCP.",
    "",
    "Start with:",
    `${q} -h`,
    "",
    "Rules:",
    "1. Marrowlark must already be running.",
    "2. Use the installed helper under ~/.marrowlark, not a repo-relative script path.",
    "3. The helper reads ~/.marrowlark/control-api.json automatically.",
    "4. If the command says the connection file is stale, restart Marrowlark and rerun the same command.",
    "",
    "Useful commands:",
    `${q} tabs`,
    `${q} read --tab active --lines 120`,
    `${q} send --tab active --text "docker ps" --enter`,
    `${q} wait-for-quiet --tab active --quiet-ms 1500`,
    `${q} run --tab active --text "git status"`,
    "",
    "Installed files:",
    `- CLI command: ${install.commandPath}`,
    `- CLI script: ${install.scriptPath}`,
    `- Help file: ${install.instructionsPath}`,
    `- Connection file: ${connection.infoPath}`,
    `- Optional MCP helper: ${mcpHelperText}`,
  ].join("\n");
}

/** A configuration block for agents that speak MCP, with the runtime details below it. */
export function formatMcpSetupBlock(connection: ControlConnectionInfo, mcpHelperPath: string): string {
  return [
    "Marrowlark MCP setup",
    "",
    "Paste this into your AI agent MCP config, or save it into a local marrowlark MCP setup note.",
    "",
    "{",
    '  "mcpServers": {',
    '    "marrowlark": {',
    '      "command": "node",',
    `      "args": [${JSON.stringify(mcpHelperPath)}]`,
    "    }",
    "  }",
    "}",
    "",
    "What this MCP server exposes:",
    ...MCP_TOOL_NAMES.map((name) => `- ${name}`),
    "",
    "Runtime details:",
    `- MCP helper: ${mcpHelperPath}`,
    `- Control base URL: ${connection.baseUrl}`,
    `- Connection file: ${connection.infoPath}`,
    `- Process instance id: ${connection.instanceId || "unknown"}`,
    `- Window label: ${connection.windowLabel || "main"}`,
    "",
    "Notes:",
    "- local loopback control only",
    "- active selector means the focused tab",
    "- tabs can be targeted by pty id, tab uuid, tab title, or 'active'",
    "- windowLabel identifies the Marrowlark webview window the agent is talking to",
    "- the helper reads ~/.marrowlark/control-api.json automatically on each request",
    "- Node.js must be available on PATH for this helper script",
  ].join("\n");
}

export const INSTRUCTIONS_COPY_FAILED = "Could not copy agent instructions.";

export interface CopyNotice {
  color: "blue" | "yellow" | "red";
  message: string;
}

/**
 * Installs the helpers again, reads the connection details afresh and copies the agent
 * instructions; answers the notification to show. Nothing of the load is kept afterwards.
 */
export async function copyAgentInstructions(writeClipboard: (text: string) => Promise<void>): Promise<CopyNotice> {
  try {
    const info = await loadAutomationInfo();
    if (!info.connection || !info.cliInstallInfo) throw new Error(info.errors[0] ?? INSTRUCTIONS_COPY_FAILED);
    await writeClipboard(formatCliInstructions(info.connection, info.cliInstallInfo, info.helperPath ?? MCP_HELPER_UNAVAILABLE));
    return info.errors.length === 0
      ? { color: "blue", message: "Agent instructions copied to the clipboard." }
      : { color: "yellow", message: "Agent instructions copied, but one automation helper is still unavailable." };
  } catch (error) {
    return { color: "red", message: automationErrorMessage(error, INSTRUCTIONS_COPY_FAILED) };
  }
}

/** What the settings window's Automation block shows. */
export interface AutomationBlockState {
  connection: ControlConnectionInfo | null;
  install: ControlCliHelperPaths | null;
  mcpHelperText: string;
  lastError: string | null;
}

export const INITIAL_AUTOMATION_BLOCK: AutomationBlockState = {
  connection: null,
  install: null,
  mcpHelperText: MCP_HELPER_LOADING,
  lastError: null,
};

/** A reload keeps what it could not read again, so one failure does not blank the block. */
export function reloadedAutomationBlock(previous: AutomationBlockState, info: AutomationInfo): AutomationBlockState {
  return {
    connection: info.connection ?? previous.connection,
    install: info.cliInstallInfo ?? previous.install,
    mcpHelperText: info.helperPath ?? (previous.mcpHelperText === MCP_HELPER_LOADING ? MCP_HELPER_UNAVAILABLE : previous.mcpHelperText),
    lastError: info.errors.length > 0 ? info.errors.join(" ") : null,
  };
}

/** The block after the loader itself failed. */
export function failedAutomationBlock(error: unknown): AutomationBlockState {
  return {
    connection: null,
    install: null,
    mcpHelperText: MCP_HELPER_UNAVAILABLE,
    lastError: automationErrorMessage(error, CONNECTION_INFO_FAILED),
  };
}

/** The block loads by itself only on its first showing, before anything came of a load. */
export function needsFirstLoad(state: AutomationBlockState): boolean {
  return state.connection === null && state.lastError === null && state.mcpHelperText === MCP_HELPER_LOADING;
}

/** "Last refreshed": the local date and time of the connection file's stamp. */
export function refreshedAtText(updatedAtMs: number | undefined): string {
  if (typeof updatedAtMs !== "number" || !Number.isFinite(updatedAtMs)) return "Unknown";
  const date = new Date(updatedAtMs);
  return Number.isNaN(date.getTime()) ? "Unknown" : date.toLocaleString();
}
