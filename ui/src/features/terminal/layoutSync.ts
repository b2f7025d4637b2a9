// The page event that asks every terminal pane of this window to fit its pane again.
export const TERMINAL_LAYOUT_SYNC_EVENT = "marrowlark:terminal-layout-sync";
const DEFAULT_REASON = "layout sync";

/** Raised on the next animation frame, once the layout change has been drawn. */
export function requestTerminalLayoutSync(reason: string): void {
  requestAnimationFrame(() => {
    window.dispatchEvent(new CustomEvent(TERMINAL_LAYOUT_SYNC_EVENT, { detail: { reason } }));
  });
}

export function subscribeTerminalLayoutSync(callback: (reason: string) => void): () => void {
  const handler = (event: Event) => {
    const reason = (event as CustomEvent<{ reason?: unknown } | null>).detail?.reason;
    callback(typeof reason === "string" ? reason : DEFAULT_REASON);
  };
  window.addEventListener(TERMINAL_LAYOUT_SYNC_EVENT, handler);
  return () => window.removeEventListener(TERMINAL_LAYOUT_SYNC_EVENT, handler);
}
