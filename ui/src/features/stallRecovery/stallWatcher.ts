// The watch over tabs whose stall-recovery switch is on: a tab that stayed quiet for the idle time
// is shown to a model (its recent text, or two screenshots taken some time apart), and a short
// nudge it proposes is typed into the tab.
import type { AssistantConfig } from "../../config/schema";
import type { AssistantCompletionRequest, AssistantCompletionResult } from "../../host/assistantCommands";
import { errorMessageOf } from "../../lib/errors";
import { benchmarkReplyProblem, completionRequest, resolveProviderSlot } from "../assistant/assistantService";
import { usedIdleDetection } from "../assistant/assistantSettings";
import {
  TEXT_SYSTEM_PROMPT,
  UNKNOWN_TARGET,
  VISION_SYSTEM_PROMPT,
  commandWordOf,
  nudgeAllowed,
  parseStallDecision,
  textUserPrompt,
  visionUserPrompt,
  type NudgeTarget,
  type StallDecision,
} from "./stallDecision";

export const STALL_TICK_MS = 1_500;
/** An unchanged text context is not shown to the model again sooner than this. */
export const MIN_TEXT_REEVALUATION_MS = 60_000;
/** Two screenshots closer than this show too little to compare. */
export const MIN_SCREENSHOT_INTERVAL_MS = 15_000;
/** Pause between the typed characters of a nudge, as a person would type. */
export const NUDGE_KEY_DELAY_MS = 24;
export const LOG_SCOPE = "stall-recovery";

export const TEXT_SLOT_MISSING = "Stall recovery provider slot is not configured.";
export const TEXT_SLOT_INCOMPLETE = "Stall recovery provider is missing endpoint, API key, or model.";
export const VISION_SLOT_MISSING = "Vision stall recovery provider slot is not configured.";
export const VISION_SLOT_INCOMPLETE = "Vision stall recovery provider is missing endpoint, API key, or model.";

export type WatchedTab = { id: string; title: string; shell: string; ptyId: number };
export type WatchedText = { lastUpdatedAt: number; lastInput: string };

export interface WatchState {
  inFlight: boolean;
  lastActivityAt: number;
  lastEvaluatedAt: number | null;
  lastContextSignature: string | null;
  lastVisionScreenshotDataUrl: string | null;
  lastVisionCapturedAt: number | null;
}

export interface StallWatcherDeps {
  settings(): AssistantConfig;
  /** The window is shown and has the focus. */
  active(): boolean;
  /** Every open tab, for pruning. */
  liveTabIds(): string[];
  /** The visible tabs of the layout, or the active tab. */
  candidateTabs(): WatchedTab[];
  tabEnabled(tabId: string): boolean;
  text(tabId: string): WatchedText | null;
  recentLines(tabId: string, lines: number): string;
  capturePreview(tabId: string): string | null;
  compareScreenshots(older: string, newer: string, elapsedSeconds: number): Promise<string>;
  complete(request: AssistantCompletionRequest): Promise<AssistantCompletionResult>;
  /** Who reads the tab's input now, and whether `word` names a program (the host's answer). */
  nudgeTarget(tab: WatchedTab, word: string): Promise<NudgeTarget>;
  typeNudge(tab: WatchedTab, text: string, pressEnter: boolean): Promise<void>;
  /** A proposal that may not be typed unattended: shown to the user, never typed. */
  offer(tab: WatchedTab, text: string, reason: string): void;
  logDebug(message: string, payload?: unknown): void;
  logWarn(message: string, payload?: unknown): void;
  now(): number;
}

type Slot = { providerId: string; model: string };

// A slot's configuration; a string is the reason it cannot be used.
function slotConfig(config: AssistantConfig, slot: Slot, missing: string, incomplete: string): AssistantConfig | string {
  const resolved = resolveProviderSlot(config, { providerId: slot.providerId, modelOverride: slot.model });
  if (!resolved) return missing;
  if (!resolved.endpoint.trim() || !resolved.apiKey.trim() || !resolved.model.trim()) return incomplete;
  return resolved;
}

async function evaluate(
  deps: StallWatcherDeps,
  config: AssistantConfig,
  systemPrompt: string,
  userPrompt: string,
  image: string | null,
): Promise<StallDecision> {
  const request = completionRequest(config, systemPrompt, userPrompt, 0);
  const result = await deps.complete(image ? { ...request, referenceImageDataUrl: image } : request);
  const benchmark = benchmarkReplyProblem(result.content, config.model);
  if (benchmark) throw new Error(benchmark);
  return parseStallDecision(result.content);
}

export function createStallWatcher(deps: StallWatcherDeps) {
  const states = new Map<string, WatchState>();

  const textEvaluation = (config: AssistantConfig, tab: WatchedTab, recentOutput: string, text: WatchedText): Promise<StallDecision> => {
    const idle = config.idleDetection;
    const slot = slotConfig(config, { providerId: idle.providerId, model: idle.model }, TEXT_SLOT_MISSING, TEXT_SLOT_INCOMPLETE);
    if (typeof slot === "string") return Promise.resolve({ type: "wait", reason: slot });
    const prompt = textUserPrompt({ title: tab.title, shell: tab.shell, lastInput: text.lastInput, recentOutput });
    return evaluate(deps, slot, TEXT_SYSTEM_PROMPT, prompt, null);
  };

  const visionEvaluation = async (
    config: AssistantConfig,
    tab: WatchedTab,
    recentOutput: string,
    text: WatchedText,
    older: string,
    newer: string,
    elapsed: number,
  ) => {
    const idle = config.idleDetection;
    const slot = slotConfig(config, { providerId: idle.visionProviderId, model: idle.visionModel }, VISION_SLOT_MISSING, VISION_SLOT_INCOMPLETE);
    if (typeof slot === "string") throw new Error(slot);
    const image = await deps.compareScreenshots(older, newer, elapsed);
    const prompt = visionUserPrompt({ title: tab.title, shell: tab.shell, lastInput: text.lastInput, recentOutput }, elapsed);
    return evaluate(deps, slot, VISION_SYSTEM_PROMPT, prompt, image);
  };

  // A failed question counts as the host not knowing: the tab is then taken to be at its prompt.
  const targetOf = (tab: WatchedTab, text: string): Promise<NudgeTarget> => deps.nudgeTarget(tab, commandWordOf(text)).catch(() => UNKNOWN_TARGET);

  const finish = async (tab: WatchedTab, state: WatchState, seenUpdate: number, started: number, run: () => Promise<StallDecision>) => {
    try {
      const decision = await run();
      const target = decision.type === "send-text" ? await targetOf(tab, decision.text) : null;
      state.lastEvaluatedAt = deps.now();
      const text = deps.text(tab.id);
      if (!text || text.lastUpdatedAt !== seenUpdate || states.get(tab.id) !== state) {
        deps.logDebug("Skipped stale stall-recovery result", { tabId: tab.id });
        return;
      }
      if (decision.type === "wait") {
        deps.logDebug("Stall recovery chose to wait", { tabId: tab.id, reason: decision.reason });
      } else if (decision.type === "offer" || !nudgeAllowed(decision.text, target ?? UNKNOWN_TARGET)) {
        deps.logDebug("Suggested stall-recovery text was rejected by the safety filter.", {
          tabId: tab.id,
          reason: decision.reason,
          foreground: target?.foreground,
        });
        deps.offer(tab, decision.text, decision.reason);
      } else {
        deps.logDebug("Stall recovery is nudging the terminal", { tabId: tab.id, reason: decision.reason, text: decision.text });
        await deps.typeNudge(tab, decision.text, false);
        // The program may have ended (or read some of it and quit) while the text was typed: then the
        // line is the shell's, and Enter would run it.
        if (!decision.pressEnter) return;
        if (nudgeAllowed(decision.text, await targetOf(tab, decision.text))) await deps.typeNudge(tab, "", true);
        else deps.logDebug("Stall recovery did not press Enter: the tab's shell reads its input again", { tabId: tab.id });
      }
    } catch (error) {
      state.lastEvaluatedAt = deps.now();
      deps.logWarn("Stall recovery request failed", { tabId: tab.id, elapsedMs: deps.now() - started, error: errorMessageOf(error, "Unknown error") });
    } finally {
      state.inFlight = false;
    }
  };

  const visit = (config: AssistantConfig, tab: WatchedTab, now: number) => {
    const text = deps.text(tab.id);
    if (!text) return;
    const idle = usedIdleDetection(config.idleDetection);
    let state = states.get(tab.id);
    if (!state) {
      state = {
        inFlight: false,
        lastActivityAt: text.lastUpdatedAt,
        lastEvaluatedAt: null,
        lastContextSignature: null,
        lastVisionScreenshotDataUrl: null,
        lastVisionCapturedAt: null,
      };
      states.set(tab.id, state);
    }
    if (text.lastUpdatedAt !== state.lastActivityAt) {
      Object.assign(state, {
        lastActivityAt: text.lastUpdatedAt,
        lastEvaluatedAt: null,
        lastContextSignature: null,
        lastVisionScreenshotDataUrl: null,
        lastVisionCapturedAt: null,
      });
    }
    if (state.inFlight || now - text.lastUpdatedAt < idle.idleSeconds * 1000) return;
    const recentOutput = deps.recentLines(tab.id, idle.contextLineLimit);
    const seen = text.lastUpdatedAt;

    const preview = idle.mode === "vision" ? deps.capturePreview(tab.id) : null;
    if (preview) {
      const interval = Math.max(MIN_SCREENSHOT_INTERVAL_MS, idle.visionIntervalSeconds * 1000);
      if (state.lastVisionScreenshotDataUrl === null || state.lastVisionCapturedAt === null) {
        Object.assign(state, { lastVisionScreenshotDataUrl: preview, lastVisionCapturedAt: now, lastEvaluatedAt: now });
        return;
      }
      if (now - state.lastVisionCapturedAt < interval) return;
      const older = state.lastVisionScreenshotDataUrl;
      const elapsed = Math.max(1, Math.round((now - state.lastVisionCapturedAt) / 1000));
      Object.assign(state, { inFlight: true, lastVisionScreenshotDataUrl: preview, lastVisionCapturedAt: now });
      deps.logDebug("Evaluating stalled terminal", {
        tabId: tab.id,
        mode: "vision",
        idleSeconds: idle.idleSeconds,
        comparisonIntervalSeconds: interval / 1000,
        elapsedSeconds: elapsed,
      });
      void finish(tab, state, seen, now, () =>
        visionEvaluation(config, tab, recentOutput, text, older, preview, elapsed).catch((error: unknown) => {
          deps.logWarn("Vision stall recovery failed; falling back to text context", { tabId: tab.id, error: errorMessageOf(error, "Unknown error") });
          deps.logDebug("Evaluating stalled terminal", {
            tabId: tab.id,
            mode: "text-fallback",
            idleSeconds: idle.idleSeconds,
            contextLineLimit: idle.contextLineLimit,
            recentOutputChars: recentOutput.length,
          });
          return textEvaluation(config, tab, recentOutput, text);
        }),
      );
      return;
    }

    if (recentOutput.trim() === "") return;
    const signature = [text.lastUpdatedAt, text.lastInput, recentOutput].join("::");
    const reevaluateAfter = Math.max(MIN_TEXT_REEVALUATION_MS, idle.idleSeconds * 1000);
    if (signature === state.lastContextSignature && state.lastEvaluatedAt !== null && now - state.lastEvaluatedAt < reevaluateAfter) return;
    Object.assign(state, { inFlight: true, lastContextSignature: signature });
    deps.logDebug("Evaluating stalled terminal", {
      tabId: tab.id,
      idleSeconds: idle.idleSeconds,
      contextLineLimit: idle.contextLineLimit,
      recentOutputChars: recentOutput.length,
    });
    void finish(tab, state, seen, now, () => textEvaluation(config, tab, recentOutput, text));
  };

  return {
    /** One pass over the tabs. */
    tick(): void {
      const live = new Set(deps.liveTabIds());
      for (const id of [...states.keys()]) if (!live.has(id)) states.delete(id);
      if (!deps.active()) return;
      const config = deps.settings();
      if (!config.idleDetection.enabled) {
        states.clear();
        return;
      }
      const now = deps.now();
      for (const tab of deps.candidateTabs()) {
        if (deps.tabEnabled(tab.id)) visit(config, tab, now);
      }
    },
    /** Watch state of a tab, for inspection. */
    stateOf: (tabId: string): Readonly<WatchState> | undefined => states.get(tabId),
    clear: () => states.clear(),
  };
}

export type StallWatcher = ReturnType<typeof createStallWatcher>;

/** Types the text one character at a time, recording each as the tab's input. */
export async function typeCharacters(
  text: string,
  pressEnter: boolean,
  write: (data: string) => Promise<unknown>,
  record: (data: string) => void,
  sleep: (ms: number) => Promise<void>,
): Promise<void> {
  for (const character of [...(pressEnter ? `${text}\r` : text)]) {
    await write(character);
    record(character);
    await sleep(NUDGE_KEY_DELAY_MS);
  }
}
