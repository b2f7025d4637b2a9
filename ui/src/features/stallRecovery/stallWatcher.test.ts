import { describe, expect, it } from "vitest";
import { createDefaultConfig, type AssistantConfig } from "../../config/schema";
import type { NudgeTarget } from "./stallDecision";
import { MIN_SCREENSHOT_INTERVAL_MS, createStallWatcher, typeCharacters, type StallWatcherDeps } from "./stallWatcher";

const IDLE_MS = 90_000;
const TAB = { id: "t1", title: "agent", shell: "bash", ptyId: 7 };

function assistantConfig(idle: Partial<AssistantConfig["idleDetection"]> = {}): AssistantConfig {
  const base = createDefaultConfig("unix").assistant;
  const provider = { id: "p1", name: "Local", endpoint: "http://127.0.0.1:1/v1/chat/completions", apiKey: "k", model: "m" };
  return {
    ...base,
    namedProviders: [provider],
    activeProviderId: "p1",
    idleDetection: { ...base.idleDetection, enabled: true, providerId: "p1", visionProviderId: "p1", ...idle },
  };
}

function harness(options: { reply?: string; idle?: Partial<AssistantConfig["idleDetection"]>; preview?: boolean } = {}) {
  const world = {
    now: 1_000_000,
    focused: true,
    enabled: true,
    tabs: [TAB],
    text: { lastUpdatedAt: 1_000_000, lastInput: "" } as { lastUpdatedAt: number; lastInput: string } | null,
    output: "Continue? ",
    config: assistantConfig(options.idle),
    requests: [] as { userPrompt: string; referenceImageDataUrl?: string | null }[],
    typed: "",
    // The host's answers before typing and before Enter, in turn; the last one repeats.
    targets: [{ foreground: "other", programFound: false }] as (NudgeTarget | Error)[],
    askedWords: [] as string[],
    offered: [] as string[],
    logs: [] as string[],
    pending: [] as (() => void)[],
    reply: options.reply ?? '{"action":"send-text","text":"done yet?"}',
    previews: 0,
  };
  const deps: StallWatcherDeps = {
    settings: () => world.config,
    active: () => world.focused,
    liveTabIds: () => world.tabs.map((t) => t.id),
    candidateTabs: () => world.tabs,
    tabEnabled: () => world.enabled,
    text: () => world.text,
    recentLines: () => world.output,
    capturePreview: () => (options.preview ? `data:image/png;base64,${++world.previews}` : null),
    compareScreenshots: async (older, newer) => `${older}|${newer}`,
    complete: (request) => {
      world.requests.push(request);
      return new Promise((resolve) => world.pending.push(() => resolve({ content: world.reply, model: "m", finishReason: "stop" })));
    },
    nudgeTarget: async (_tab, word) => {
      world.askedWords.push(word);
      const target = world.targets.length > 1 ? world.targets.shift()! : world.targets[0];
      if (target instanceof Error) throw target;
      return target;
    },
    typeNudge: async (_tab, text, pressEnter) => void (world.typed += pressEnter ? `${text}\r` : text),
    offer: (_tab, text) => void world.offered.push(text),
    logDebug: (message) => void world.logs.push(message),
    logWarn: (message) => void world.logs.push(message),
    now: () => world.now,
  };
  const watcher = createStallWatcher(deps);
  const answer = async () => {
    world.pending.splice(0).forEach((resolve) => resolve());
    await new Promise((resolve) => setTimeout(resolve, 0));
  };
  return { world, watcher, answer };
}

describe("stall watcher", () => {
  it("evaluates an idle tab once, again only after the re-evaluation interval, and types the nudge", async () => {
    const { world, watcher, answer } = harness();
    watcher.tick();
    world.now += IDLE_MS - 1;
    watcher.tick();
    expect(world.requests).toHaveLength(0);
    world.now += 1;
    watcher.tick();
    watcher.tick();
    expect(world.requests).toHaveLength(1);
    expect(world.requests[0].userPrompt).toContain("Tab title: agent");
    await answer();
    expect(world.typed).toBe("done yet?\r");
    expect(world.askedWords).toEqual(["done", "done"]);
    world.now += 59_000;
    watcher.tick();
    expect(world.requests).toHaveLength(1);
    world.now += 31_000;
    watcher.tick();
    expect(world.requests).toHaveLength(2);
  });

  it.each([
    ["the switch is off", (w: ReturnType<typeof harness>["world"]) => void (w.enabled = false)],
    ["the window has no focus", (w: ReturnType<typeof harness>["world"]) => void (w.focused = false)],
    [
      "stall recovery is off",
      (w: ReturnType<typeof harness>["world"]) => void (w.config = { ...w.config, idleDetection: { ...w.config.idleDetection, enabled: false } }),
    ],
    ["the output is blank", (w: ReturnType<typeof harness>["world"]) => void (w.output = "  \n")],
    ["the tab has no text entry", (w: ReturnType<typeof harness>["world"]) => void (w.text = null)],
  ])("does not evaluate when %s", (_name, change) => {
    const { world, watcher } = harness();
    change(world);
    world.now += IDLE_MS;
    watcher.tick();
    expect(world.requests).toHaveLength(0);
  });

  it("discards a decision when output arrived while the model thought", async () => {
    const { world, watcher, answer } = harness();
    world.now += IDLE_MS;
    watcher.tick();
    world.text = { lastUpdatedAt: world.now, lastInput: "" };
    await answer();
    expect(world.typed).toBe("");
    expect(world.logs).toContain("Skipped stale stall-recovery result");
  });

  it("offers a proposed command instead of typing it", async () => {
    const { world, watcher, answer } = harness({ reply: '{"action":"send-text","text":"./x.sh","reason":"run it"}' });
    world.now += IDLE_MS;
    watcher.tick();
    await answer();
    expect(world.typed).toBe("");
    expect(world.offered).toEqual(["./x.sh"]);
  });

  it.each([
    ["the tab's shell reads its input", { foreground: "shell", programFound: false } as NudgeTarget],
    ["the host cannot tell", { foreground: "unknown", programFound: false } as NudgeTarget],
    ["the host's answer fails", new Error("PTY not found")],
    ["the first word is a program", { foreground: "other", programFound: true } as NudgeTarget],
  ])("offers a plain nudge instead of typing it when %s", async (_name, target) => {
    const { world, watcher, answer } = harness({ reply: '{"action":"send-text","text":"still working?"}' });
    world.targets = [target];
    world.now += IDLE_MS;
    watcher.tick();
    await answer();
    expect(world.typed).toBe("");
    expect(world.offered).toEqual(["still working?"]);
  });

  it("does not press Enter when the shell has its input back after the text was typed", async () => {
    const { world, watcher, answer } = harness();
    world.targets = [
      { foreground: "other", programFound: false },
      { foreground: "shell", programFound: false },
    ];
    world.now += IDLE_MS;
    watcher.tick();
    await answer();
    expect(world.typed).toBe("done yet?");
    expect(world.offered).toEqual([]);
  });

  it("drops the watch state of a closed tab, screenshot included", () => {
    const { world, watcher } = harness({ idle: { mode: "vision" }, preview: true });
    world.now += IDLE_MS;
    watcher.tick();
    expect(watcher.stateOf("t1")?.lastVisionScreenshotDataUrl).toBeTruthy();
    world.tabs = [];
    world.focused = false;
    watcher.tick();
    expect(watcher.stateOf("t1")).toBeUndefined();
  });

  it("in vision mode stores a baseline first and compares after the screenshot interval", async () => {
    const { world, watcher, answer } = harness({ idle: { mode: "vision", visionIntervalSeconds: 1 }, preview: true });
    world.now += IDLE_MS;
    watcher.tick();
    world.now += MIN_SCREENSHOT_INTERVAL_MS - 1;
    watcher.tick();
    expect(world.requests).toHaveLength(0);
    world.now += 1;
    watcher.tick();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(world.requests).toHaveLength(1);
    expect(world.requests[0].referenceImageDataUrl).toBe("data:image/png;base64,1|data:image/png;base64,3");
    expect(world.requests[0].userPrompt).toContain("These screenshots are 15 seconds apart.");
    await answer();
    expect(world.typed).toBe("done yet?\r");
  });

  it("in vision mode without a vision slot falls back to the text evaluation", async () => {
    const { world, watcher } = harness({ idle: { mode: "vision", visionProviderId: "missing", visionIntervalSeconds: 1 }, preview: true });
    world.now += IDLE_MS;
    watcher.tick();
    world.now += MIN_SCREENSHOT_INTERVAL_MS;
    watcher.tick();
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(world.logs).toContain("Vision stall recovery failed; falling back to text context");
    expect(world.requests).toHaveLength(1);
    expect(world.requests[0].referenceImageDataUrl).toBeUndefined();
  });
});

it("types a nudge one character at a time with a pause after each", async () => {
  const events: string[] = [];
  await typeCharacters(
    "ok é",
    true,
    async (c) => void events.push(`w${c}`),
    (c) => void events.push(`r${c}`),
    async (ms) => void events.push(`s${ms}`),
  );
  expect(events.join(",")).toBe("wo,ro,s24,wk,rk,s24,w ,r ,s24,wé,ré,s24,w\r,r\r,s24");
});
