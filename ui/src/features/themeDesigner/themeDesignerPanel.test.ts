import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type AppConfig } from "../../config/schema";
import type { ThemeFile } from "../../config/themeFile";
import { createConfigStore } from "../../stores/configStore";
import type { AssistantCompletionRequest } from "../../host/assistantCommands";
import { createThemeDesignerPanel, PREVIEW_MS, REFERENCE_IMAGE_LIMIT } from "./themeDesignerPanel";

const recipe = (name: string, bg: string) => `:root { --theme-name: ${name}; --terminal-bg: ${bg}; --terminal-fg: #f0f0f0; --accent: #44aaff; }`;

function setup(given: Array<string | Error> = []) {
  const replies = [...given];
  const saved: string[] = [];
  const store = createConfigStore({
    windowLabel: () => "settings",
    loadConfigText: async () => "",
    saveConfigText: async (text) => saved.push(text),
    listWindowLabels: async () => [],
    emitToWindow: async () => {},
    listen: () => () => {},
  });
  const config: AppConfig = createDefaultConfig();
  const local = { id: "local", name: "Local", endpoint: "http://127.0.0.1:9/v1/chat/completions", apiKey: "k", model: "m" };
  config.assistant = {
    ...config.assistant,
    namedProviders: [local],
    activeProviderId: "local",
    themeDesigner: { ...config.assistant.themeDesigner, providerId: "local" },
  };
  store.getState().replaceConfig(config, { persist: false, broadcast: false });
  let fields = { themeName: "Mine", themeDescription: "my look" };
  const savedThemes: ThemeFile[] = [];
  const requests: AssistantCompletionRequest[] = [];
  const panel = createThemeDesignerPanel({
    config: () => store.getState().config,
    configStore: store,
    themeFields: () => fields,
    setThemeFields: (next) => {
      fields = { ...fields, ...next };
    },
    saveGenerated: async (candidate) => ({
      ok: true,
      message: `Saved generated theme "${candidate.name}" to your profile theme folder.`,
      theme: { metadata: { id: `${candidate.id}-2` } } as ThemeFile,
    }),
    reloadSavedThemes: async () => {},
    complete: async (request) => {
      requests.push(request);
      const reply = replies.shift() ?? new Error("HTTP 500: none left");
      if (reply instanceof Error) throw reply;
      return { content: reply, model: "m", finishReason: "stop" };
    },
  });
  const storedBackground = () => JSON.parse(saved.at(-1) ?? "null")?.theme.terminal.background;
  return { store, panel, saved, savedThemes, requests, fields: () => fields, storedBackground };
}

async function generated(replies: Array<string | Error>) {
  const context = setup(replies);
  context.panel.setBrief("harbor");
  await context.panel.generate();
  const lanes = context.panel.state.getState().lanes ?? [];
  return { ...context, candidates: lanes.flatMap((lane) => (lane.candidate ? [lane.candidate] : [])) };
}

const FIVE = ["#0a1a2a", "#1a0a2a", "#2a1a0a", "#0a2a1a", "#202020"].map((bg, i) => recipe(`T${i + 1}`, bg));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe("theme designer panel", () => {
  it("reports each lane and the count; two failing lanes show three ready", async () => {
    const { panel } = await generated([FIVE[0], "junk", FIVE[2], new Error("HTTP 401"), FIVE[4]]);
    const s = panel.state.getState();
    expect(s.lanes?.map((lane) => lane.status)).toEqual(["ready", "failed", "ready", "failed", "ready"]);
    expect(s.status).toBe("Generated 3 of 5 candidates. Ready themes can be used immediately.");
  });

  it("a run refused before it starts says why and leaves the board", async () => {
    const context = setup();
    await context.panel.generate();
    expect(context.panel.state.getState()).toMatchObject({ status: "Describe the mood or workspace before generating themes.", lanes: null });
    context.panel.setBrief("x");
    context.store.getState().updateConfig({ assistant: { themeDesigner: { providerId: "gone" }, activeProviderId: "gone" } });
    await context.panel.generate();
    expect(context.panel.state.getState()).toMatchObject({ status: "Choose a valid theme designer provider first.", lanes: null });
  });

  it("a preview is local, counts down and reverts after 15 seconds with the name fields", async () => {
    const { panel, store, saved, candidates, fields } = await generated(FIVE);
    const before = store.getState().config;
    saved.length = 0;
    panel.tryCandidate(candidates[0]);
    expect(store.getState().config.theme.terminal.background).toBe("#0a1a2a");
    expect(panel.state.getState().status).toBe('Previewing "T1" for 15 seconds.');
    vi.advanceTimersByTime(PREVIEW_MS - 4000);
    expect(panel.state.getState().preview?.secondsLeft).toBe(4);
    vi.advanceTimersByTime(4000);
    expect(store.getState().config).toEqual(before);
    expect(panel.state.getState()).toMatchObject({ preview: null, status: 'Reverted temporary preview of "T1" after 15 seconds.' });
    expect(fields()).toEqual({ themeName: "Mine", themeDescription: "my look" });
    await vi.advanceTimersByTimeAsync(1000);
    expect(saved).toEqual([]);
  });

  it("a control changed during a preview is saved without the preview, and the preview ends", async () => {
    const { panel, store, candidates, storedBackground } = await generated(FIVE);
    panel.tryCandidate(candidates[1]);
    store.getState().updateTerminalTheme({ fontSize: 21 });
    await vi.advanceTimersByTimeAsync(1000);
    expect(storedBackground()).toBe("#1e1e1e");
    expect(store.getState().config.theme.terminal).toMatchObject({ background: "#1e1e1e", fontSize: 21 });
    expect(panel.state.getState()).toMatchObject({ preview: null, status: "Reverted the temporary generated theme preview." });
    // No late timer brings the candidate back or reverts anything else.
    vi.advanceTimersByTime(PREVIEW_MS);
    expect(store.getState().config.theme.terminal.fontSize).toBe(21);
  });

  it("keeping a preview applies it for good; trying another first ends the running one", async () => {
    const { panel, store, candidates, storedBackground } = await generated(FIVE);
    panel.tryCandidate(candidates[0]);
    panel.tryCandidate(candidates[2]);
    expect(store.getState().config.theme.terminal.background).toBe("#2a1a0a");
    panel.keepPreview();
    await vi.advanceTimersByTimeAsync(1000);
    expect(panel.state.getState().status).toBe('Kept "T3" as the current theme.');
    expect(storedBackground()).toBe("#2a1a0a");
    expect(store.getState().config.theme.presetState).toMatchObject({ activeCustomThemeId: null, lastAppliedTarget: "custom" });
    vi.advanceTimersByTime(PREVIEW_MS);
    expect(store.getState().config.theme.terminal.background).toBe("#2a1a0a");
  });

  it("apply now stores the look and fills the name fields; save to library selects the saved id", async () => {
    const { panel, store, candidates, storedBackground, fields } = await generated(FIVE);
    panel.applyNow(candidates[3]);
    await vi.advanceTimersByTimeAsync(1000);
    expect(storedBackground()).toBe("#0a2a1a");
    expect(fields()).toEqual({ themeName: "T4", themeDescription: "AI-generated semantic theme recipe." });
    expect(store.getState().config.theme.presetState.lastAppliedSections).toEqual(["app", "terminal", "fonts", "gradient", "effects"]);
    const file = await panel.saveToLibrary(candidates[4]);
    expect(file?.metadata.id).toBe("zeva-lane-5-t5-2");
    expect(store.getState().config.theme.presetState.activeCustomThemeId).toBe("zeva-lane-5-t5-2");
    // Saving does not apply it.
    expect(store.getState().config.theme.terminal.background).toBe("#0a2a1a");
  });

  it.each([
    ["a file that is no image", new File(["x"], "notes.txt", { type: "text/plain" }), "Choose an image file for the reference input."],
    [
      "an image over 6 MB",
      new File([new Uint8Array(REFERENCE_IMAGE_LIMIT + 1)], "big.png", { type: "image/png" }),
      "Reference images should stay under 6 MB for the first pass.",
    ],
  ])("refuses %s as reference", async (_name, file, status) => {
    const { panel } = setup();
    expect(await panel.attachImage(file)).toBe(false);
    expect(panel.state.getState()).toMatchObject({ status, referenceImage: null });
  });

  it("an attached image needs image input on, which attaching switches on", async () => {
    const context = setup([...FIVE]);
    const panel = createThemeDesignerPanel({
      config: () => context.store.getState().config,
      configStore: context.store,
      themeFields: () => ({ themeName: "", themeDescription: "" }),
      setThemeFields: () => {},
      saveGenerated: async () => ({ ok: false, message: "" }),
      reloadSavedThemes: async () => {},
      readImage: async () => "data:image/png;base64,AAAA",
      complete: async (request) => {
        context.requests.push(request);
        return { content: FIVE[0], model: "m", finishReason: "stop" };
      },
    });
    expect(await panel.attachImage(new File(["x"], "mood.png", { type: "image/png" }))).toBe(true);
    expect(panel.state.getState().status).toBe('Loaded reference image "mood.png". It will be sent with the prompt while image input stays enabled.');
    expect(context.store.getState().config.assistant.themeDesigner.supportsVision).toBe(true);
    panel.setBrief("from the image");
    context.store.getState().updateConfig({ assistant: { themeDesigner: { supportsVision: false } } });
    await panel.generate();
    expect(panel.state.getState().status).toBe("Enable image input for the selected model before sending the reference image.");
    context.store.getState().updateConfig({ assistant: { themeDesigner: { supportsVision: true } } });
    await panel.generate();
    expect(context.requests[0]).toMatchObject({ referenceImageDataUrl: "data:image/png;base64,AAAA", referenceImageName: "mood.png" });
  });
});
