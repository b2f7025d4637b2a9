// Controls whose action is about the terminals (typing a preset or a secret into the active tab,
// its renderer, text size or the window's opacity, opening or arranging panes): once one is used,
// the keys a person types go on to the active terminal, not to the control.
import type { MouseEvent } from "react";

/**
 * The props of a menu of such actions. Once an item is chosen the menu's focus comes to rest and
 * the workspace hands it to the active terminal; the component library would otherwise give it
 * back to the menu's button 10 ms after the menu closed, taking it from the pane. A menu closed
 * with Escape still gives it back to the button, as the library does.
 */
export const PANE_MENU = { withinPortal: true, returnFocus: false } as const;

/**
 * The props of a button of such an action: a pointer press on it leaves the keyboard focus where
 * it was (the engine would move it onto the button). A button reached with the keyboard keeps
 * the focus, so its keys can press it again.
 */
export const PANE_BUTTON = {
  onMouseDown: (event: MouseEvent) => event.preventDefault(),
} as const;
