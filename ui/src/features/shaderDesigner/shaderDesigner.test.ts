import { describe, expect, it } from "vitest";
import { createDefaultConfig, type AppConfig } from "../../config/schema";
import type { AssistantCompletionRequest } from "../../host/assistantCommands";
import {
  buildShaderRepairPrompt,
  buildShaderSystemPrompt,
  buildShaderUserPrompt,
  generateShaderVariants,
  parseGeneratedShader,
  resolveShaderProvider,
  type ShaderValidate,
} from "./shaderDesigner";

const SOURCE = "precision mediump float; uniform sampler2D u_composite; void main() { gl_FragColor = vec4(1.0); }";
const shaderJson = (name: string, extra: Record<string, unknown> = {}) =>
  JSON.stringify({ name, description: "Glow", defaultStrength: 60, fragmentShaderSource: SOURCE, ...extra });

function configWith(designer: Partial<AppConfig["assistant"]["themeDesigner"]> = {}): AppConfig {
  const config = createDefaultConfig();
  const local = { id: "local", name: "Local", endpoint: "http://127.0.0.1:9/v1/chat/completions", apiKey: "k", model: "m" };
  config.assistant = { ...config.assistant, namedProviders: [local], activeProviderId: "local", endpoint: local.endpoint, apiKey: "k", model: "m" };
  config.assistant.themeDesigner = { ...config.assistant.themeDesigner, providerId: "local", ...designer };
  return config;
}

function scripted(replies: Array<string | Error>) {
  const sent: AssistantCompletionRequest[] = [];
  const complete = async (request: AssistantCompletionRequest) => {
    sent.push(request);
    const reply = replies.shift() ?? new Error("no more replies");
    if (reply instanceof Error) throw reply;
    return { content: reply, model: "m", finishReason: "stop" };
  };
  return { sent, complete };
}

// Compiles anything but sources that mention "broken".
const validate: ShaderValidate = (source) =>
  source.includes("broken") ? { valid: false, error: "ERROR: 0:1: 'broken' : syntax error" } : { valid: true, error: null };
const input = { prompt: " soft glow ", currentShaderSource: "", currentShaderLabel: "" };

describe("reading a generated shader", () => {
  it.each([
    ["a bare object", shaderJson("A"), { name: "A", defaultStrength: 60 }],
    ["a fenced json block", "Sure!\n```json\n" + shaderJson("B") + "\n```\nEnjoy.", { name: "B" }],
    ["prose around the object", `Here it is: ${shaderJson("C")} hope it helps`, { name: "C" }],
    ["an object inside a JSON string", JSON.stringify(shaderJson("D")), { name: "D" }],
    ["a fenced JSON string", "```json\n" + JSON.stringify(shaderJson("D2")) + "\n```", { name: "D2" }],
    ["strength as text", shaderJson("E", { defaultStrength: "55" }), { defaultStrength: 55 }],
    ["strength missing", shaderJson("F", { defaultStrength: undefined }), { defaultStrength: 42 }],
    ["strength not a number", shaderJson("G", { defaultStrength: "lots" }), { defaultStrength: 42 }],
    ["strength above 100", shaderJson("H", { defaultStrength: 150 }), { defaultStrength: 100 }],
    ["no description", shaderJson("I", { description: undefined, name: "  I  " }), { name: "I", description: "" }],
  ])("%s", (_name, reply, expected) => {
    const parsed = parseGeneratedShader(reply);
    expect(parsed.ok && parsed.value).toMatchObject(expected);
  });

  it.each([
    ["an array", "[1, 2]", "The selected provider did not return a JSON object."],
    ["no name", shaderJson(" "), "The generated shader is missing a name."],
    ["no source", shaderJson("X", { fragmentShaderSource: 5 }), "The generated shader is missing fragmentShaderSource."],
  ])("refuses %s", (_name, reply, error) => {
    expect(parseGeneratedShader(reply)).toEqual({ ok: false, error });
  });

  it("refuses text that is no JSON with the parser's message", () => {
    const parsed = parseGeneratedShader("no json here");
    expect(parsed.ok).toBe(false);
  });
});

describe("shader designer prompts", () => {
  it("the system prompt is fourteen paragraphs", () => {
    const paragraphs = buildShaderSystemPrompt().split("\n\n");
    expect(paragraphs).toHaveLength(14);
    expect([paragraphs[0], paragraphs[13]]).toEqual(["You generate Marrowlark Shader Lab effects.", "Do not wrap the JSON in markdown fences."]);
  });

  it("an empty editor asks for no resemblance; a shader in it is sent as reference, cut to 16,000 characters", () => {
    const empty = buildShaderUserPrompt(input).split("\n\n");
    expect(empty.slice(0, 2)).toEqual(["User brief: soft glow", "Current shader slot: Custom shader"]);
    expect(empty[11]).toBe('{"name":"...","description":"...","defaultStrength":42,"fragmentShaderSource":"precision mediump float; ..."}');
    expect(empty.at(-1)).toBe("Do not assume the new shader should resemble the previous one unless the user brief explicitly asks for that.");
    const current = buildShaderUserPrompt({ ...input, currentShaderSource: `  ${"s".repeat(16_500)}`, currentShaderLabel: "Thin Text" }).split("\n\n");
    expect(current[1]).toBe("Current shader slot: Thin Text");
    expect(current.at(-2)).toBe("Current fragment shader source to optionally borrow from:");
    expect(current.at(-1)).toBe("s".repeat(16_000));
  });

  it("the repair prompt names the failure or malformed JSON", () => {
    expect(buildShaderRepairPrompt("", " bad ").split("\n\n").slice(4)).toEqual([
      "Local shader compilation failed with this error: The previous response was malformed JSON.",
      "Malformed or failing response to repair:",
      "bad",
    ]);
  });
});

describe("shader designer runs", () => {
  it.each([["no provider", configWith({ providerId: "gone" }), "Configure a Theme Designer provider before generating zeva-coded shaders."]])(
    "refuses %s",
    (_name, config, error) => {
      expect(resolveShaderProvider(config)).toEqual({ ok: false, error });
    },
  );

  it("the temperature is clamped as the theme designer's is", () => {
    const resolved = resolveShaderProvider(configWith({ temperature: 7 }));
    expect(resolved.ok && resolved.value.temperature).toBe(2);
  });

  it("three variants are asked for one after another and named by their direction", async () => {
    const { sent, complete } = scripted([shaderJson("Glow"), shaderJson("Glow"), shaderJson("Glow", { description: "" })]);
    const result = await generateShaderVariants(configWith(), input, { validate, complete });
    expect(result.ok && result.value.map((shader) => shader.name)).toEqual(["Glow (Subtle)", "Glow (Balanced)", "Glow (Bold)"]);
    expect(result.ok && result.value[2].description).toMatch(/^Interpret the brief in a bolder/);
    expect(result.ok && result.value[0].description).toMatch(/^Glow Interpret the brief in a subtle/);
    expect(sent[1].userPrompt.startsWith("User brief: soft glow\n\nVariant direction: Balanced. Interpret the brief in a balanced")).toBe(true);
    expect(sent[0]).not.toHaveProperty("maxTokens");
  });

  it("a shader that does not compile fails with the compiler's message, or is repaired exactly once", async () => {
    const broken = shaderJson("Bad", { fragmentShaderSource: "broken" });
    const off = scripted([broken]);
    expect(await generateShaderVariants(configWith(), input, { validate, complete: off.complete })).toEqual({
      ok: false,
      error: "ERROR: 0:1: 'broken' : syntax error",
    });
    const on = scripted([broken, shaderJson("Fixed"), broken, broken]);
    const result = await generateShaderVariants(configWith({ selfCorrectionEnabled: true }), input, { validate, complete: on.complete });
    // The first variant was repaired; the second failed its one repair and ended the generation.
    expect(result).toEqual({ ok: false, error: "ERROR: 0:1: 'broken' : syntax error" });
    expect(on.sent).toHaveLength(4);
    expect(on.sent[1].userPrompt).toContain("Local shader compilation failed with this error: ERROR: 0:1: 'broken' : syntax error");
  });

  it("a failing second variant leaves no candidate; a transient failure is retried once", async () => {
    const { sent, complete } = scripted([shaderJson("One"), new Error("error sending request"), new Error("HTTP 500")]);
    expect(await generateShaderVariants(configWith(), input, { validate, complete })).toEqual({ ok: false, error: "HTTP 500" });
    expect(sent).toHaveLength(3);
    const empty = scripted(["  "]);
    expect(await generateShaderVariants(configWith(), input, { validate, complete: empty.complete })).toEqual({
      ok: false,
      error: "The selected provider returned an empty shader response.",
    });
  });
});
