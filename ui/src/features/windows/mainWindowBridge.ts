// The main window's answers to the other windows' bridge requests.
import { listenWindowBridgeRequests, type WindowBridgeRequest } from "../../host/windowBridge";
import type { Unlisten } from "../../host/bridge";

/** What the AI Help window learns about the main window's active tab, in this key order. */
export type TerminalContext = {
  activeTabId: string | null;
  ptyId: number | null;
  tabTitle: string | null;
  shell: string | null;
  lastInput: string;
  lastInputAt: number;
  lastOutputAt: number;
  capturedAt: number;
  recentOutput: string;
  idleDetectionEnabled: boolean;
};

export type ActiveTab = { id: string; title: string; shell: string | null; ptyId: number | null };
export type TerminalTextRecord = { lastInput: string; lastInputAt: number; lastOutputAt: number };

/** The main window's stores the answers are made from. */
export type MainWindowBridgeSources = {
  activeTab(): ActiveTab | null;
  terminalText(tabId: string): TerminalTextRecord | null;
  recentTextByLines(tabId: string, maxLines: number): string;
  idleDetectionEnabled(tabId: string): boolean;
  setTabIdleDetectionEnabled(tabId: string, enabled: boolean): void;
  writeToTab(tabId: string, data: string): Promise<void>;
  switchProfile(profile: string): Promise<boolean>;
  now(): number;
};

// The main window has no tabs and no profiles store yet: nothing is active, and the two
// operations that need a store fail with a message saying so.
export const sourcesWithoutStores: MainWindowBridgeSources = {
  activeTab: () => null,
  terminalText: () => null,
  recentTextByLines: () => "",
  idleDetectionEnabled: () => false,
  setTabIdleDetectionEnabled: () => {
    throw new Error("Idle detection is not available yet.");
  },
  writeToTab: () => Promise.reject(new Error("Terminal tabs are not available yet.")),
  switchProfile: () => Promise.reject(new Error("Profiles are not available yet.")),
  now: () => Date.now(),
};

function field<T>(payload: unknown, key: string, type: "string" | "boolean" | "number", kind: string): T {
  const value = payload !== null && typeof payload === "object" ? (payload as Record<string, unknown>)[key] : undefined;
  if (typeof value !== type || (type === "number" && !Number.isFinite(value))) {
    throw new Error(`Invalid ${kind} request: ${key} must be a ${type}.`);
  }
  return value as T;
}

export function buildTerminalContext(sources: MainWindowBridgeSources, maxLines: number): TerminalContext {
  const tab = sources.activeTab();
  const text = tab ? sources.terminalText(tab.id) : null;
  return {
    activeTabId: tab?.id ?? null,
    ptyId: tab?.ptyId ?? null,
    tabTitle: tab?.title ?? null,
    shell: tab?.shell ?? null,
    lastInput: text?.lastInput ?? "",
    lastInputAt: text?.lastInputAt ?? 0,
    lastOutputAt: text?.lastOutputAt ?? 0,
    capturedAt: sources.now(),
    recentOutput: tab ? sources.recentTextByLines(tab.id, maxLines) : "",
    idleDetectionEnabled: tab ? sources.idleDetectionEnabled(tab.id) : false,
  };
}

/** Answers one request; throws with the text the sender gets as the error. */
export async function answerMainWindowRequest(request: WindowBridgeRequest, sources: MainWindowBridgeSources): Promise<unknown> {
  const { kind, payload } = request;
  switch (kind) {
    case "assistant:get-terminal-context": {
      const maxLines = Math.max(0, Math.floor(field<number>(payload, "maxLines", "number", kind)));
      return buildTerminalContext(sources, maxLines);
    }
    case "assistant:set-idle-detection": {
      const tabId = field<string>(payload, "tabId", "string", kind);
      const enabled = field<boolean>(payload, "enabled", "boolean", kind);
      sources.setTabIdleDetectionEnabled(tabId, enabled);
      return { ok: true };
    }
    case "assistant:write-command": {
      const command = field<string>(payload, "command", "string", kind);
      const sendEnter = field<boolean>(payload, "sendEnter", "boolean", kind);
      const tab = sources.activeTab();
      if (!tab) throw new Error("Open or focus a terminal tab first.");
      await sources.writeToTab(tab.id, sendEnter ? `${command}\r` : command);
      return { ok: true };
    }
    case "profiles:switch": {
      const profile = field<string>(payload, "profile", "string", kind);
      return { changed: await sources.switchProfile(profile) };
    }
    default:
      throw new Error(`Unsupported bridge request: ${kind}`);
  }
}

/** Starts answering the settings and AI Help windows; the returned function stops it. */
export function installMainWindowBridgeResponder(sources: MainWindowBridgeSources = sourcesWithoutStores): Unlisten {
  return listenWindowBridgeRequests((request) => answerMainWindowRequest(request, sources));
}
