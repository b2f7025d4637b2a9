import { describe, expect, it } from "vitest";
import { createDefaultConfig, type AppConfig } from "../../config/schema";
import type { AssistantCompletionRequest } from "../../host/assistantCommands";
import {
  buildThemeRepairPrompt,
  buildThemeSystemPrompt,
  buildThemeUserPrompt,
  defaultScope,
  designerTemperature,
  generateThemeCandidates,
  resolveThemeProvider,
  retryThemeLane,
  type LaneUpdate,
} from "./themeDesigner";
import type { ThemeDesignerInput } from "./themeRecipe";

const RECIPE = ":root { --theme-name: Harbor; --terminal-bg: #0b1a2a; --terminal-fg: #dfe9f3; --accent: #3fa7ff; }";

function configWith(designer: Partial<AppConfig["assistant"]["themeDesigner"]> = {}, provider = {}): AppConfig {
  const config = createDefaultConfig();
  const local = { id: "local", name: "Local", endpoint: "http://127.0.0.1:9/v1/chat/completions", apiKey: "k", model: "m", ...provider };
  config.assistant = {
    ...config.assistant,
    namedProviders: [local],
    activeProviderId: "local",
    endpoint: local.endpoint,
    apiKey: local.apiKey,
    model: local.model,
  };
  config.assistant.themeDesigner = { ...config.assistant.themeDesigner, providerId: "local", ...designer };
  return config;
}

function input(overrides: Partial<ThemeDesignerInput> = {}): ThemeDesignerInput {
  return {
    prompt: "  harbor at night  ",
    contrast: 78,
    colorfulness: 62,
    wildness: 34,
    gradientIntensity: 0,
    scope: defaultScope(),
    referenceImage: null,
    ...overrides,
  };
}

type Reply = { content: string; finishReason?: string } | Error;

/** A completion double answering each request from a list, recording what it was sent. */
function scripted(replies: Reply[]) {
  const sent: AssistantCompletionRequest[] = [];
  const complete = async (request: AssistantCompletionRequest) => {
    sent.push(request);
    const reply = replies.shift() ?? new Error("no more replies");
    if (reply instanceof Error) throw reply;
    return { content: reply.content, model: "m", finishReason: reply.finishReason ?? "stop" };
  };
  return { sent, complete };
}

describe("theme designer prompts", () => {
  it("the system prompt is the fifteen fixed sentences", () => {
    const prompt = buildThemeSystemPrompt();
    expect(prompt.startsWith("Create one Marrowlark terminal theme as a compact CSS custom-property recipe. Return one :root block only.")).toBe(true);
    expect(prompt).toContain(" Background styles: flat, linear, radial, conic, scanlines, bands, rings, rays. ");
    expect(prompt).toContain(
      " Optional typography: --font-personality (current, technical, editorial, retro, playful), --terminal-font-size (8-32), --terminal-font-weight (100-900). ",
    );
    expect(prompt.endsWith("Do not copy them unless the brief suggests it.")).toBe(true);
  });

  const scopeWithout = (...off: (keyof ThemeDesignerInput["scope"])[]) => ({ ...defaultScope(), ...Object.fromEntries(off.map((key) => [key, false])) });
  const head = (intensity: number) => [
    "Design one theme recipe for this brief:",
    "harbor at night",
    "",
    "Contrast: 78/100.",
    "Colorfulness: 62/100.",
    "Wildness: 34/100.",
    `Gradient or pattern intensity: ${intensity}/100.`,
  ];
  const guidance = [
    "Choose the palette yourself. Do not default to purple neon unless the brief suggests it.",
    "Use a font personality only when it materially supports the brief; current is always acceptable.",
    "Effects are optional and should usually stay subtle.",
  ];
  it.each([
    [
      "everything on, no gradient",
      input(),
      false,
      [
        ...head(0),
        "Enabled theme areas: terminalColors, terminalGradient, shell, tabs, presetDock, settings, assistant, statusBar, typography, effects.",
        ...guidance,
      ],
    ],
    [
      "areas off, a gradient and an image",
      input({ gradientIntensity: 40, scope: scopeWithout("typography", "effects", "shell") }),
      true,
      [
        ...head(40),
        "Enabled theme areas: terminalColors, terminalGradient, tabs, presetDock, settings, assistant, statusBar.",
        "Omit --font-personality.",
        "Omit --effect-scanlines, --effect-noise, and --effect-static.",
        ...guidance,
        "A simple algorithmic background may use linear, radial, conic, scanlines, bands, rings, or rays with a short --gradient-colors list.",
        "A reference image is attached. Translate its palette and atmosphere without copying image content.",
      ],
    ],
    [
      "gradients off keep the background flat even with an intensity",
      input({ gradientIntensity: 40, scope: scopeWithout("terminalGradient") }),
      false,
      [
        ...head(40),
        "Enabled theme areas: terminalColors, shell, tabs, presetDock, settings, assistant, statusBar, typography, effects.",
        "Use --background-style: flat and omit gradient properties.",
        ...guidance,
      ],
    ],
  ])("user prompt: %s", (_name, given, withImage, lines) => {
    expect(buildThemeUserPrompt(given, withImage)).toBe(lines.join("\n"));
  });

  it("the repair prompt quotes at most 12,000 characters of the trimmed reply", () => {
    const prompt = buildThemeRepairPrompt("USER", "bad", `  ${"x".repeat(12_100)}  `);
    expect(prompt).toBe(
      [
        "USER",
        "",
        "Repair the previous response into one valid :root custom-property recipe.",
        "Return only the repaired :root block and keep the visual intent.",
        "Parser error: bad",
        "Previous response:",
        "x".repeat(12_000),
      ].join("\n"),
    );
  });
});

describe("the theme designer's provider", () => {
  it.each([
    ["an unknown provider", configWith({ providerId: "gone" }), "Choose a valid theme designer provider first."],
    ["no endpoint", configWith({}, { endpoint: " " }), "The selected theme designer provider is missing an endpoint."],
    ["no model", configWith({}, { model: "" }), "The selected theme designer provider is missing a model id."],
    ["no key", configWith({}, { apiKey: "" }), "The selected theme designer provider is missing an API key."],
  ])("refuses %s", (_name, config, error) => {
    expect(resolveThemeProvider(config)).toEqual({ ok: false, error });
  });

  it("an empty designer provider falls back to the active one, and the designer's model wins", () => {
    const resolved = resolveThemeProvider(configWith({ providerId: "", model: "special" }));
    expect(resolved).toMatchObject({ ok: true, model: "special", apiKey: "k" });
  });

  it.each([
    [0.6, 0.6],
    [5, 2],
    [-1, 0],
    [Number.NaN, null],
    ["1" as unknown as number, null],
  ])("temperature %s is sent as %s", (stored, sent) => {
    expect(designerTemperature(stored)).toBe(sent);
  });
});

describe("a theme designer run", () => {
  it("sends five lanes with the token limit and answers the ready candidates in lane order", async () => {
    const { sent, complete } = scripted(Array.from({ length: 5 }, () => ({ content: RECIPE })));
    const updates: LaneUpdate[] = [];
    const result = await generateThemeCandidates(configWith({ temperature: 9 }), input(), { complete, onLane: (u) => updates.push(u) });
    expect(result.ok && result.candidates.map((c) => c.id)).toEqual([1, 2, 3, 4, 5].map((n) => `zeva-lane-${n}-harbor`));
    expect(sent).toHaveLength(5);
    expect(sent[0]).toMatchObject({ maxTokens: 1400, temperature: 2, referenceImageDataUrl: null, model: "m" });
    expect(updates.filter((u) => u.laneIndex === 0).map((u) => u.status)).toEqual(["queued", "generating", "validating", "ready"]);
  });

  it("two failing lanes leave three candidates; with none ready the first lane's error ends the run", async () => {
    const failing = scripted([{ content: RECIPE }, { content: "nothing" }, { content: RECIPE }, { content: "" }, { content: RECIPE }]);
    const updates: LaneUpdate[] = [];
    const result = await generateThemeCandidates(configWith(), input(), { complete: failing.complete, onLane: (u) => updates.push(u) });
    expect(result.ok && result.candidates).toHaveLength(3);
    expect(updates.filter((u) => u.status === "failed").map((u) => [u.laneIndex, u.error])).toEqual([
      [
        1,
        "The selected theme designer provider returned an invalid theme recipe: Theme recipe is missing required properties: --theme-name, --terminal-bg, --terminal-fg, --accent.",
      ],
      [3, "The selected theme designer provider returned an empty response."],
    ]);
    const none = scripted(Array.from({ length: 5 }, () => new Error("HTTP 401: bad key")));
    expect(await generateThemeCandidates(configWith(), input(), { complete: none.complete })).toEqual({ ok: false, error: "HTTP 401: bad key" });
  });

  it("retries a transient failure once, and never a refusal", async () => {
    const transient = scripted([new Error("Failed to read AI response: connection reset by peer"), { content: RECIPE }]);
    expect((await generateThemeCandidates(configWith(), input(), { complete: transient.complete, lanes: [2] })).ok).toBe(true);
    expect(transient.sent).toHaveLength(2);
    const twice = scripted([new Error("operation timed out"), new Error("operation timed out again")]);
    expect(await generateThemeCandidates(configWith(), input(), { complete: twice.complete, lanes: [0] })).toEqual({
      ok: false,
      error: "operation timed out again",
    });
    const refused = scripted([new Error("HTTP 400: no"), { content: RECIPE }]);
    await generateThemeCandidates(configWith(), input(), { complete: refused.complete, lanes: [0] });
    expect(refused.sent).toHaveLength(1);
  });

  it("self-correction sends one repair at temperature 0 without the image; a length stop says so", async () => {
    const image = { name: "a.png", mimeType: "image/png", dataUrl: "data:image/png;base64,AAAA" };
    const { sent, complete } = scripted([{ content: "--theme-name: x", finishReason: "length" }, { content: RECIPE }]);
    const result = await generateThemeCandidates(configWith({ selfCorrectionEnabled: true }), input({ referenceImage: image }), { complete, lanes: [0] });
    expect(result.ok).toBe(true);
    expect(sent[0]).toMatchObject({ referenceImageDataUrl: image.dataUrl, referenceImageMimeType: "image/png", referenceImageName: "a.png" });
    expect(sent[1]).toMatchObject({ temperature: 0, maxTokens: 1400, referenceImageDataUrl: null });
    expect(sent[1].userPrompt).toContain(
      "Parser error: The provider stopped at its output limit. Theme recipe is missing required properties: --terminal-bg, --terminal-fg, --accent.",
    );

    const broken = scripted([{ content: "junk" }, { content: "still junk" }]);
    expect(await generateThemeCandidates(configWith({ selfCorrectionEnabled: true }), input(), { complete: broken.complete, lanes: [0] })).toEqual({
      ok: false,
      error:
        "Theme recipe correction could not repair the response: Theme recipe is missing required properties: --theme-name, --terminal-bg, --terminal-fg, --accent.",
    });
    const empty = scripted([{ content: "junk" }, { content: "  " }]);
    expect(await generateThemeCandidates(configWith({ selfCorrectionEnabled: true }), input(), { complete: empty.complete, lanes: [0] })).toEqual({
      ok: false,
      error: "Theme recipe correction returned an empty response.",
    });
  });

  it.each([
    ["a blank brief", input({ prompt: "  " }), "Describe the theme first."],
    [
      "no scope",
      input({ scope: Object.fromEntries(Object.keys(defaultScope()).map((k) => [k, false])) as ThemeDesignerInput["scope"] }),
      "Turn on at least one theme surface before generating.",
    ],
  ])("refuses %s before any request", async (_name, given, error) => {
    const { sent, complete } = scripted([]);
    expect(await generateThemeCandidates(configWith(), given, { complete })).toEqual({ ok: false, error });
    expect(sent).toHaveLength(0);
  });

  it("clamps the sliders in the prompt and runs only whole lane indexes once", async () => {
    const { sent, complete } = scripted([{ content: RECIPE }, { content: RECIPE }]);
    const result = await generateThemeCandidates(configWith(), input({ contrast: 140.6, wildness: Number.NaN }), { complete, lanes: [3, 1.5, 3, 0, 9] });
    expect(result.ok && result.candidates.map((c) => c.id)).toEqual(["zeva-lane-1-harbor", "zeva-lane-4-harbor"]);
    expect(sent[0].userPrompt).toContain("Contrast: 100/100.\nColorfulness: 62/100.\nWildness: 34/100.");
  });

  it("a lane retry answers one candidate", async () => {
    const { complete } = scripted([{ content: RECIPE }]);
    const retried = await retryThemeLane(configWith(), input(), 4, undefined, complete);
    expect(retried.ok && retried.candidate.id).toBe("zeva-lane-5-harbor");
  });
});
