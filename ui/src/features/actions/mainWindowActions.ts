// The main window's actions by id. The application menu and the app shortcuts keep their own ids
// (the host sends the one, the configuration stores the other) and map them onto these.
import type { CoolStuffLink } from "../../config/coolStuffLinks";
import type { NoticeColor } from "../../lib/notify";
import type { LayoutOrientation } from "../../stores/layoutTree";
import { zoomTerminalText, type ZoomDirection } from "../terminal/fontZoom";

export type { CoolStuffLink };

/** Everything an action reaches; the root passes the real stores, tests pass fakes. */
export interface MainWindowActionDeps {
  tabIds(): readonly string[];
  activeTabId(): string | null;
  addTab(): Promise<unknown>;
  removeTab(tabId: string): void;
  focusTab(tabId: string): void;
  splitPane(orientation: LayoutOrientation): Promise<void>;
  toggleSplit(): Promise<void>;
  copySelection(tabId: string): string;
  pasteText(tabId: string, text: string): void | Promise<void>;
  clear(tabId: string): void;
  selectAll(tabId: string): void;
  readClipboard(): Promise<string>;
  writeClipboard(text: string): Promise<void>;
  /** Without a tab the settings window opens on its default one. */
  showSettings(tab?: string): void;
  openAbout(): void;
  terminalFontSize(): number;
  zoomFontSize(size: number, step: ZoomDirection): number;
  setTerminalFontSize(size: number): void;
  openInstallGuide(): void;
  coolStuffLink(id: string): CoolStuffLink | null;
  openExternalLink(url: string): Promise<unknown>;
  notify(color: NoticeColor, message: string): void;
}

type ActionRun = (deps: MainWindowActionDeps, argument?: string) => unknown;

/** The neighbour of the active tab in tab-list order, wrapping around; null with fewer than two tabs. */
function neighbourTab(deps: MainWindowActionDeps, step: 1 | -1): string | null {
  const ids = deps.tabIds();
  const index = ids.indexOf(deps.activeTabId() ?? "");
  if (index < 0 || ids.length < 2) return null;
  return ids[(index + step + ids.length) % ids.length];
}

function focusNeighbour(deps: MainWindowActionDeps, step: 1 | -1): void {
  const target = neighbourTab(deps, step);
  if (target !== null) deps.focusTab(target);
}

/** Runs `run` on the active tab; nothing without one. */
function onActiveTab(run: (deps: MainWindowActionDeps, tabId: string) => unknown): ActionRun {
  return (deps) => {
    const tabId = deps.activeTabId();
    return tabId === null ? undefined : run(deps, tabId);
  };
}

async function openLink(deps: MainWindowActionDeps, id: string | undefined): Promise<void> {
  const entry = deps.coolStuffLink(id ?? "");
  if (!entry) return;
  try {
    await deps.openExternalLink(entry.url);
  } catch {
    deps.notify("red", `Could not open ${entry.label}.`);
  }
}

export const MAIN_WINDOW_ACTIONS = {
  "new-tab": (deps) => deps.addTab(),
  "close-tab": onActiveTab((deps, tabId) => deps.removeTab(tabId)),
  "next-tab": (deps) => focusNeighbour(deps, 1),
  "previous-tab": (deps) => focusNeighbour(deps, -1),
  "split-horizontal": (deps) => deps.splitPane("horizontal"),
  "split-vertical": (deps) => deps.splitPane("vertical"),
  "toggle-split": (deps) => deps.toggleSplit(),
  /** The argument names the settings tab to open on. */
  "open-settings": (deps, tab) => deps.showSettings(tab),
  "zoom-in": (deps) => zoomTerminalText(deps, "in"),
  "zoom-out": (deps) => zoomTerminalText(deps, "out"),
  "zoom-reset": (deps) => zoomTerminalText(deps, "reset"),
  copy: onActiveTab(async (deps, tabId) => {
    const text = deps.copySelection(tabId);
    if (text) await deps.writeClipboard(text);
    else deps.notify("yellow", "Select terminal text before copying.");
  }),
  // A failed clipboard read is left to the caller.
  paste: onActiveTab(async (deps, tabId) => {
    const text = await deps.readClipboard();
    if (!text) deps.notify("gray", "Clipboard is empty.");
    else await deps.pasteText(tabId, text);
  }),
  "select-all": onActiveTab((deps, tabId) => deps.selectAll(tabId)),
  clear: onActiveTab((deps, tabId) => deps.clear(tabId)),
  "open-about": (deps) => deps.openAbout(),
  "open-install-guide": (deps) => deps.openInstallGuide(),
  /** The argument is the id of the link to open in the default browser. */
  "open-link": (deps, id) => openLink(deps, id),
} satisfies Record<string, ActionRun>;

export type MainWindowActionId = keyof typeof MAIN_WINDOW_ACTIONS;

/** What a menu item or a shortcut runs: an action and the argument it is given. */
export interface ActionBinding {
  action: MainWindowActionId;
  argument?: string;
}

export async function runMainWindowAction({ action, argument }: ActionBinding, deps: MainWindowActionDeps): Promise<void> {
  await (MAIN_WINDOW_ACTIONS[action] as ActionRun)(deps, argument);
}
