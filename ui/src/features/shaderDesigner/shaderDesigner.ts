// The AI shader designer: three variants of a Shader Lab fragment shader from one brief, asked
// for one after another; each reply is parsed, compiled locally and, with self-correction on,
// repaired once. A shader that did not compile never becomes a candidate.
import type { AppConfig } from "../../config/schema";
import { requestAssistantCompletion, type AssistantCompletionRequest } from "../../host/assistantCommands";
import { errorMessageOf } from "../../lib/errors";
import { resolveProviderSlot } from "../assistant/assistantService";
import { designerTemperature, isTransientError, type Complete } from "../themeDesigner/themeDesigner";

// The five uniforms the Shader Lab pass supplies.
export const SHADER_UNIFORMS = ["u_composite", "u_resolution", "u_texel", "u_time", "u_strength"] as const;
export const DEFAULT_SHADER_STRENGTH = 42;
// A repair prompt quotes at most this much of the failing reply.
export const SHADER_REPAIR_QUOTE_LIMIT = 24_000;
// The user prompt carries at most this much of the editor's shader.
export const CURRENT_SOURCE_LIMIT = 16_000;
// Sent again only after a transient failure.
const ATTEMPTS = 2;
const STRENGTH_RANGE = { min: 0, max: 100 };
export const VALIDATION_LABEL = "shader-designer";
export const CUSTOM_SHADER_LABEL = "Custom shader";

export const VARIANT_DIRECTIONS = [
  { label: "Subtle", guidance: "Interpret the brief in a subtle, readability-first way. Keep distortion restrained and prioritize legibility." },
  { label: "Balanced", guidance: "Interpret the brief in a balanced, expressive way. Add visible character without overwhelming the terminal text." },
  {
    label: "Bold",
    guidance: "Interpret the brief in a bolder, more stylized way. The effect can be more dramatic, but terminal content still needs to remain usable.",
  },
] as const;

export interface GeneratedShader {
  name: string;
  description: string;
  defaultStrength: number;
  fragmentShaderSource: string;
}

export interface ShaderRequestInput {
  prompt: string;
  currentShaderSource: string;
  currentShaderLabel: string;
}

export type ShaderValidate = (source: string, uniforms: readonly string[], label: string) => { valid: boolean; error: string | null };

export interface ShaderDesignerOptions {
  validate: ShaderValidate;
  complete?: Complete;
}

type Outcome<T> = { ok: true; value: T } | { ok: false; error: string };

export function buildShaderSystemPrompt(): string {
  return [
    "You generate Marrowlark Shader Lab effects.",
    "Return exactly one JSON object with these keys: name, description, defaultStrength, fragmentShaderSource.",
    "fragmentShaderSource must be a complete WebGL 1 fragment shader string.",
    "Marrowlark already supplies these uniforms: sampler2D u_composite, vec2 u_resolution, vec2 u_texel, float u_time, float u_strength.",
    "This is a postprocess pass over the composited terminal canvas. It does not have glyph data, cursor metadata, or extra render targets. It only sees the final terminal texture in u_composite.",
    "Compute UVs from gl_FragCoord and u_resolution, sample with texture2D(u_composite, uv), and write the final color to gl_FragColor.",
    "Use terminal-style UVs that flip Y when sampling the composite texture: vec2 uv = vec2(gl_FragCoord.x / u_resolution.x, 1.0 - gl_FragCoord.y / u_resolution.y). If you sample without that flip, the terminal will appear upside down.",
    "You may freely modify the sampled rgb values as a postprocess effect: tinting, hue shifts, saturation changes, luminance-based recoloring, channel remapping, palette-like remaps, bloom, glow, and contrast changes are all valid.",
    "You cannot access semantic theme slots, ANSI roles, cursor state, or raw glyph identities. You only see final rendered pixels, so recoloring must be based on sampled pixel colors or luminance, not on knowing what text meaning a color had.",
    "Do not use Shadertoy or Ghostty identifiers like iChannel0, iResolution, iTime, mainImage, or custom uniforms.",
    "Keep the shader readable and reasonably efficient. Use only small fixed loops when needed.",
    "Preserve the sampled terminal alpha unless the requested effect explicitly needs something else.",
    "defaultStrength must be an integer from 0 through 100.",
    "Do not wrap the JSON in markdown fences.",
  ].join("\n\n");
}

const SHAPE_EXAMPLE = JSON.stringify({
  name: "...",
  description: "...",
  defaultStrength: DEFAULT_SHADER_STRENGTH,
  fragmentShaderSource: "precision mediump float; ...",
});

export function buildShaderUserPrompt(input: ShaderRequestInput): string {
  const label = input.currentShaderLabel.trim() || CUSTOM_SHADER_LABEL;
  const source = input.currentShaderSource.trim().slice(0, CURRENT_SOURCE_LIMIT);
  const parts = [
    `User brief: ${input.prompt.trim()}`,
    `Current shader slot: ${label}`,
    "Runtime facts:",
    "- Shader Lab is a fullscreen postprocess over the composited terminal output.",
    "- u_strength arrives as a 0.0 to 1.0 effect amount derived from the UI slider.",
    "- Available uniforms: u_composite, u_resolution, u_texel, u_time, u_strength.",
    "- Color changes are allowed, but only as postprocess changes to sampled final pixels.",
    "- If you write your own UV math, sample with flipped Y or the image will render upside down.",
    "- Avoid destroying readability unless the brief explicitly asks for a heavy stylized effect.",
    "- The user brief has higher priority than the previous shader. Do not keep a prior swirl, CRT, bloom, or any other old motif unless the new brief explicitly wants it.",
    "Response JSON shape:",
    SHAPE_EXAMPLE,
  ];
  if (source !== "") {
    parts.push(
      "Reference only: the current shader source is included below in case the user is explicitly asking for a variation on the current look.",
      "If the user's brief points in a different direction, discard the current shader completely and build a new effect from the brief.",
      "Current fragment shader source to optionally borrow from:",
      source,
    );
  } else {
    parts.push("Do not assume the new shader should resemble the previous one unless the user brief explicitly asks for that.");
  }
  return parts.join("\n\n");
}

export function buildShaderRepairPrompt(failure: string, previous: string): string {
  return [
    "Repair the previous Marrowlark shader response into one valid JSON object only.",
    "Do not add markdown fences, prose, or commentary.",
    "Required keys: name, description, defaultStrength, fragmentShaderSource.",
    "fragmentShaderSource must stay a complete WebGL1 fragment shader that only uses these uniforms: u_composite, u_resolution, u_texel, u_time, u_strength.",
    `Local shader compilation failed with this error: ${failure || "The previous response was malformed JSON."}`,
    "Malformed or failing response to repair:",
    previous.trim().slice(0, SHADER_REPAIR_QUOTE_LIMIT),
  ].join("\n\n");
}

const FENCED = /```(?:json)?\s*([\s\S]*?)```/i;

/** The JSON text inside a reply: as it is, the first fenced block, or the outermost braces. */
function jsonTextOf(reply: string): string {
  const text = reply.trim();
  // A reply that is one JSON string (holding the object's text) is JSON as it is, too.
  if (text.startsWith("{") || text.startsWith("[") || text.startsWith('"')) return text;
  const fenced = FENCED.exec(text);
  if (fenced) return fenced[1].trim();
  const starts = [text.indexOf("{"), text.indexOf("[")].filter((at) => at >= 0);
  if (starts.length > 0) {
    const start = Math.min(...starts);
    const close = text[start] === "{" ? "}" : "]";
    const end = text.lastIndexOf(close);
    if (end > start) return text.slice(start, end + 1);
  }
  return text;
}

function parseJson(text: string): Outcome<unknown> {
  try {
    return { ok: true, value: JSON.parse(text) as unknown };
  } catch (error) {
    return { ok: false, error: errorMessageOf(error, "The previous response was malformed JSON.") };
  }
}

function strength(value: unknown): number {
  const number = typeof value === "number" ? value : typeof value === "string" && value.trim() !== "" ? Number(value) : Number.NaN;
  if (!Number.isFinite(number)) return DEFAULT_SHADER_STRENGTH;
  return Math.min(STRENGTH_RANGE.max, Math.max(STRENGTH_RANGE.min, Math.round(number)));
}

/** The generated shader a reply holds, or why it holds none. */
export function parseGeneratedShader(reply: string): Outcome<GeneratedShader> {
  let parsed = parseJson(jsonTextOf(reply));
  if (parsed.ok && typeof parsed.value === "string") parsed = parseJson(jsonTextOf(parsed.value));
  if (!parsed.ok) return parsed;
  const value = parsed.value;
  if (typeof value !== "object" || value === null || Array.isArray(value)) return { ok: false, error: "The selected provider did not return a JSON object." };
  const record = value as Record<string, unknown>;
  const text = (key: string) => (typeof record[key] === "string" ? (record[key] as string).trim() : "");
  if (text("name") === "") return { ok: false, error: "The generated shader is missing a name." };
  if (text("fragmentShaderSource") === "") return { ok: false, error: "The generated shader is missing fragmentShaderSource." };
  return {
    ok: true,
    value: {
      name: text("name"),
      description: text("description"),
      defaultStrength: strength(record.defaultStrength),
      fragmentShaderSource: text("fragmentShaderSource"),
    },
  };
}

type ShaderProvider = { endpoint: string; apiKey: string; model: string; provider: string; temperature: number | null };

/** The theme designer's provider as the shader designer uses it, or why it cannot send. */
export function resolveShaderProvider(config: AppConfig): Outcome<ShaderProvider> {
  const { assistant } = config;
  const designer = assistant.themeDesigner;
  const providerId = designer.providerId.trim() || assistant.activeProviderId;
  const slot = resolveProviderSlot(assistant, { providerId, modelOverride: designer.model.trim() });
  if (!slot) return { ok: false, error: "Configure a Theme Designer provider before generating zeva-coded shaders." };
  if (slot.endpoint.trim() === "") return { ok: false, error: "The selected Theme Designer provider is missing an endpoint." };
  if (slot.apiKey.trim() === "") return { ok: false, error: "The selected Theme Designer provider is missing an API key." };
  // Clamped as the theme designer's is: a stored 7 would otherwise be refused by every provider.
  return {
    ok: true,
    value: { endpoint: slot.endpoint, apiKey: slot.apiKey, model: slot.model, provider: slot.provider, temperature: designerTemperature(designer.temperature) },
  };
}

async function send(complete: Complete, request: AssistantCompletionRequest): Promise<Outcome<string>> {
  let lastError: unknown = null;
  for (let attempt = 0; attempt < ATTEMPTS; attempt += 1) {
    try {
      const result = await complete(request);
      return { ok: true, value: typeof result.content === "string" ? result.content.trim() : "" };
    } catch (error) {
      lastError = error;
      if (!isTransientError(error)) break;
    }
  }
  return { ok: false, error: errorMessageOf(lastError, "Shader generation failed before the provider responded.") };
}

function checked(reply: string, validate: ShaderValidate): Outcome<GeneratedShader> {
  const parsed = parseGeneratedShader(reply);
  if (!parsed.ok) return parsed;
  const validation = validate(parsed.value.fragmentShaderSource, SHADER_UNIFORMS, VALIDATION_LABEL);
  if (!validation.valid) return { ok: false, error: validation.error || "Shader compilation failed." };
  return parsed;
}

/** One validated shader for one request, with at most one repair. */
export async function generateShader(config: AppConfig, input: ShaderRequestInput, options: ShaderDesignerOptions): Promise<Outcome<GeneratedShader>> {
  const provider = resolveShaderProvider(config);
  if (!provider.ok) return provider;
  const complete = options.complete ?? requestAssistantCompletion;
  const { endpoint, apiKey, model, temperature } = provider.value;
  const base = { endpoint, apiKey, model, provider: provider.value.provider, temperature, systemPrompt: buildShaderSystemPrompt() };
  const reply = await send(complete, { ...base, userPrompt: buildShaderUserPrompt(input) });
  if (!reply.ok) return reply;
  if (reply.value === "") return { ok: false, error: "The selected provider returned an empty shader response." };
  const first = checked(reply.value, options.validate);
  if (first.ok || !config.assistant.themeDesigner.selfCorrectionEnabled) return first;
  const repaired = await send(complete, { ...base, userPrompt: buildShaderRepairPrompt(first.error, reply.value) });
  if (!repaired.ok) return repaired;
  if (repaired.value === "") return { ok: false, error: "The shader self-correction pass returned no content." };
  return checked(repaired.value, options.validate);
}

/** The three variants in order, or the first failure (then none of them). */
export async function generateShaderVariants(
  config: AppConfig,
  input: ShaderRequestInput,
  options: ShaderDesignerOptions,
): Promise<Outcome<GeneratedShader[]>> {
  const shaders: GeneratedShader[] = [];
  for (const { label, guidance } of VARIANT_DIRECTIONS) {
    const prompt = [
      input.prompt.trim(),
      `Variant direction: ${label}. ${guidance}`,
      "All variants must still follow the same user brief. Only the intensity and interpretation should vary.",
    ].join("\n\n");
    const result = await generateShader(config, { ...input, prompt }, options);
    if (!result.ok) return result;
    const shader = result.value;
    shaders.push({
      ...shader,
      name: `${shader.name} (${label})`,
      description: shader.description === "" ? guidance : `${shader.description} ${guidance}`,
    });
  }
  return { ok: true, value: shaders };
}
