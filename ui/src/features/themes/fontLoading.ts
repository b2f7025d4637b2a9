// Making fonts usable in this window: packed families are registered face by face the first time
// they are needed (a family none of whose files loads is never tried again here; the pieces of a
// font cut by script are registered unloaded, fetched as text needs them), then the document is
// asked to load the stack. And the detection of the weights a font really renders.
import { ALL_FONT_WEIGHTS, DEFAULT_FONT_WEIGHT, firstFamilyOf, packedFamilyByName, type PackedFace, type PackedFamily } from "../../config/fontRegistry";

// Large enough that every glyph of the sample is fetched and measured.
export const FONT_PROBE_SIZE_PX = 16;
export const FONT_SAMPLE_TEXT = "WwMm@#%08IiLl{}[]<>/\\";
// The weight probe: the sample drawn big enough that weights differ in many pixels.
const PROBE_CANVAS_WIDTH = 360;
const PROBE_CANVAS_HEIGHT = 72;
const PROBE_DRAW_SIZE_PX = 32;
const PROBE_X = 8;
const PROBE_BASELINE_Y = 48;

/** The parts of the page's font facilities that loading uses; tests pass fakes. */
export interface FontEnvironment {
  fonts: Pick<FontFaceSet, "add" | "load" | "ready"> | null;
  createFace(family: string, source: string, descriptors: FontFaceDescriptors): Pick<FontFace, "load">;
}

function browserEnvironment(): FontEnvironment {
  const fonts = typeof document !== "undefined" ? ((document as Document & { fonts?: FontFaceSet }).fonts ?? null) : null;
  return {
    fonts,
    createFace: (family, source, descriptors) => new FontFace(family, source, descriptors),
  };
}

function formatOf(fileName: string): string {
  const lower = fileName.toLowerCase();
  if (lower.endsWith(".otf")) return "opentype";
  if (lower.endsWith(".woff2")) return "woff2";
  if (lower.endsWith(".woff")) return "woff";
  return "truetype";
}

export type LoadFont = (stack: string, weight?: number) => Promise<void>;

/**
 * A loader with its own memory of registered faces and failed families (one per window).
 * `lookup` finds the packed family a name stands for.
 */
export function createFontLoader(
  environment: () => FontEnvironment = browserEnvironment,
  lookup: (name: string) => PackedFamily | null = packedFamilyByName,
): { loadFont: LoadFont; hasFailed(family: string): boolean } {
  const registered = new Map<string, Promise<boolean>>();
  const failed = new Set<string>();

  const registerFace = (env: FontEnvironment, family: PackedFamily, face: PackedFace): Promise<boolean> => {
    const key = `${family.family}|${face.weight}|${face.style}|${face.fileName}`;
    let pending = registered.get(key);
    if (!pending) {
      const source = `url(${JSON.stringify(face.url)}) format("${formatOf(face.fileName)}")`;
      const descriptors: FontFaceDescriptors = { weight: String(face.weight), style: face.style };
      if (face.unicodeRange) {
        // One piece of a font cut by script: registered unloaded, so the engine fetches it only
        // when text needs one of its characters (the stack's load below fetches the sample's).
        const fontFace = env.createFace(family.family, source, { ...descriptors, unicodeRange: face.unicodeRange });
        env.fonts?.add(fontFace as FontFace);
        pending = Promise.resolve(true);
        registered.set(key, pending);
        return pending;
      }
      const fontFace = env.createFace(family.family, source, descriptors);
      pending = fontFace.load().then(
        (loaded) => {
          env.fonts?.add(loaded as FontFace);
          return true;
        },
        () => false,
      );
      registered.set(key, pending);
    }
    return pending;
  };

  const loadFont: LoadFont = async (stack, weight = DEFAULT_FONT_WEIGHT) => {
    const env = environment();
    const family = lookup(firstFamilyOf(stack));
    if (family && !failed.has(family.family)) {
      const results = await Promise.all(family.faces.map((face) => registerFace(env, family, face)));
      if (!results.some(Boolean)) failed.add(family.family);
    }
    if (!env.fonts) return;
    await env.fonts.load(`${weight} ${FONT_PROBE_SIZE_PX}px ${stack}`, FONT_SAMPLE_TEXT);
    await env.fonts.ready;
  };

  return { loadFont, hasFailed: (family) => failed.has(family) };
}

const windowLoader = createFontLoader();
/** This window's font loader. */
export const loadFont: LoadFont = windowLoader.loadFont;

/** What a weight looks like when drawn: four sums over the drawn pixels. */
export type WeightSignature = readonly [number, number, number, number];
export type MeasureWeight = (stack: string, weight: number) => WeightSignature | null;

function canvasMeasure(): MeasureWeight | null {
  if (typeof document === "undefined") return null;
  const canvas = document.createElement("canvas");
  canvas.width = PROBE_CANVAS_WIDTH;
  canvas.height = PROBE_CANVAS_HEIGHT;
  let context: CanvasRenderingContext2D | null = null;
  try {
    context = canvas.getContext("2d", { willReadFrequently: true });
  } catch {
    context = null;
  }
  if (!context || typeof context.getImageData !== "function") return null;
  const ctx = context;
  return (stack, weight) => {
    ctx.clearRect(0, 0, PROBE_CANVAS_WIDTH, PROBE_CANVAS_HEIGHT);
    ctx.fillStyle = "#ffffff";
    ctx.font = `${weight} ${PROBE_DRAW_SIZE_PX}px ${stack}`;
    ctx.fillText(FONT_SAMPLE_TEXT, PROBE_X, PROBE_BASELINE_Y);
    const { data } = ctx.getImageData(0, 0, PROBE_CANVAS_WIDTH, PROBE_CANVAS_HEIGHT);
    let alpha = 0;
    let sumX = 0;
    let sumY = 0;
    let count = 0;
    for (let index = 3; index < data.length; index += 4) {
      const a = data[index];
      if (a === 0) continue;
      const pixel = (index - 3) / 4;
      const x = pixel % PROBE_CANVAS_WIDTH;
      const y = (pixel - x) / PROBE_CANVAS_WIDTH;
      alpha += a;
      sumX += a * x;
      sumY += a * y;
      count += 1;
    }
    return [alpha, sumX, sumY, count];
  };
}

function sameSignature(a: WeightSignature | null, b: WeightSignature | null): boolean {
  return a !== null && b !== null && a.every((value, index) => value === b[index]);
}

/**
 * The weights that render differently for a stack: each candidate is drawn and compared with the
 * one before it; 400 counts when it was a candidate. Without a canvas every candidate counts.
 */
export async function detectWeights(
  stack: string,
  candidates: readonly number[] = ALL_FONT_WEIGHTS,
  load: LoadFont = loadFont,
  measure: MeasureWeight | null = canvasMeasure(),
): Promise<number[]> {
  await Promise.all(candidates.map((weight) => load(stack, weight).catch(() => undefined)));
  if (!measure) return [...candidates].sort((a, b) => a - b);
  const distinct = new Set<number>();
  let previous: WeightSignature | null = null;
  candidates.forEach((weight, index) => {
    const signature = measure(stack, weight);
    if (index > 0 && !sameSignature(signature, previous)) distinct.add(weight);
    previous = signature;
  });
  if (candidates.includes(DEFAULT_FONT_WEIGHT)) distinct.add(DEFAULT_FONT_WEIGHT);
  return [...distinct].sort((a, b) => a - b);
}
