// The status bar's texts and numbers, apart from the component that shows them.
import type { TerminalRuntime } from "../../stores/terminalRegistry";
import type { ShareOutcome } from "../feedback/share";
import type { NoticeColor } from "../../lib/notify";
import { translations } from "../localization/i18n";

export const MIN_OPACITY_PERCENT = 25;
export const MAX_OPACITY_PERCENT = 100;
const BYTES_PER_KB = 1024;

/** A whole percentage within the offered range; anything that is not a number counts as opaque. */
export function clampOpacityPercent(value: number): number {
  if (!Number.isFinite(value)) return MAX_OPACITY_PERCENT;
  return Math.min(MAX_OPACITY_PERCENT, Math.max(MIN_OPACITY_PERCENT, Math.round(value)));
}

/** What the opacity field holds as a number: an emptied field counts as 0. */
export function opacityFieldValue(value: number | string): number {
  return typeof value === "number" ? value : Number(value.trim() === "" ? 0 : value);
}

/** "WebGL preferred" or "Canvas only", then the GPU, links and gradient indicators. */
export function rendererIndicator(gpuPreferred: boolean, runtime: TerminalRuntime | null, useGradient: boolean): string {
  const t = translations.t;
  let text = gpuPreferred ? t("statusBar.webglPreferred") : t("statusBar.canvasOnly");
  if (runtime) {
    if (runtime.renderer === "webgl") text += t("statusBar.gpuOn");
    else if (runtime.webglRequested) text += t("statusBar.gpuFallback");
    else text += t("statusBar.gpuOff");
    if (runtime.webLinks) text += t("statusBar.linksOn");
  }
  if (useGradient) text += t("statusBar.gradient");
  return text;
}

export interface TabIndicatorInput {
  position: number;
  total: number;
  /** Visible tabs while a split layout is shown; null without one. */
  layoutPanes: number | null;
  runtime: TerminalRuntime | null;
}

/** "Tab n of m", then the split layout's pane count and the active pane's counters. */
export function tabIndicator({ position, total, layoutPanes, runtime }: TabIndicatorInput): string {
  const t = translations.t;
  let text = t("statusBar.tabPosition", { current: position, total });
  if (layoutPanes === null) return text;
  text += t(layoutPanes === 1 ? "statusBar.layoutPane" : "statusBar.layoutPanes", { count: layoutPanes });
  if (runtime) {
    const m = runtime.metrics;
    text +=
      ` | Perf F${m.fitCount}/${m.averageFitMs.toFixed(1)}ms S${m.snapshotCount}/${m.averageSnapshotMs.toFixed(1)}ms` +
      ` O${Math.round(m.outputBytes / BYTES_PER_KB)}KB L${m.layoutSyncCount}`;
  }
  return text;
}

/** The notification after the share button: nothing copied is said so, never reported as copied. */
export function shareNotice(outcome: ShareOutcome): { color: NoticeColor; message: string } {
  const t = translations.t;
  if (outcome.delivered && outcome.method === "native") return { color: "blue", message: t("statusBar.shareOpened") };
  if (outcome.delivered) return { color: "blue", message: t("statusBar.shareCopied") };
  return { color: "yellow", message: t("statusBar.shareFailed") };
}
