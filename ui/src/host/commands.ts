// Typed wrappers of the host's commands: one function per command, answer passed on unchanged.
import { hasHostBridge, invoke } from "./bridge";

export function getSystemLocale(): Promise<string | null> {
  return invoke<string | null>("get_system_locale");
}

export function loadConfig(): Promise<string> {
  return invoke<string>("load_config");
}

export function saveConfig(config: string): Promise<null> {
  return invoke<null>("save_config", { config });
}

export function getConfigPathDisplay(): Promise<string> {
  return invoke<string>("get_config_path_display");
}

export function listProfiles(): Promise<string[]> {
  return invoke<string[]>("list_profiles");
}

export function createProfile(name: string): Promise<string> {
  return invoke<string>("create_profile", { name });
}

export function getActiveProfile(): Promise<string> {
  return invoke<string>("get_active_profile");
}

export function setActiveProfile(name: string): Promise<string> {
  return invoke<string>("set_active_profile", { name });
}

/** A file of the theme or shader folder that a listing left out (not text, too large, unreadable), and why. */
export interface SkippedItemFile {
  path: string;
  reason: string;
}

/** The texts of the folder's files, and the files that could not be taken. */
export interface ItemListing {
  texts: string[];
  skipped: SkippedItemFile[];
}

export function listCustomThemes(): Promise<ItemListing> {
  return invoke<ItemListing>("list_custom_themes");
}

/** The metadata ids of the theme folder's files that hold a theme, in the order of `listCustomThemes`. */
export function listCustomThemeIds(): Promise<string[]> {
  return invoke<string[]>("list_custom_theme_ids");
}

export function saveCustomTheme(name: string, content: string): Promise<string> {
  return invoke<string>("save_custom_theme", { name, content });
}

export function getCustomThemesPathDisplay(): Promise<string> {
  return invoke<string>("get_custom_themes_path_display");
}

export function listCustomShaders(): Promise<ItemListing> {
  return invoke<ItemListing>("list_custom_shaders");
}

export function saveCustomShader(name: string, content: string): Promise<string> {
  return invoke<string>("save_custom_shader", { name, content });
}

export function getCustomShadersPathDisplay(): Promise<string> {
  return invoke<string>("get_custom_shaders_path_display");
}

/** Appends one line to the host's debug log; an undefined payload is sent as null. */
export function debugLogToBackend(level: string, scope: string, message: string, payload?: unknown): Promise<null> {
  return invoke<null>("debug_log", { level, scope, message, payload: payload === undefined ? null : String(payload) });
}

export function setMainWindowOpacity(opacity: number): Promise<null> {
  return invoke<null>("set_main_window_opacity", { opacity });
}

/** Whether an animated effect draws in this window (the host composites it meanwhile). */
export function setWindowAnimating(animating: boolean): Promise<null> {
  return invoke<null>("set_window_animating", { animating });
}

export function rebuildAppMenu(labels: Record<string, string>): Promise<null> {
  return invoke<null>("rebuild_app_menu", { labels });
}

export function createPtyId(): Promise<number> {
  return invoke<number>("create_pty_id");
}

export interface WriteOptions {
  /** False for text that must not be kept anywhere, such as a secret: the host records no last input. */
  recordInput?: boolean;
}

export function writeToPty(id: number, data: string, options: WriteOptions = {}): Promise<null> {
  return invoke<null>("write_to_pty", options.recordInput === false ? { id, data, recordInput: false } : { id, data });
}

export function closePty(id: number): Promise<null> {
  return invoke<null>("close_pty", { id });
}

export function spawnPty(id: number, cols: number, rows: number): Promise<null> {
  return invoke<null>("spawn_pty", { id, cols, rows });
}

/** A null shell is the default shell; the shell starts in `cwd` when one is given. */
export function spawnPtyWithShell(id: number, cols: number, rows: number, shell: string | null, cwd?: string | null): Promise<null> {
  return invoke<null>("spawn_pty_with_shell", cwd == null ? { id, cols, rows, shell } : { id, cols, rows, shell, cwd });
}

export function resizePty(id: number, cols: number, rows: number): Promise<null> {
  return invoke<null>("resize_pty", { id, cols, rows });
}

/** Tells the host how much of the session's output (UTF-16 code units) the widget has written. */
export function ackPtyOutput(id: number, bytes: number): Promise<null> {
  return invoke<null>("ack_pty_output", { id, bytes });
}

/** Who reads a session's input: the tab's own shell, another program it runs, or nobody can tell. */
export interface PtyForeground {
  foreground: "shell" | "other" | "unknown";
  /** The asked word names a program the host finds (on PATH); false when none was asked. */
  programFound: boolean;
}

export function getPtyForeground(id: number, program: string | null): Promise<PtyForeground> {
  return invoke<PtyForeground>("get_pty_foreground", { id, program });
}

/**
 * Opens a web or mail link with the system's default handler; a page running outside the shell
 * (the interface served on its own) opens it in a new browser tab instead.
 */
export async function openExternalLink(url: string): Promise<null> {
  if (!hasHostBridge()) {
    window.open(url, "_blank", "noopener,noreferrer");
    return null;
  }
  return invoke<null>("opener:open_url", { url });
}

/** A release the update plug-in found: the host checked it is newer and kept its package address. */
export interface UpdaterRelease {
  version: string;
  currentVersion?: string;
  body?: unknown;
}

/** Asks the update plug-in for a newer release; null when there is none. */
export function checkUpdater(): Promise<UpdaterRelease | null> {
  return invoke<UpdaterRelease | null>("updater:check");
}

/** Downloads the release `checkUpdater` found, verifies its signature and installs it. */
export function installUpdate(): Promise<void> {
  return invoke<void>("updater:download_and_install");
}

export interface AvailableShell {
  label: string;
  command: string;
}

export interface ShellInfo {
  defaultShell: string;
  availableShells: AvailableShell[];
  wslAvailable: boolean;
  platform: string;
}

// The host discovers shells once per run, so the first answer holds for the page's lifetime.
let shellInfoAnswer: ShellInfo | null = null;
let shellInfoPending: Promise<ShellInfo> | null = null;

/** The host's shells: asked once; callers during a pending request share it; failures are not kept. */
export function getShellInfo(): Promise<ShellInfo> {
  if (shellInfoAnswer) return Promise.resolve(shellInfoAnswer);
  if (!shellInfoPending) {
    shellInfoPending = invoke<ShellInfo>("get_shell_info").then(
      (info) => {
        shellInfoAnswer = info;
        shellInfoPending = null;
        return info;
      },
      (error: unknown) => {
        shellInfoPending = null;
        throw error;
      },
    );
  }
  return shellInfoPending;
}

/** Tests start each case with nothing cached. */
export function resetShellInfoCacheForTests(): void {
  shellInfoAnswer = null;
  shellInfoPending = null;
}

export interface ControlTabSyncItem {
  tabId: string;
  ptyId: number;
  title: string;
  shell: string;
}

export interface ControlStatePayload {
  tabs: ControlTabSyncItem[];
  activeTabId: string | null;
}

/** Hands the main window's terminal tabs to the control session. */
export function syncControlState(payload: ControlStatePayload): Promise<null> {
  return invoke<null>("sync_control_state", { payload });
}

/** The main window's answer to a control bridge request; absent parts are sent as null. */
export function resolveControlWindowRequest(requestId: string, ok: boolean, payload?: unknown, error?: string): Promise<null> {
  return invoke<null>("resolve_control_window_request", { requestId, ok, payload: payload ?? null, error: error ?? null });
}

/** Where the installed command-line helper lies: the command to run, the script, the help file. */
export interface ControlCliHelperPaths {
  commandPath: string;
  scriptPath: string;
  instructionsPath: string;
}

/** Writes the command-line helper, its wrappers and help file again; answers their paths. */
export function installControlCliHelper(): Promise<ControlCliHelperPaths> {
  return invoke<ControlCliHelperPaths>("install_control_cli_helper");
}

/** Writes the MCP helper again; answers its path. */
export function installControlMcpHelper(): Promise<string> {
  return invoke<string>("install_control_mcp_helper");
}

/**
 * What the interface keeps of the control server's connection details. The host's answer also
 * carries the bearer token; it is dropped here, so it never reaches a store, a text or a log line.
 */
export interface ControlConnectionInfo {
  baseUrl: string;
  infoPath: string;
  connectedTabs?: number;
  updatedAtMs?: number;
  instanceId?: string;
  windowLabel?: string;
}

const optionalNumber = (value: unknown) => (typeof value === "number" ? value : undefined);
const optionalText = (value: unknown) => (typeof value === "string" ? value : undefined);

/** Reads the connection details and keeps only the fields the interface shows (no token). */
export async function getControlConnectionInfo(): Promise<ControlConnectionInfo> {
  const answer = await invoke<Record<string, unknown>>("get_control_connection_info");
  return {
    baseUrl: String(answer?.baseUrl ?? ""),
    infoPath: String(answer?.infoPath ?? ""),
    connectedTabs: optionalNumber(answer?.connectedTabs),
    updatedAtMs: optionalNumber(answer?.updatedAtMs),
    instanceId: optionalText(answer?.instanceId),
    windowLabel: optionalText(answer?.windowLabel),
  };
}
