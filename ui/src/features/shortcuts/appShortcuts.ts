// What each app shortcut does in the main window, and the key listener that runs them.
import { useEffect } from "react";
import type { KeyboardConfig } from "../../config/schema";
import type { LayoutOrientation } from "../../stores/layoutTree";
import { errorMessageOf } from "../../lib/errors";
import type { ZoomStep } from "../app/menuActions";
import { isTextEntryTarget, matchShortcut, type ShortcutAction, type ShortcutKeyEvent } from "./keyboardShortcuts";

/** Everything a shortcut reaches; the root passes the real stores, tests pass fakes. */
export interface AppShortcutDeps {
  keyboard(): KeyboardConfig;
  tabIds(): readonly string[];
  activeTabId(): string | null;
  addTab(): Promise<unknown>;
  removeTab(tabId: string): void;
  focusTab(tabId: string): void;
  splitPane(orientation: LayoutOrientation): Promise<void>;
  toggleSplit(): Promise<void>;
  showSettings(tab: string): void;
  zoom(step: ZoomStep): void;
  logError(scope: string, message: string, payload?: unknown): void;
}

const SCOPE = "shortcuts";
const SHORTCUTS_SETTINGS_TAB = "shortcuts";

/** The neighbour of the active tab in tab-list order, wrapping around; null with fewer than two tabs. */
function neighbourTab(deps: AppShortcutDeps, step: 1 | -1): string | null {
  const ids = deps.tabIds();
  const index = ids.indexOf(deps.activeTabId() ?? "");
  if (index < 0 || ids.length < 2) return null;
  return ids[(index + step + ids.length) % ids.length];
}

function focusNeighbour(deps: AppShortcutDeps, step: 1 | -1): void {
  const target = neighbourTab(deps, step);
  if (target !== null) deps.focusTab(target);
}

/** The one map from a shortcut to its action. */
const SHORTCUT_EFFECTS: Record<ShortcutAction, (deps: AppShortcutDeps) => unknown> = {
  "new-tab": (deps) => deps.addTab(),
  "close-tab": (deps) => {
    const tabId = deps.activeTabId();
    if (tabId !== null) deps.removeTab(tabId);
  },
  "next-tab": (deps) => focusNeighbour(deps, 1),
  "previous-tab": (deps) => focusNeighbour(deps, -1),
  "split-horizontal": (deps) => deps.splitPane("horizontal"),
  "split-vertical": (deps) => deps.splitPane("vertical"),
  "toggle-split": (deps) => deps.toggleSplit(),
  "open-settings": (deps) => deps.showSettings(SHORTCUTS_SETTINGS_TAB),
  "zoom-in": (deps) => deps.zoom("in"),
  "zoom-out": (deps) => deps.zoom("out"),
  "zoom-reset": (deps) => deps.zoom("reset"),
};

export async function runShortcutAction(action: ShortcutAction, deps: AppShortcutDeps): Promise<void> {
  try {
    await SHORTCUT_EFFECTS[action](deps);
  } catch (error) {
    deps.logError(SCOPE, "Shortcut action failed", { action, error: errorMessageOf(error, "unknown error") });
  }
}

function firstPressOf(event: KeyboardEvent): ShortcutKeyEvent {
  const { key, ctrlKey, altKey, shiftKey, metaKey, isComposing, keyCode } = event;
  return { key, ctrlKey, altKey, shiftKey, metaKey, isComposing, keyCode, repeat: false };
}

/**
 * Listens on the window in the capture phase, so a shortcut is taken before the terminal sees the
 * keys: a matched event is stopped there and its action runs. Keys typed into a text field of a
 * dialog stay with the field.
 */
export function installAppShortcuts(target: Window, deps: AppShortcutDeps): () => void {
  const onKeyDown = (event: KeyboardEvent) => {
    if (isTextEntryTarget(event.target)) return;
    const keyboard = deps.keyboard();
    const action = matchShortcut(event, keyboard);
    // A held shortcut runs once; its repeats are swallowed too, or they would reach the terminal.
    const heldRepeat = action === null && event.repeat && matchShortcut(firstPressOf(event), keyboard) !== null;
    if (action === null && !heldRepeat) return;
    event.preventDefault();
    event.stopPropagation();
    if (action !== null) void runShortcutAction(action, deps);
  };
  target.addEventListener("keydown", onKeyDown, true);
  return () => target.removeEventListener("keydown", onKeyDown, true);
}

/** The main window's app shortcuts for as long as the root is mounted. */
export function useAppShortcuts(deps: AppShortcutDeps): void {
  useEffect(() => installAppShortcuts(window, deps), [deps]);
}
