// The shader designer panel's state: the brief, the run and the listed variants, with the
// operations on them. A variant is only previewed on the panes (never stored) until the user keeps
// it through the card's own load operation.
import { create } from "zustand";
import { currentWindowLabel } from "../../host/bridge";
import { SETTINGS_WINDOW_LABEL } from "../../host/windows";
import { errorMessageOf } from "../../lib/errors";
import { trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { endShaderLabPreview, previewShaderLabSource, SHADER_COMPILE_FAILED, useShaderLabStore } from "../effects/shaderLabStore";
import { validateFragmentShader } from "../effects/webglPrograms";
import { generateShaderVariants, type GeneratedShader } from "./shaderDesigner";

export interface ShaderDesignerState {
  brief: string;
  busy: boolean;
  status: string;
  candidates: GeneratedShader[];
}

/** What a run asks with: the editor's shader and the name of its slot. */
export interface ShaderDesignerRunInput {
  currentSource: string;
  currentLabel: string;
}

/** The card's load operation: validates and applies the variant, filling the save fields. */
export type LoadVariant = (variant: GeneratedShader) => boolean;

export const GENERATION_FAILED = "Could not generate a zeva-coded shader right now.";
const quoted = (name: string) => `"${name}"`;

export function createShaderDesignerPanel() {
  const state = create<ShaderDesignerState>()(() => ({ brief: "", busy: false, status: "", candidates: [] }));
  const setStatus = (status: string) => state.setState({ status });
  // Views on screen; a generation that ends while none is shown lists its variants without previewing.
  let shownViews = 0;

  /** Shows a variant on the panes without storing it. */
  const previewVariant = (candidate: GeneratedShader): boolean => {
    const result = previewShaderLabSource(candidate.fragmentShaderSource, candidate.defaultStrength);
    if (!result.valid) setStatus(result.error || SHADER_COMPILE_FAILED);
    return result.valid;
  };

  /** The variant the panes show now, if the preview is one of the listed variants. */
  const previewedVariant = (): GeneratedShader | null => {
    const preview = useShaderLabStore.getState().preview;
    if (!preview) return null;
    return state.getState().candidates.find((candidate) => candidate.fragmentShaderSource === preview.source) ?? null;
  };

  return {
    state,
    previewedVariant,

    setBrief(brief: string): void {
      state.setState({ brief });
    },

    /** A view shows the panel; the answer is called when it goes, and ends a preview nobody kept. */
    shown(): () => void {
      shownViews += 1;
      return () => {
        shownViews -= 1;
        endShaderLabPreview();
      };
    },

    async generate(input: ShaderDesignerRunInput): Promise<void> {
      const { brief, busy } = state.getState();
      if (busy) return;
      if (brief.trim() === "") {
        setStatus("Describe the effect you want before generating a shader.");
        return;
      }
      state.setState({ busy: true, status: "" });
      try {
        const result = await generateShaderVariants(
          useConfigStore.getState().config,
          { prompt: brief, currentShaderSource: input.currentSource, currentShaderLabel: input.currentLabel },
          { validate: validateFragmentShader },
        );
        if (!result.ok) {
          console.error("[marrowlark:shaderDesigner] Generation failed:", result.error);
          setStatus(result.error || GENERATION_FAILED);
          return;
        }
        const candidates = result.value;
        const first = candidates[0];
        state.setState({ candidates });
        if (first && shownViews > 0 && !previewVariant(first)) return;
        setStatus(
          `Generated ${candidates.length} shader variants. ${first?.name ?? ""} is loaded first so you can click through the others and keep the best one.`,
        );
        const surface = currentWindowLabel() === SETTINGS_WINDOW_LABEL ? "settings-window" : "settings";
        trackEvent("shader_designer_generated", { surface, featureKey: "zevaCodeShaders", presetKind: `${input.currentLabel}:batch` });
      } catch (error) {
        console.error("[marrowlark:shaderDesigner] Generation failed:", error);
        setStatus(errorMessageOf(error, GENERATION_FAILED));
      } finally {
        state.setState({ busy: false });
      }
    },

    /** "Load Variant": previews one of the listed variants. */
    load(candidate: GeneratedShader): void {
      if (previewVariant(candidate)) setStatus(`Previewing ${quoted(candidate.name)}. Keep it to make it the active shader.`);
    },

    /** Makes the previewed variant the active shader (stored), through the card's load operation. */
    keepPreviewed(loadVariant: LoadVariant): void {
      const candidate = previewedVariant();
      if (!candidate) return;
      if (loadVariant(candidate)) setStatus(`Kept ${quoted(candidate.name)} as the active shader.`);
      else setStatus(useShaderLabStore.getState().validationError ?? SHADER_COMPILE_FAILED);
    },

    revertPreview(): void {
      const candidate = previewedVariant();
      endShaderLabPreview();
      if (candidate) setStatus(`Reverted the preview of ${quoted(candidate.name)}.`);
    },
  };
}

export type ShaderDesignerPanel = ReturnType<typeof createShaderDesignerPanel>;
