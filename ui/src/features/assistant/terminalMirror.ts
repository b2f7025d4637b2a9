// The AI Help window's copy of the main window's active tab, refreshed through the window bridge.
// Context, snapshots and the wait for quiet output read this copy; actions go to its PTY id.
import { create } from "zustand";
import type { TerminalContext } from "../windows/mainWindowBridge";
import type { TabText } from "./actionReview";
import { useIdleDetectionStore } from "../../stores/idleDetectionStore";
import { translations } from "../localization/i18n";

export interface MirroredTab {
  tabId: string;
  ptyId: number;
  title: string;
  shell: string;
  plainTextTail: string;
  lastInput: string;
  lastInputAt: number;
  lastOutputAt: number;
  lastUpdatedAt: number;
  idleDetectionEnabled: boolean;
}

export const MIRROR_POLL_MS = 900;
/** The fewest lines asked for, so agent deltas have room even with a small context setting. */
export const MIRROR_MIN_LINES = 400;

const finite = (value: unknown): number => (typeof value === "number" && Number.isFinite(value) ? value : 0);

/** The mirrored tab for an answer; null for no tab, a display tab or a malformed answer. */
export function mirroredTabOf(answer: unknown): MirroredTab | null {
  if (answer === null || typeof answer !== "object") return null;
  const a = answer as Partial<TerminalContext>;
  if (typeof a.activeTabId !== "string" || typeof a.ptyId !== "number") return null;
  return {
    tabId: a.activeTabId,
    ptyId: a.ptyId,
    title: typeof a.tabTitle === "string" && a.tabTitle !== "" ? a.tabTitle : translations.t("assistantOverlay.terminalFallback"),
    shell: typeof a.shell === "string" && a.shell !== "" ? a.shell : "default",
    plainTextTail: typeof a.recentOutput === "string" ? a.recentOutput : "",
    lastInput: typeof a.lastInput === "string" ? a.lastInput : "",
    lastInputAt: finite(a.lastInputAt),
    lastOutputAt: finite(a.lastOutputAt),
    lastUpdatedAt: Math.max(finite(a.capturedAt), finite(a.lastInputAt), finite(a.lastOutputAt)),
    idleDetectionEnabled: a.idleDetectionEnabled === true,
  };
}

export const useTerminalMirror = create<{ tab: MirroredTab | null }>()(() => ({ tab: null }));

export function mirroredTab(): MirroredTab | null {
  return useTerminalMirror.getState().tab;
}

export function mirroredText(): TabText | null {
  const tab = mirroredTab();
  return tab ? { plainTextTail: tab.plainTextTail, lastOutputAt: tab.lastOutputAt } : null;
}

/** The last `lines` lines of the mirrored output. */
export function lastLines(text: string, lines: number): string {
  if (text === "") return "";
  const all = text.split("\n");
  return all.length > lines ? all.slice(all.length - lines).join("\n") : text;
}

/**
 * Asks at once and then every 900 ms; a failed or empty answer empties the mirror. Answers that
 * arrive after the stop are dropped. Returns the stop.
 */
export function startTerminalMirror(ask: (maxLines: number) => Promise<unknown>, contextLineLimit: number): () => void {
  let alive = true;
  let timer: ReturnType<typeof setTimeout> | null = null;
  const maxLines = Math.max(contextLineLimit, MIRROR_MIN_LINES);
  const show = (tab: MirroredTab | null) => {
    useTerminalMirror.setState({ tab });
    useIdleDetectionStore.getState().replaceTabSettings(tab ? { [tab.tabId]: { idleDetectionEnabled: tab.idleDetectionEnabled } } : {});
  };
  const tick = () => {
    ask(maxLines)
      .then(
        (answer) => alive && show(mirroredTabOf(answer)),
        () => alive && show(null),
      )
      .finally(() => {
        if (alive) timer = setTimeout(tick, MIRROR_POLL_MS);
      });
  };
  tick();
  return () => {
    alive = false;
    if (timer !== null) clearTimeout(timer);
  };
}
