// The assistant settings as the AI Help drawer and the settings window edit and read them: the
// number fields (saved as typed, clamped when used), the model choices and the status texts.
import type { AssistantConfig } from "../../config/schema";
import type { AssistantCompletionResult } from "../../host/assistantCommands";
import { translations } from "../localization/i18n";

export interface NumberRange {
  min: number;
  max: number;
  /** Saved for an entry that is no usable number, and used for a stored value that is none. */
  fallback: number;
}

/** Lines of terminal text sent as AI Help context. */
export const CONTEXT_LINES: NumberRange = { min: 20, max: 400, fallback: 120 };
/** Actions an agent task may run; the field offers up to 12, a larger saved value is honoured. */
export const AGENT_STEPS: NumberRange = { min: 1, max: 12, fallback: 6 };
/** Sampling temperature of AI Help requests. */
export const TEMPERATURE: NumberRange = { min: 0, max: 2, fallback: 0.2 };
/** Sampling temperature of the theme designer's requests. */
export const DESIGNER_TEMPERATURE: NumberRange = { min: 0, max: 2, fallback: 0.6 };
/** Stall recovery: quiet seconds before a check, lines shown, seconds between screenshots. */
export const IDLE_SECONDS: NumberRange = { min: 1, max: 600, fallback: 90 };
export const IDLE_CONTEXT_LINES: NumberRange = { min: 20, max: 400, fallback: 80 };
export const VISION_INTERVAL_SECONDS: NumberRange = { min: 15, max: 600, fallback: 60 };
/** The AI Help window's text size in pixels, changed a pixel at a time by its zoom buttons. */
export const ASSISTANT_FONT_SIZE: NumberRange = { min: 11, max: 24, fallback: 13 };

/**
 * What a number field saves for its entry: the entry as a whole number, or the fallback when it
 * does not read as one or reads as 0. The field's range is only offered, never enforced here.
 */
export function wholeNumberOr(entry: string | number, fallback: number): number {
  const value = typeof entry === "number" ? entry : Number.parseInt(entry.trim(), 10);
  const whole = Number.isFinite(value) ? Math.trunc(value) : 0;
  return whole !== 0 ? whole : fallback;
}

/** As `wholeNumberOr`, for fields that take fractions (the temperature). */
export function numberOr(entry: string | number, fallback: number): number {
  const value = typeof entry === "number" ? entry : Number.parseFloat(entry.trim());
  return Number.isFinite(value) && value !== 0 ? value : fallback;
}

/** A stored number brought into its range where it is used; a value that is no number counts as the fallback. */
export function clampToRange(value: unknown, range: NumberRange, options: { honourAboveMax?: boolean } = {}): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return range.fallback;
  const low = Math.max(range.min, value);
  return options.honourAboveMax ? low : Math.min(range.max, low);
}

export const usedContextLineLimit = (config: Pick<AssistantConfig, "contextLineLimit">): number =>
  Math.round(clampToRange(config.contextLineLimit, CONTEXT_LINES));

/** The step limit of an agent task: at least one, a whole number, never unbounded. */
export const usedAgentMaxSteps = (config: Pick<AssistantConfig, "agentModeMaxSteps">): number =>
  Math.floor(clampToRange(config.agentModeMaxSteps, AGENT_STEPS, { honourAboveMax: true }));

export const usedTemperature = (config: Pick<AssistantConfig, "temperature">): number => clampToRange(config.temperature, TEMPERATURE);

export const usedDesignerTemperature = (designer: Pick<AssistantConfig["themeDesigner"], "temperature">): number =>
  clampToRange(designer.temperature, DESIGNER_TEMPERATURE);

export function usedIdleDetection<T extends AssistantConfig["idleDetection"]>(idle: T): T {
  return {
    ...idle,
    idleSeconds: clampToRange(idle.idleSeconds, IDLE_SECONDS),
    contextLineLimit: Math.round(clampToRange(idle.contextLineLimit, IDLE_CONTEXT_LINES)),
    visionIntervalSeconds: clampToRange(idle.visionIntervalSeconds, VISION_INTERVAL_SECONDS),
  };
}

/** The model choices: the current model (trimmed) and the discovered ids, without blanks or repeats. */
export function modelChoices(currentModel: string, discovered: readonly string[]): string[] {
  const choices: string[] = [];
  for (const id of [currentModel.trim(), ...discovered]) {
    if (id !== "" && !choices.includes(id)) choices.push(id);
  }
  return choices;
}

/** The choices whose text contains the search text, ignoring case. */
export function matchingModels(choices: readonly string[], search: string): string[] {
  const needle = search.trim().toLowerCase();
  return needle === "" ? [...choices] : choices.filter((id) => id.toLowerCase().includes(needle));
}

/** A reply's text on one line: white space collapsed, trimmed, cut to `limit` characters. */
export function replyPreview(content: string, limit: number): string {
  return Array.from(content.replace(/\s+/g, " ").trim()).slice(0, limit).join("");
}

/** The status of a successful connection test, with the reply's model or the configured one. */
export function connectionTestStatus(result: AssistantCompletionResult, configuredModel: string, previewLimit: number): string {
  const preview = replyPreview(result.content ?? "", previewLimit);
  const model = (result.model ?? "").trim() || configuredModel.trim();
  const t = translations.t;
  if (model) return preview ? t("assistantOverlay.connectionModelPreview", { model, preview }) : t("assistantOverlay.connectionModel", { model });
  return preview ? t("assistantOverlay.connectionPreview", { preview }) : t("assistantOverlay.connectionReceived");
}

/** The usage events' `errorKind`: the error's name, "error" for a host error string, else "unknown". */
export function errorKindOf(error: unknown): string {
  if (error instanceof Error) return error.name;
  return typeof error === "string" ? "error" : "unknown";
}
