// Typed keys belong to the active terminal unless something else holds the keyboard focus. Focus
// comes to rest on nothing (the page's body) when the element that held it goes away (a dialog
// answered, a menu closed, the splash or the tour ended, a pane made again in a new layout) or
// gives it up; the active tab's terminal then takes it, once its pane is ready and no modal
// overlay is open.
//
// The engine tells nobody when a focused element is removed, so while the focus is outside the
// workspace (where such an element may vanish) it is looked at every WATCH_MS. Inside it, a
// pane's input goes only with its pane, which the new layout makes again: it is looked at when
// a pane comes or goes.

/** How often the focus is looked at while it is outside the workspace. */
export const KEYBOARD_HOME_WATCH_MS = 100;
/** An open dialog that keeps the focus to itself (the component library's and the tour's). */
const MODAL_OVERLAY = '[aria-modal="true"]';

export interface KeyboardHomeDeps {
  /** The workspace element: focus inside it is a pane's own. */
  workspace: HTMLElement;
  /** The active tab's id when it is a terminal tab; null otherwise. */
  activeTerminalTab(): string | null;
  /** Focuses the tab's terminal now, or once its pane has registered. */
  focusWhenReady(tabId: string): void;
  /** Calls `listener` whenever a pane comes or goes; answers the function that stops it. */
  onPanesChanged(listener: () => void): () => void;
}

/** Whether the keyboard focus is on no element: the page's body, or nothing at all. */
export function focusRests(doc: Document): boolean {
  const active = doc.activeElement;
  return active === null || active === doc.body || active === doc.documentElement;
}

export function installKeyboardHome(deps: KeyboardHomeDeps): () => void {
  const doc = deps.workspace.ownerDocument;
  let watch: ReturnType<typeof setInterval> | null = null;
  let pending: ReturnType<typeof setTimeout> | null = null;

  const stopWatch = () => {
    if (watch !== null) clearInterval(watch);
    watch = null;
  };

  const overlayOpen = () => doc.querySelector(MODAL_OVERLAY) !== null;

  /** Gives the focus to the active terminal when it rests; answers whether to keep looking. */
  const look = (): boolean => {
    if (!focusRests(doc)) return !deps.workspace.contains(doc.activeElement);
    if (overlayOpen()) return true;
    const tabId = deps.activeTerminalTab();
    if (tabId !== null) deps.focusWhenReady(tabId);
    return false;
  };

  const lookNow = () => {
    if (look()) watch ??= setInterval(() => look() || stopWatch(), KEYBOARD_HOME_WATCH_MS);
    else stopWatch();
  };

  // Focus that leaves an element outside the workspace may come to rest: looked at once the
  // engine has settled where it goes.
  const onFocusOut = (event: FocusEvent) => {
    if (event.target instanceof Node && deps.workspace.contains(event.target)) return;
    if (pending !== null) clearTimeout(pending);
    pending = setTimeout(() => {
      pending = null;
      lookNow();
    }, 0);
  };
  const onFocusIn = () => lookNow();

  doc.addEventListener("focusout", onFocusOut, true);
  doc.addEventListener("focusin", onFocusIn, true);
  const stopPanes = deps.onPanesChanged(() => focusRests(doc) && lookNow());
  lookNow();
  return () => {
    doc.removeEventListener("focusout", onFocusOut, true);
    doc.removeEventListener("focusin", onFocusIn, true);
    stopPanes();
    stopWatch();
    if (pending !== null) clearTimeout(pending);
  };
}
