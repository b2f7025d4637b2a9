import { describe, expect, it } from "vitest";
import {
  AGENT_STEPS,
  CONTEXT_LINES,
  connectionTestStatus,
  matchingModels,
  modelChoices,
  usedAgentMaxSteps,
  usedContextLineLimit,
  usedDesignerTemperature,
  usedIdleDetection,
  usedTemperature,
  wholeNumberOr,
} from "./assistantSettings";
import { createDefaultConfig } from "../../config/schema";

describe("what a number field saves", () => {
  it.each([
    ["0", 6],
    ["steps", 6],
    ["", 6],
    ["50", 50],
    [" 3 ", 3],
    ["12.7", 12],
    [-4, -4],
    [0, 6],
    [Number.NaN, 6],
  ] as const)("max steps %j saves %j (the offered range is not enforced)", (entry, saved) => {
    expect(wholeNumberOr(entry, AGENT_STEPS.fallback)).toBe(saved);
  });

  it("context lines fall back to 120", () => {
    expect(wholeNumberOr("lots", CONTEXT_LINES.fallback)).toBe(120);
  });
});

describe("saved numbers where they are used", () => {
  it.each([
    [120, 120, 6, 6, 0.2, 0.2],
    [5, 20, 0, 1, -1, 0],
    [9000, 400, 50, 50, 7, 2],
    [Number.NaN, 120, Number.POSITIVE_INFINITY, 6, Number.NaN, 0.2],
    [null, 120, "9", 6, "1", 0.2],
    [33.6, 34, 2.9, 2, 1.5, 1.5],
  ] as const)("context %j → %j, steps %j → %j, temperature %j → %j", (lines, usedLines, steps, usedSteps, temperature, usedTemp) => {
    const config = { contextLineLimit: lines, agentModeMaxSteps: steps, temperature } as unknown as Parameters<typeof usedContextLineLimit>[0] &
      Parameters<typeof usedAgentMaxSteps>[0] &
      Parameters<typeof usedTemperature>[0];
    expect(usedContextLineLimit(config)).toBe(usedLines);
    expect(usedAgentMaxSteps(config)).toBe(usedSteps);
    expect(usedTemperature(config)).toBe(usedTemp);
  });

  it("stall recovery's seconds and lines stay in their ranges", () => {
    const idle = { ...createDefaultConfig("unix").assistant.idleDetection, idleSeconds: 0, contextLineLimit: Number.NaN, visionIntervalSeconds: 1e9 };
    expect(usedIdleDetection(idle)).toMatchObject({ idleSeconds: 1, contextLineLimit: 80, visionIntervalSeconds: 600 });
  });

  it.each([
    [0.6, 0.6],
    [-3, 0],
    [9, 2],
    ["hot", 0.6],
  ] as const)("the theme designer's temperature %j is used as %j", (temperature, used) => {
    expect(usedDesignerTemperature({ temperature } as unknown as { temperature: number })).toBe(used);
  });
});

describe("model choices", () => {
  it("lead with the current model, which stays a choice the provider did not list, and drop blanks and repeats", () => {
    expect(modelChoices("  my-model ", ["gpt-4.1", "", "my-model", "GPT-5", "gpt-4.1"])).toEqual(["my-model", "gpt-4.1", "GPT-5"]);
    expect(modelChoices(" ", [])).toEqual([]);
  });

  it("match the search text in any case", () => {
    const choices = ["my-model", "openai/gpt-4.1", "OpenAI/GPT-5", "mistral-large"];
    expect(matchingModels(choices, "gpt")).toEqual(["openai/gpt-4.1", "OpenAI/GPT-5"]);
    expect(matchingModels(choices, "  ")).toEqual(choices);
    expect(matchingModels(choices, "nothing")).toEqual([]);
  });
});

describe("connection test status", () => {
  const long = `Ready\n\n  for   terminal help. ${"x".repeat(200)}`;
  it.each([
    [{ content: "Ready.", model: "reply-model" }, "configured", "Live provider response from reply-model: Ready."],
    [{ content: "  ", model: "reply-model" }, "configured", "Live provider response from reply-model"],
    [{ content: "Ready.", model: null }, "configured", "Live provider response from configured: Ready."],
    [{ content: "Ready.", model: null }, " ", "Live provider response received: Ready."],
    [{ content: "", model: "" }, "", "Live provider response received"],
  ])("%j with model %j", (result, configured, status) => {
    expect(connectionTestStatus({ ...result, finishReason: "stop" }, configured, 120)).toBe(status);
  });

  it("collapses white space and keeps 120 characters of the reply", () => {
    const status = connectionTestStatus({ content: long, model: "m", finishReason: null }, "m", 120);
    const preview = status.slice("Live provider response from m: ".length);
    expect(preview.startsWith("Ready for terminal help. x")).toBe(true);
    expect(preview).toHaveLength(120);
  });
});
