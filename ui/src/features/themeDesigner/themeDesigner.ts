// The AI theme designer's runs: five lanes, each one chat completion that asks for a recipe, at
// most one retry after a transient failure and one repair request when self-correction is on;
// the recipe is compiled and its contrast repaired into a candidate.
import type { AppConfig } from "../../config/schema";
import { requestAssistantCompletion, type AssistantCompletionRequest, type AssistantCompletionResult } from "../../host/assistantCommands";
import { errorMessageOf } from "../../lib/errors";
import { repairCandidate, type ThemeCandidate } from "../themes/presets/contrastRepair";
import { resolveProviderSlot } from "../assistant/assistantService";
import {
  BACKGROUND_STYLES,
  FONT_PERSONALITIES,
  parseThemeRecipe,
  recipeToThemePatch,
  SCOPE_KEYS,
  type RecipeParse,
  type ThemeDesignerInput,
  type ThemeRecipe,
} from "./themeRecipe";

export const LANE_COUNT = 5;
export const MAX_OUTPUT_TOKENS = 1400;
// A request is sent again only after a transient failure, so at most twice.
export const ATTEMPTS_PER_REQUEST = 2;
// A repair prompt quotes at most this much of the reply it repairs.
export const REPAIR_QUOTE_LIMIT = 12_000;
export const TEMPERATURE_RANGE = { min: 0, max: 2 };
export const SLIDER_RANGE = { min: 0, max: 100 };
export const SLIDER_DEFAULTS = { contrast: 78, colorfulness: 62, wildness: 34, gradientIntensity: 0 } as const;

/** Host errors worth one more try: the connection or the read broke, nothing was refused. */
export const TRANSIENT_ERROR_MARKERS = [
  "failed to parse ai response: eof while parsing",
  "failed to read ai response",
  "connection reset",
  "connection aborted",
  "unexpected eof",
  "timed out",
  "deadline has elapsed",
  "error sending request",
] as const;

export function isTransientError(error: unknown): boolean {
  const message = errorMessageOf(error, "").toLowerCase();
  return TRANSIENT_ERROR_MARKERS.some((marker) => message.includes(marker));
}

export type LaneStatus = "queued" | "generating" | "validating" | "ready" | "failed";

export interface LaneUpdate {
  laneIndex: number;
  status: LaneStatus;
  candidate: ThemeCandidate | null;
  error: string | null;
}

export type Complete = (request: AssistantCompletionRequest) => Promise<AssistantCompletionResult>;

export function defaultScope(): ThemeDesignerInput["scope"] {
  return Object.fromEntries(SCOPE_KEYS.map((key) => [key, true])) as ThemeDesignerInput["scope"];
}

/** The designer's temperature as sent: clamped to 0..2 when it is a number, else none. */
export function designerTemperature(value: unknown): number | null {
  if (typeof value !== "number" || !Number.isFinite(value)) return null;
  return Math.min(TEMPERATURE_RANGE.max, Math.max(TEMPERATURE_RANGE.min, value));
}

export type DesignerProvider =
  { ok: true; endpoint: string; apiKey: string; model: string; provider: string; temperature: number | null } | { ok: false; error: string };

/** The provider a designer run sends with, or the first setting that keeps it from sending. */
export function resolveThemeProvider(config: AppConfig): DesignerProvider {
  const { assistant } = config;
  const designer = assistant.themeDesigner;
  const providerId = designer.providerId.trim() || assistant.activeProviderId;
  const slot = resolveProviderSlot(assistant, { providerId, modelOverride: designer.model });
  if (!slot) return { ok: false, error: "Choose a valid theme designer provider first." };
  if (slot.endpoint.trim() === "") return { ok: false, error: "The selected theme designer provider is missing an endpoint." };
  if (slot.model.trim() === "") return { ok: false, error: "The selected theme designer provider is missing a model id." };
  if (slot.apiKey.trim() === "") return { ok: false, error: "The selected theme designer provider is missing an API key." };
  return {
    ok: true,
    endpoint: slot.endpoint,
    apiKey: slot.apiKey,
    model: slot.model,
    provider: slot.provider,
    temperature: designerTemperature(designer.temperature),
  };
}

export function buildThemeSystemPrompt(): string {
  return [
    "Create one Marrowlark terminal theme as a compact CSS custom-property recipe.",
    "Return one :root block only. No markdown, prose, JSON, HTML, extra selectors, imports, URLs, or image references.",
    "Required: --theme-name, --terminal-bg, --terminal-fg, --accent.",
    "Use 6-digit hex colors.",
    "Recommended: --theme-description, --theme-mood, --surface, --surface-2, --accent-2, --selection.",
    "Set all 16 ANSI slots when the brief benefits from it: --ansi-black, --ansi-red, --ansi-green, --ansi-yellow, --ansi-blue, --ansi-magenta, --ansi-cyan, --ansi-white, plus matching --ansi-bright-* properties.",
    "ANSI names are terminal SGR slots, not required hue names: --ansi-red may intentionally be blue, orange, black, or any coherent color when the brief calls for remapping.",
    "Background controls: --background-style, --gradient-angle, --gradient-colors, --gradient-motion.",
    `Background styles: ${BACKGROUND_STYLES.join(", ")}.`,
    `Optional typography: --font-personality (${FONT_PERSONALITIES.join(", ")}), --terminal-font-size (8-32), --terminal-font-weight (100-900).`,
    "Optional 0-100 effects: --effect-scanlines, --effect-noise, --effect-static, --effect-static-density, --effect-static-amplitude, --effect-static-opacity, --effect-static-brightness.",
    "Do not invent properties. Keep the recipe under 35 declarations.",
    "This is one independent interpretation. Never mention other candidates, batches, positions, quotas, or variation strategies.",
    "Favor a coherent palette and readable terminal text over decorative complexity.",
    "Bundled-theme references, for inspiration only: basic2 deliberately swaps ANSI red with cyan, green with magenta, and blue with yellow; idle_tv_static_1 uses a dark blue-black terminal with vivid pink, cyan, and yellow ANSI. Do not copy them unless the brief suggests it.",
  ].join(" ");
}

export function buildThemeUserPrompt(input: ThemeDesignerInput, withImage: boolean): string {
  const { scope } = input;
  const enabled = SCOPE_KEYS.filter((key) => scope[key]);
  const lines = [
    "Design one theme recipe for this brief:",
    input.prompt.trim(),
    "",
    `Contrast: ${input.contrast}/100.`,
    `Colorfulness: ${input.colorfulness}/100.`,
    `Wildness: ${input.wildness}/100.`,
    `Gradient or pattern intensity: ${input.gradientIntensity}/100.`,
    `Enabled theme areas: ${enabled.length > 0 ? enabled.join(", ") : "none"}.`,
  ];
  if (!scope.typography) lines.push("Omit --font-personality.");
  if (!scope.effects) lines.push("Omit --effect-scanlines, --effect-noise, and --effect-static.");
  if (!scope.terminalGradient) lines.push("Use --background-style: flat and omit gradient properties.");
  lines.push(
    "Choose the palette yourself. Do not default to purple neon unless the brief suggests it.",
    "Use a font personality only when it materially supports the brief; current is always acceptable.",
    "Effects are optional and should usually stay subtle.",
  );
  if (input.gradientIntensity > 0 && scope.terminalGradient) {
    lines.push("A simple algorithmic background may use linear, radial, conic, scanlines, bands, rings, or rays with a short --gradient-colors list.");
  }
  if (withImage) lines.push("A reference image is attached. Translate its palette and atmosphere without copying image content.");
  return lines.join("\n");
}

export function buildThemeRepairPrompt(userPrompt: string, detail: string, previous: string): string {
  return [
    userPrompt,
    "",
    "Repair the previous response into one valid :root custom-property recipe.",
    "Return only the repaired :root block and keep the visual intent.",
    `Parser error: ${detail}`,
    "Previous response:",
    previous.trim().slice(0, REPAIR_QUOTE_LIMIT),
  ].join("\n");
}

function slider(value: unknown, fallback: number): number {
  if (typeof value !== "number" || !Number.isFinite(value)) return fallback;
  return Math.min(SLIDER_RANGE.max, Math.max(SLIDER_RANGE.min, Math.round(value)));
}

/** The input with its four sliders whole numbers within 0..100. */
export function normalizeDesignerInput(input: ThemeDesignerInput): ThemeDesignerInput {
  return {
    ...input,
    contrast: slider(input.contrast, SLIDER_DEFAULTS.contrast),
    colorfulness: slider(input.colorfulness, SLIDER_DEFAULTS.colorfulness),
    wildness: slider(input.wildness, SLIDER_DEFAULTS.wildness),
    gradientIntensity: slider(input.gradientIntensity, SLIDER_DEFAULTS.gradientIntensity),
  };
}

type Resolved = Extract<DesignerProvider, { ok: true }>;
type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

/** One request, sent once more after a transient failure. */
async function sendWithRetry(complete: Complete, request: AssistantCompletionRequest): Promise<Outcome<AssistantCompletionResult>> {
  let lastError: unknown = null;
  for (let attempt = 0; attempt < ATTEMPTS_PER_REQUEST; attempt += 1) {
    try {
      return { ok: true, value: await complete(request) };
    } catch (error) {
      lastError = error;
      if (!isTransientError(error)) break;
    }
  }
  return { ok: false, error: errorMessageOf(lastError, "Theme generation failed before the provider responded.") };
}

const content = (result: AssistantCompletionResult): string => (typeof result.content === "string" ? result.content.trim() : "");

/** A lane's recipe: the request, a retry after a transient error, and at most one repair. */
export async function requestThemeRecipe(
  provider: Resolved,
  input: ThemeDesignerInput,
  selfCorrection: boolean,
  complete: Complete,
): Promise<Outcome<ThemeRecipe>> {
  const image = input.referenceImage;
  const systemPrompt = buildThemeSystemPrompt();
  const userPrompt = buildThemeUserPrompt(input, image !== null);
  const base = { endpoint: provider.endpoint, apiKey: provider.apiKey, model: provider.model, provider: provider.provider, systemPrompt };
  const sent = await sendWithRetry(complete, {
    ...base,
    userPrompt,
    temperature: provider.temperature,
    maxTokens: MAX_OUTPUT_TOKENS,
    referenceImageDataUrl: image?.dataUrl ?? null,
    referenceImageMimeType: image?.mimeType ?? null,
    referenceImageName: image?.name ?? null,
  });
  if (!sent.ok) return sent;
  const reply = content(sent.value);
  if (reply === "") return { ok: false, error: "The selected theme designer provider returned an empty response." };
  const parsed: RecipeParse = parseThemeRecipe(reply);
  if (parsed.ok) return { ok: true, value: parsed.recipe };
  const detail = sent.value.finishReason === "length" ? `The provider stopped at its output limit. ${parsed.error}` : parsed.error;
  if (!selfCorrection) return { ok: false, error: `The selected theme designer provider returned an invalid theme recipe: ${detail}` };

  const repaired = await sendWithRetry(complete, {
    ...base,
    userPrompt: buildThemeRepairPrompt(userPrompt, detail, reply),
    temperature: 0,
    maxTokens: MAX_OUTPUT_TOKENS,
    referenceImageDataUrl: null,
    referenceImageMimeType: null,
    referenceImageName: null,
  });
  if (!repaired.ok) return repaired;
  const repairReply = content(repaired.value);
  if (repairReply === "") return { ok: false, error: "Theme recipe correction returned an empty response." };
  const second = parseThemeRecipe(repairReply);
  if (!second.ok) return { ok: false, error: `Theme recipe correction could not repair the response: ${second.error}` };
  return { ok: true, value: second.recipe };
}

/** The recipe as a checked candidate over the configuration. */
export function recipeCandidate(recipe: ThemeRecipe, laneIndex: number, input: ThemeDesignerInput, config: AppConfig): ThemeCandidate {
  const patch = recipeToThemePatch(recipe, input, config);
  return repairCandidate(
    {
      id: `zeva-lane-${laneIndex + 1}-${recipe.name}`,
      name: recipe.name,
      description: recipe.description,
      mood: recipe.mood,
      theme: patch.theme,
      effects: patch.effects,
    },
    config,
  );
}

export interface RunOptions {
  lanes?: readonly number[];
  onLane?: (update: LaneUpdate) => void;
  complete?: Complete;
}

export type RunResult = { ok: true; candidates: ThemeCandidate[] } | { ok: false; error: string };

function laneIndexes(requested: readonly number[] | undefined): number[] {
  if (!requested) return Array.from({ length: LANE_COUNT }, (_, index) => index);
  const valid = requested.filter((index) => Number.isInteger(index) && index >= 0 && index < LANE_COUNT);
  return [...new Set(valid)].sort((a, b) => a - b);
}

/** A run: every requested lane at once; the ready candidates in lane order, or the first failure. */
export async function generateThemeCandidates(config: AppConfig, rawInput: ThemeDesignerInput, options: RunOptions = {}): Promise<RunResult> {
  if (rawInput.prompt.trim() === "") return { ok: false, error: "Describe the theme first." };
  if (!SCOPE_KEYS.some((key) => rawInput.scope[key])) return { ok: false, error: "Turn on at least one theme surface before generating." };
  const input = normalizeDesignerInput(rawInput);
  const copy = structuredClone(config);
  const provider = resolveThemeProvider(copy);
  if (!provider.ok) return provider;
  const complete = options.complete ?? requestAssistantCompletion;
  const report = options.onLane ?? (() => {});
  const lanes = laneIndexes(options.lanes);
  for (const laneIndex of lanes) report({ laneIndex, status: "queued", candidate: null, error: null });

  const results = await Promise.all(
    lanes.map(async (laneIndex): Promise<Outcome<ThemeCandidate>> => {
      report({ laneIndex, status: "generating", candidate: null, error: null });
      try {
        const recipe = await requestThemeRecipe(provider, input, copy.assistant.themeDesigner.selfCorrectionEnabled, complete);
        if (!recipe.ok) throw new Error(recipe.error);
        report({ laneIndex, status: "validating", candidate: null, error: null });
        const candidate = recipeCandidate(recipe.value, laneIndex, input, copy);
        report({ laneIndex, status: "ready", candidate, error: null });
        return { ok: true, value: candidate };
      } catch (error) {
        const message = errorMessageOf(error, "Theme generation failed.");
        report({ laneIndex, status: "failed", candidate: null, error: message });
        return { ok: false, error: message };
      }
    }),
  );
  const candidates = results.flatMap((result) => (result.ok ? [result.value] : []));
  if (candidates.length > 0) return { ok: true, candidates };
  const first = results.find((result) => !result.ok);
  return { ok: false, error: first && !first.ok ? first.error : "No theme candidates were generated." };
}

/** One lane again, with the configuration and input of the last run. */
export async function retryThemeLane(
  config: AppConfig,
  input: ThemeDesignerInput,
  laneIndex: number,
  onLane?: (update: LaneUpdate) => void,
  complete?: Complete,
): Promise<{ ok: true; candidate: ThemeCandidate } | { ok: false; error: string }> {
  const result = await generateThemeCandidates(config, input, { lanes: [laneIndex], onLane, complete });
  if (!result.ok) return result;
  const candidate = result.candidates[0];
  return candidate ? { ok: true, candidate } : { ok: false, error: "The theme lane did not return a candidate." };
}
