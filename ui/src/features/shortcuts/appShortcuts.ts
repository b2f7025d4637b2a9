// What each app shortcut does in the main window, and the key listener that runs them.
import { useEffect } from "react";
import type { KeyboardConfig } from "../../config/schema";
import { errorMessageOf } from "../../lib/errors";
import { runMainWindowAction, type ActionBinding, type MainWindowActionDeps } from "../actions/mainWindowActions";
import { isTextEntryTarget, matchShortcut, type ShortcutAction, type ShortcutKeyEvent } from "./keyboardShortcuts";

export interface AppShortcutDeps extends MainWindowActionDeps {
  keyboard(): KeyboardConfig;
  logError(scope: string, message: string, payload?: unknown): void;
}

const SCOPE = "shortcuts";
const SHORTCUTS_SETTINGS_TAB = "shortcuts";

/** Each stored shortcut id mapped onto the window's actions. */
export const SHORTCUT_BINDINGS: Readonly<Record<ShortcutAction, ActionBinding>> = {
  "new-tab": { action: "new-tab" },
  "close-tab": { action: "close-tab" },
  "next-tab": { action: "next-tab" },
  "previous-tab": { action: "previous-tab" },
  "split-horizontal": { action: "split-horizontal" },
  "split-vertical": { action: "split-vertical" },
  "toggle-split": { action: "toggle-split" },
  "open-settings": { action: "open-settings", argument: SHORTCUTS_SETTINGS_TAB },
  "zoom-in": { action: "zoom-in" },
  "zoom-out": { action: "zoom-out" },
  "zoom-reset": { action: "zoom-reset" },
};

export async function runShortcutAction(action: ShortcutAction, deps: AppShortcutDeps): Promise<void> {
  try {
    await runMainWindowAction(SHORTCUT_BINDINGS[action], deps);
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
