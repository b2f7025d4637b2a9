// The main window's side of the control API's bridge: the host asks it to open, rename and
// arrange tabs for an agent, and it answers each request once through
// `resolve_control_window_request`. The host's telemetry events go to the usage metrics.
import { listen, type HostEvent } from "../../host/bridge";
import { resolveControlWindowRequest, syncControlState, type ControlTabSyncItem } from "../../host/commands";
import { errorMessageOf } from "../../lib/errors";
import { logWarn } from "../../lib/logger";
import { sameTitle, useTabStore, type TerminalTab, type WorkspaceLayoutKind } from "../../stores/tabStore";
import { requestTerminalLayoutSync } from "../terminal/layoutSync";
import { buildControlStatePayload } from "./controlState";
import { forwardControlTelemetry } from "../usage/controlTelemetry";

export const CONTROL_BRIDGE_REQUEST_EVENT = "marrowlark:control-bridge-request";
export const CONTROL_TELEMETRY_EVENT = "marrowlark:control-telemetry";
export const CONTROL_CREATE_TAB = "control:create-tab";
export const CONTROL_RENAME_TAB = "control:rename-tab";
export const CONTROL_OPEN_LAYOUT = "control:open-layout";

const DEFAULT_LAYOUT_COLUMNS = 2;
const LAYOUT_KINDS: readonly WorkspaceLayoutKind[] = ["horizontal", "vertical", "grid"];

/** What the control bridge changes: the tab store's operations it uses. */
export interface ControlBridgeTabs {
  tabs(): readonly TerminalTab[];
  activeTabId(): string | null;
  visibleTabIds(): readonly string[];
  addNamedTab(name: string, shell?: string | null, cwd?: string | null): Promise<string>;
  updateTabTitle(tabId: string, title: string): void;
  arrangeTabIds(tabIds: readonly string[], layout: WorkspaceLayoutKind, columns?: number): boolean;
  requestTerminalLayoutSync(reason: string): void;
  /** Reports the tab list to the control session now, ahead of the root's own sync effect. */
  syncControlState(): Promise<void>;
}

export const storeTabs: ControlBridgeTabs = {
  tabs: () => useTabStore.getState().tabs,
  activeTabId: () => useTabStore.getState().activeTabId,
  visibleTabIds: () => useTabStore.getState().visibleTabIds,
  addNamedTab: (name, shell, cwd) => useTabStore.getState().addNamedTab(name, shell, cwd),
  updateTabTitle: (tabId, title) => useTabStore.getState().updateTabTitle(tabId, title),
  arrangeTabIds: (tabIds, layout, columns) => useTabStore.getState().arrangeTabIds(tabIds, layout, columns),
  requestTerminalLayoutSync,
  async syncControlState() {
    const { tabs, activeTabId } = useTabStore.getState();
    await syncControlState(buildControlStatePayload(tabs, activeTabId));
  },
};

type Payload = Record<string, unknown>;

function payloadOf(value: unknown, kind: string): Payload {
  if (value === null || typeof value !== "object" || Array.isArray(value)) throw new Error(`Invalid ${kind} request.`);
  return value as Payload;
}

function text(payload: Payload, key: string, kind: string): string {
  const value = payload[key];
  if (typeof value !== "string") throw new Error(`Invalid ${kind} request: ${key} must be a string.`);
  return value;
}

function textOrNull(payload: Payload, key: string, kind: string): string | null {
  const value = payload[key];
  if (value === undefined || value === null) return null;
  if (typeof value !== "string") throw new Error(`Invalid ${kind} request: ${key} must be a string or null.`);
  return value;
}

function duplicateName(name: string): Error {
  return new Error(`A tab named '${name}' already exists. Use unique names so CLI selectors stay reliable.`);
}

function syncItem(tab: TerminalTab): ControlTabSyncItem {
  return { tabId: tab.id, ptyId: tab.ptyId, title: tab.title, shell: tab.shell };
}

function requiredName(payload: Payload, kind: string): string {
  const name = text(payload, "name", kind).trim();
  if (!name) throw new Error("Tab name is required.");
  return name;
}

async function createTab(payload: Payload, tabs: ControlBridgeTabs): Promise<ControlTabSyncItem> {
  const name = requiredName(payload, CONTROL_CREATE_TAB);
  if (tabs.tabs().some((tab) => sameTitle(tab.title, name))) throw duplicateName(name);
  const shell = textOrNull(payload, "shell", CONTROL_CREATE_TAB);
  const cwd = textOrNull(payload, "cwd", CONTROL_CREATE_TAB);
  const id = await tabs.addNamedTab(name, shell, cwd);
  const created = tabs.tabs().find((tab) => tab.id === id);
  if (!created) throw new Error("Created tab could not be found.");
  tabs.requestTerminalLayoutSync("control bridge created named tab");
  return syncItem(created);
}

function renameTab(payload: Payload, tabs: ControlBridgeTabs): ControlTabSyncItem {
  const name = requiredName(payload, CONTROL_RENAME_TAB);
  const tabId = text(payload, "tabId", CONTROL_RENAME_TAB);
  const target = tabs.tabs().find((tab) => tab.id === tabId);
  if (!target) throw new Error("Target tab was not found.");
  if (tabs.tabs().some((tab) => tab.id !== tabId && sameTitle(tab.title, name))) throw duplicateName(name);
  tabs.updateTabTitle(tabId, name);
  tabs.requestTerminalLayoutSync("control bridge renamed tab");
  return syncItem({ ...target, title: name });
}

async function openLayout(payload: Payload, tabs: ControlBridgeTabs) {
  const given = payload.names;
  if (!Array.isArray(given) || given.some((name) => typeof name !== "string")) {
    throw new Error(`Invalid ${CONTROL_OPEN_LAYOUT} request: names must be a list of strings.`);
  }
  const layout = payload.layout as WorkspaceLayoutKind;
  if (!LAYOUT_KINDS.includes(layout)) {
    throw new Error(`Invalid ${CONTROL_OPEN_LAYOUT} request: layout must be horizontal, vertical or grid.`);
  }
  const columns = typeof payload.columns === "number" ? payload.columns : DEFAULT_LAYOUT_COLUMNS;
  const shell = textOrNull(payload, "shell", CONTROL_OPEN_LAYOUT);
  const cwd = textOrNull(payload, "cwd", CONTROL_OPEN_LAYOUT);

  const names = (given as string[]).map((name) => name.trim()).filter((name) => name !== "");
  if (names.length < 2) throw new Error("open-layout requires at least two non-empty tab names.");
  if (names.some((name, i) => names.findIndex((other) => sameTitle(other, name)) !== i)) {
    throw new Error("open-layout requires unique tab names so selectors stay reliable.");
  }
  for (const name of names) {
    if (tabs.tabs().some((tab) => sameTitle(tab.title, name))) throw duplicateName(name);
  }
  const ids: string[] = [];
  for (const name of names) ids.push(await tabs.addNamedTab(name, shell, cwd));
  // The tabs stay when the arrangement is refused: they were opened, and the agent can use them.
  if (!tabs.arrangeTabIds(ids, layout, columns)) throw new Error("Failed to arrange the requested layout.");
  tabs.requestTerminalLayoutSync("control bridge opened named layout");
  const created = ids.flatMap((id) => tabs.tabs().filter((tab) => tab.id === id));
  return {
    layout,
    columns,
    activeTabId: tabs.activeTabId(),
    visibleTabIds: [...tabs.visibleTabIds()],
    tabs: created.map(syncItem),
  };
}

/** Carries out one request; throws with the text the agent receives as the error. */
export async function answerControlBridgeRequest(kind: string, payload: unknown, tabs: ControlBridgeTabs): Promise<unknown> {
  switch (kind) {
    case CONTROL_CREATE_TAB:
      return createTab(payloadOf(payload, kind), tabs);
    case CONTROL_RENAME_TAB:
      return renameTab(payloadOf(payload, kind), tabs);
    case CONTROL_OPEN_LAYOUT:
      return openLayout(payloadOf(payload, kind), tabs);
    default:
      throw new Error(`Unsupported control bridge request: ${kind}`);
  }
}

// --- Telemetry ---------------------------------------------------------------------------------

export { CONTROL_TELEMETRY_QUEUE_LIMIT, connectControlTelemetry, forwardControlTelemetry, waitingControlTelemetry } from "../usage/controlTelemetry";

// --- Listeners ---------------------------------------------------------------------------------

type BridgeRequest = { requestId: string; kind: string; payload: unknown };

function bridgeRequestOf(event: HostEvent<unknown>): BridgeRequest | null {
  // The host sends these; an event another window emitted under the same name carries its label.
  if (event.windowLabel !== undefined) return null;
  const value = event.payload;
  if (value === null || typeof value !== "object") return null;
  const { requestId, kind, payload } = value as Record<string, unknown>;
  if (typeof requestId !== "string" || requestId === "" || typeof kind !== "string") return null;
  return { requestId, kind, payload };
}

/**
 * Listens for the host's bridge requests and telemetry. Requests are carried out one after
 * another, so a name checked as free is still free when its tab is created.
 */
export function installControlBridge(tabs: ControlBridgeTabs = storeTabs): () => void {
  let queue: Promise<void> = Promise.resolve();
  const handle = async ({ requestId, kind, payload }: BridgeRequest) => {
    try {
      const answer = await answerControlBridgeRequest(kind, payload, tabs);
      // The agent may address the new names as soon as it has the answer: the host knows them first.
      await tabs
        .syncControlState()
        .catch((error: unknown) => logWarn("control", "Failed to sync control API tab state", { error: errorMessageOf(error, String(error)) }));
      await resolveControlWindowRequest(requestId, true, answer);
    } catch (error) {
      // Also when the host refused the success report: it then refuses this one the same way.
      await resolveControlWindowRequest(requestId, false, null, errorMessageOf(error, String(error)));
    }
  };
  const stopRequests = listen<unknown>(CONTROL_BRIDGE_REQUEST_EVENT, (event) => {
    const request = bridgeRequestOf(event);
    if (!request) {
      logWarn("control", "Ignored a control bridge request that did not come from the host", { kind: typeof event.payload });
      return;
    }
    queue = queue.then(() =>
      handle(request).catch((error: unknown) =>
        logWarn("control", "Control bridge answer was not accepted", { requestId: request.requestId, error: errorMessageOf(error, String(error)) }),
      ),
    );
  });
  const stopTelemetry = listen<unknown>(CONTROL_TELEMETRY_EVENT, (event) => {
    if (event.windowLabel === undefined) forwardControlTelemetry(event.payload);
  });
  return () => {
    stopRequests();
    stopTelemetry();
  };
}
