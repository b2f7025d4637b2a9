import { describe, expect, it, vi } from "vitest";
import type { PackedFamily } from "../../config/fontRegistry";
import { createFontLoader, detectWeights, FONT_SAMPLE_TEXT, type FontEnvironment, type WeightSignature } from "./fontLoading";

const FAMILIES: Record<string, PackedFamily> = {
  "Demo Bundled": {
    displayName: "Demo",
    family: "Demo Bundled",
    kind: "mono",
    faces: [
      { weight: 300, style: "normal", fileName: "Demo-Light.otf", url: "/assets/Demo-Light.otf" },
      { weight: 400, style: "normal", fileName: "Demo-Regular.ttf", url: "/assets/Demo-Regular.ttf" },
    ],
  },
  "Pieces Bundled": {
    displayName: "Pieces",
    family: "Pieces Bundled",
    kind: "ui",
    faces: [
      { weight: 400, style: "normal", fileName: "Pieces-Regular.01-latin.ttf", url: "/assets/latin.ttf", unicodeRange: "U+0-24F" },
      { weight: 400, style: "normal", fileName: "Pieces-Regular.02-han.ttf", url: "/assets/han.ttf", unicodeRange: "U+4E00-5FFF" },
    ],
  },
  "Broken Bundled": {
    displayName: "Broken",
    family: "Broken Bundled",
    kind: "ui",
    faces: [{ weight: 400, style: "normal", fileName: "Broken.woff2", url: "/assets/Broken.woff2" }],
  },
};

function fakeEnvironment() {
  const created: Array<{ family: string; source: string; weight: string; unicodeRange?: string }> = [];
  const loads: string[] = [];
  const faceLoads: string[] = [];
  const environment: FontEnvironment = {
    fonts: {
      add: vi.fn(),
      load: vi.fn(async (font: string, text?: string) => {
        loads.push(`${font} | ${text}`);
        return [];
      }) as unknown as FontFaceSet["load"],
      ready: Promise.resolve() as unknown as FontFaceSet["ready"],
    },
    createFace: (family, source, descriptors) => {
      created.push({ family, source, weight: String(descriptors.weight), ...(descriptors.unicodeRange ? { unicodeRange: descriptors.unicodeRange } : {}) });
      return {
        load: () => {
          faceLoads.push(source);
          return family === "Broken Bundled" ? Promise.reject(new Error("404")) : Promise.resolve({} as FontFace);
        },
      };
    },
  };
  return { environment, created, loads, faceLoads };
}

describe("loading fonts", () => {
  it("registers each face of a packed family once, then asks the document to load the stack", async () => {
    const { environment, created, loads } = fakeEnvironment();
    const loader = createFontLoader(
      () => environment,
      (name) => FAMILIES[name] ?? null,
    );
    await loader.loadFont("'Demo Bundled', monospace", 300);
    await loader.loadFont("'Demo Bundled', monospace", 400);
    expect(created).toEqual([
      { family: "Demo Bundled", source: 'url("/assets/Demo-Light.otf") format("opentype")', weight: "300" },
      { family: "Demo Bundled", source: 'url("/assets/Demo-Regular.ttf") format("truetype")', weight: "400" },
    ]);
    expect(environment.fonts!.add).toHaveBeenCalledTimes(2);
    expect(loads).toEqual([`300 16px 'Demo Bundled', monospace | ${FONT_SAMPLE_TEXT}`, `400 16px 'Demo Bundled', monospace | ${FONT_SAMPLE_TEXT}`]);
  });

  it("registers the pieces of a font cut by script unloaded, with their ranges, and leaves fetching to the document", async () => {
    const { environment, created, loads, faceLoads } = fakeEnvironment();
    const loader = createFontLoader(
      () => environment,
      (name) => FAMILIES[name] ?? null,
    );
    await loader.loadFont("'Pieces Bundled', sans-serif");
    await loader.loadFont("'Pieces Bundled', sans-serif", 700);
    expect(created).toEqual([
      { family: "Pieces Bundled", source: 'url("/assets/latin.ttf") format("truetype")', weight: "400", unicodeRange: "U+0-24F" },
      { family: "Pieces Bundled", source: 'url("/assets/han.ttf") format("truetype")', weight: "400", unicodeRange: "U+4E00-5FFF" },
    ]);
    expect(faceLoads).toEqual([]);
    expect(environment.fonts!.add).toHaveBeenCalledTimes(2);
    expect(loader.hasFailed("Pieces Bundled")).toBe(false);
    expect(loads).toEqual([`400 16px 'Pieces Bundled', sans-serif | ${FONT_SAMPLE_TEXT}`, `700 16px 'Pieces Bundled', sans-serif | ${FONT_SAMPLE_TEXT}`]);
  });

  it("does not try a family again in this window once none of its files loaded", async () => {
    const { environment, created } = fakeEnvironment();
    const loader = createFontLoader(
      () => environment,
      (name) => FAMILIES[name] ?? null,
    );
    await loader.loadFont("'Broken Bundled', sans-serif");
    await loader.loadFont("'Broken Bundled', sans-serif", 700);
    expect(created.map((face) => face.source)).toEqual(['url("/assets/Broken.woff2") format("woff2")']);
    expect(loader.hasFailed("Broken Bundled")).toBe(true);
    expect(environment.fonts!.add).not.toHaveBeenCalled();
  });

  it("loads a stack that is not packed without registering anything", async () => {
    const { environment, created, loads } = fakeEnvironment();
    await createFontLoader(
      () => environment,
      () => null,
    ).loadFont("'Inter', sans-serif");
    expect(created).toEqual([]);
    expect(loads).toEqual([`400 16px 'Inter', sans-serif | ${FONT_SAMPLE_TEXT}`]);
  });
});

describe("detecting weights", () => {
  const load = async () => {};
  // One signature per weight: a font with a real 300 and 400, and a bold the browser synthesises.
  const signatures =
    (table: Record<number, number>) =>
    (_stack: string, weight: number): WeightSignature => {
      const value = table[weight];
      return [value, value * 2, value * 3, value];
    };

  it.each([
    ["one real weight answers 400 only", { 100: 1, 200: 1, 300: 1, 400: 1, 500: 1, 600: 1, 700: 1, 800: 1, 900: 1 }, [400]],
    ["a synthesised bold shows up", { 100: 1, 200: 1, 300: 1, 400: 1, 500: 1, 600: 2, 700: 2, 800: 2, 900: 2 }, [400, 600]],
    ["each change counts", { 100: 1, 200: 1, 300: 2, 400: 3, 500: 3, 600: 3, 700: 4, 800: 4, 900: 4 }, [300, 400, 700]],
  ])("%s", async (_case, table, expected) => {
    expect(await detectWeights("'Demo Bundled'", undefined, load, signatures(table))).toEqual(expected);
  });

  it("counts every candidate without a canvas, and 400 only when it was a candidate", async () => {
    expect(await detectWeights("x", [700, 300], load, null)).toEqual([300, 700]);
    expect(await detectWeights("x", [100, 200], load, signatures({ 100: 1, 200: 1 }))).toEqual([]);
  });
});
