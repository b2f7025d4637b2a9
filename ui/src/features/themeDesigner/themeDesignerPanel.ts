// The theme designer panel's state in the settings window: the brief and its controls, the runs
// and their five lanes, the 15-second preview and the actions on a candidate. Nothing here is
// stored until the user applies, keeps or saves a candidate.
import { create } from "zustand";
import { revertPreviewed } from "../../config/previewRevert";
import type { AppConfig, ThemeSection } from "../../config/schema";
import type { ThemeFile } from "../../config/themeFile";
import { errorMessageOf } from "../../lib/errors";
import type { ConfigStoreState } from "../../stores/configStore";
import {
  defaultScope,
  generateThemeCandidates,
  LANE_COUNT,
  retryThemeLane,
  SLIDER_DEFAULTS,
  type Complete,
  type LaneStatus,
  type LaneUpdate,
} from "./themeDesigner";
import type { ScopeKey, ThemeDesignerInput } from "./themeRecipe";
import type { ThemeCandidate } from "../themes/presets/contrastRepair";
import type { ActionResult } from "../themes/themeLibrary";

export const PREVIEW_MS = 15_000;
// The countdown line is refreshed this often while a preview runs.
export const PREVIEW_TICK_MS = 250;
// Reference images above this size are refused before they are read.
export const REFERENCE_IMAGE_LIMIT = 6 * 1024 * 1024;
const APPLIED_SECTIONS: ThemeSection[] = ["app", "terminal", "fonts", "gradient", "effects"];

export interface Lane {
  laneIndex: number;
  status: LaneStatus;
  candidate: ThemeCandidate | null;
  error: string | null;
}

export type Sliders = Pick<ThemeDesignerInput, "contrast" | "colorfulness" | "wildness" | "gradientIntensity">;

interface Preview {
  candidate: ThemeCandidate;
  endsAt: number;
  fields: { themeName: string; themeDescription: string };
}

export interface ThemeDesignerState {
  expanded: boolean;
  brief: string;
  sliders: Sliders;
  scope: ThemeDesignerInput["scope"];
  referenceImage: ThemeDesignerInput["referenceImage"];
  status: string;
  /** Null until the first run starts; then always five lanes. */
  lanes: Lane[] | null;
  selectedId: string | null;
  preview: { candidateId: string; name: string; secondsLeft: number } | null;
}

export interface ThemeDesignerDeps {
  config(): AppConfig;
  configStore: { getState(): ConfigStoreState };
  themeFields(): { themeName: string; themeDescription: string };
  setThemeFields(fields: { themeName: string; themeDescription: string }): void;
  saveGenerated(candidate: ThemeCandidate): Promise<ActionResult>;
  reloadSavedThemes(): Promise<void>;
  complete?: Complete;
  now?(): number;
  readImage?(file: File): Promise<string>;
}

const quoted = (name: string) => `"${name}"`;

/** The configuration with a candidate's look: theme and effects replaced, the rest as it is. */
export function withCandidateLook(config: AppConfig, candidate: ThemeCandidate, presetState?: Partial<AppConfig["theme"]["presetState"]>): AppConfig {
  const { mode, app, terminal, typography } = structuredClone(candidate.config.theme);
  return {
    ...config,
    theme: { ...config.theme, mode, app, terminal, typography, presetState: { ...config.theme.presetState, ...presetState } },
    effects: structuredClone(candidate.config.effects),
  };
}

function queuedLanes(): Lane[] {
  return Array.from({ length: LANE_COUNT }, (_, laneIndex) => ({ laneIndex, status: "queued" as const, candidate: null, error: null }));
}

export function createThemeDesignerPanel(deps: ThemeDesignerDeps) {
  const now = deps.now ?? (() => Date.now());
  const state = create<ThemeDesignerState>()(() => ({
    expanded: false,
    brief: "",
    sliders: { ...SLIDER_DEFAULTS },
    scope: defaultScope(),
    referenceImage: null,
    status: "",
    lanes: null,
    selectedId: null,
    preview: null,
  }));
  const set = state.setState;
  let runNumber = 0;
  let lastRun: { config: AppConfig; input: ThemeDesignerInput } | null = null;
  let preview: Preview | null = null;
  let revertTimer: ReturnType<typeof setTimeout> | null = null;
  let tickTimer: ReturnType<typeof setInterval> | null = null;

  const stopTimers = () => {
    if (revertTimer !== null) clearTimeout(revertTimer);
    if (tickTimer !== null) clearInterval(tickTimer);
    revertTimer = null;
    tickTimer = null;
  };
  const secondsLeft = (endsAt: number) => Math.max(0, Math.ceil((endsAt - now()) / 1000));

  /** Ends a running preview and puts the look and the name fields back; false when none ran. */
  const revertPreview = (): Preview | null => {
    const running = preview;
    stopTimers();
    preview = null;
    if (!running) return null;
    deps.configStore.getState().endLocalPreview();
    deps.setThemeFields(running.fields);
    set({ preview: null });
    return running;
  };

  const updateLane = (run: number, update: LaneUpdate) => {
    if (run !== runNumber) return;
    set((s) => ({
      lanes: (s.lanes ?? queuedLanes()).map((lane) => (lane.laneIndex === update.laneIndex ? { ...update } : lane)),
    }));
  };

  const applyForGood = (candidate: ThemeCandidate) => {
    const store = deps.configStore.getState();
    store.replaceConfig(
      withCandidateLook(store.config, candidate, {
        activeBundlePresetId: null,
        activeCustomThemeId: null,
        lastAppliedTarget: "custom",
        lastAppliedSections: APPLIED_SECTIONS,
      }),
    );
  };

  return {
    state,

    toggle(): void {
      set((s) => ({ expanded: !s.expanded }));
    },
    setBrief(brief: string): void {
      set({ brief });
    },
    setSlider(key: keyof Sliders, value: number): void {
      set((s) => ({ sliders: { ...s.sliders, [key]: value } }));
    },
    setScope(key: ScopeKey, on: boolean): void {
      set((s) => ({ scope: { ...s.scope, [key]: on } }));
    },

    /** Reads a chosen reference image; the status says what happened. */
    async attachImage(file: File): Promise<boolean> {
      if (!file.type.startsWith("image/")) {
        set({ status: "Choose an image file for the reference input." });
        return false;
      }
      if (file.size > REFERENCE_IMAGE_LIMIT) {
        set({ status: "Reference images should stay under 6 MB for the first pass." });
        return false;
      }
      try {
        const read = deps.readImage ?? readAsDataUrl;
        const dataUrl = await read(file);
        const mimeType = file.type || "image/png";
        deps.configStore.getState().updateConfig({ assistant: { themeDesigner: { supportsVision: true } } });
        set({
          referenceImage: { name: file.name, mimeType, dataUrl },
          status: `Loaded reference image ${quoted(file.name)}. It will be sent with the prompt while image input stays enabled.`,
        });
        return true;
      } catch (error) {
        set({ status: errorMessageOf(error, file.name ? `Could not read ${file.name}.` : "Could not load the selected reference image.") });
        return false;
      }
    },
    removeImage(): void {
      set({ referenceImage: null, status: "Removed the current reference image." });
    },

    async generate(): Promise<void> {
      const s = state.getState();
      if (s.brief.trim() === "") {
        set({ status: "Describe the mood or workspace before generating themes." });
        return;
      }
      const config = deps.config();
      const vision = config.assistant.themeDesigner.supportsVision;
      if (s.referenceImage && !vision) {
        set({ status: "Enable image input for the selected model before sending the reference image." });
        return;
      }
      const run = ++runNumber;
      const input: ThemeDesignerInput = { prompt: s.brief, ...s.sliders, scope: { ...s.scope }, referenceImage: vision ? s.referenceImage : null };
      const copy = structuredClone(config);
      lastRun = { config: copy, input };
      const before = s.lanes;
      let started = false;
      set({ lanes: queuedLanes(), status: "" });
      const onLane = (update: LaneUpdate) => {
        started = true;
        updateLane(run, update);
      };
      const result = await generateThemeCandidates(copy, input, { onLane, complete: deps.complete });
      if (run !== runNumber) return;
      // A run refused before any lane started (no brief, no provider) leaves the board as it was.
      if (!started) set({ lanes: before });
      if (result.ok) {
        set({ status: `Generated ${result.candidates.length} of ${LANE_COUNT} candidates. Ready themes can be used immediately.` });
      } else {
        console.error("[marrowlark:themeDesigner] Generation failed:", result.error);
        set({ status: result.error || "Could not generate zeva-coded themes." });
      }
    },

    async retryLane(laneIndex: number): Promise<void> {
      if (!lastRun) return;
      const run = runNumber;
      const result = await retryThemeLane(lastRun.config, lastRun.input, laneIndex, (update) => updateLane(run, update), deps.complete);
      if (!result.ok) console.error("[marrowlark:themeDesigner] Lane retry failed:", result.error);
    },

    /** "Try 15s": this window only, back by itself after the preview time. */
    tryCandidate(candidate: ThemeCandidate): void {
      revertPreview();
      const store = deps.configStore.getState();
      const before = store.config;
      const previewed = withCandidateLook(before, candidate);
      const endsAt = now() + PREVIEW_MS;
      preview = { candidate, endsAt, fields: deps.themeFields() };
      // Anything else that saves or sends the configuration takes the preview out first.
      store.beginLocalPreview(
        previewed,
        (config) => revertPreviewed(config, previewed, before),
        () => {
          const ended = preview;
          stopTimers();
          preview = null;
          if (ended) deps.setThemeFields(ended.fields);
          set({ preview: null, status: "Reverted the temporary generated theme preview." });
        },
      );
      set({
        selectedId: candidate.id,
        status: `Previewing ${quoted(candidate.name)} for 15 seconds.`,
        preview: { candidateId: candidate.id, name: candidate.name, secondsLeft: secondsLeft(endsAt) },
      });
      tickTimer = setInterval(() => {
        set((s) => (s.preview ? { preview: { ...s.preview, secondsLeft: secondsLeft(endsAt) } } : {}));
      }, PREVIEW_TICK_MS);
      revertTimer = setTimeout(() => {
        if (revertPreview()) set({ status: `Reverted temporary preview of ${quoted(candidate.name)} after 15 seconds.` });
      }, PREVIEW_MS);
    },

    revertPreviewNow(): void {
      if (revertPreview()) set({ status: "Reverted the temporary generated theme preview." });
    },

    keepPreview(): void {
      const running = revertPreview();
      if (!running) return;
      applyForGood(running.candidate);
      set({ status: `Kept ${quoted(running.candidate.name)} as the current theme.` });
    },

    applyNow(candidate: ThemeCandidate): void {
      revertPreview();
      applyForGood(candidate);
      deps.setThemeFields({ themeName: candidate.name, themeDescription: candidate.description });
      set({ selectedId: candidate.id, status: `Applied generated theme ${quoted(candidate.name)}.` });
    },

    async saveToLibrary(candidate: ThemeCandidate): Promise<ThemeFile | null> {
      revertPreview();
      const result = await deps.saveGenerated(candidate);
      if (!result.ok) {
        set({ status: result.message });
        return null;
      }
      await deps.reloadSavedThemes();
      deps.setThemeFields({ themeName: candidate.name, themeDescription: candidate.description });
      deps.configStore.getState().updatePresetState({
        activeCustomThemeId: result.theme.metadata.id,
        activeBundlePresetId: null,
        lastAppliedTarget: "custom",
        lastAppliedSections: APPLIED_SECTIONS,
      });
      set({ status: result.message });
      return result.theme;
    },

    /** The panel is going away (the window closes): no timer outlives it, no preview stays. */
    dispose(): void {
      revertPreview();
    },
  };
}

export type ThemeDesignerPanel = ReturnType<typeof createThemeDesignerPanel>;

function readAsDataUrl(file: File): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => (typeof reader.result === "string" ? resolve(reader.result) : reject(new Error(`Could not read ${file.name}.`)));
    reader.onerror = () => reject(new Error(file.name ? `Could not read ${file.name}.` : "Could not load the selected reference image."));
    reader.readAsDataURL(file);
  });
}
