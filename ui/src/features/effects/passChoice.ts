// Which postprocess pass a terminal pane runs for its settings (Shader Lab before HSync). Light on
// purpose: every pane asks it on each render, and the pass's own code loads only once one runs.
import type { EffectsConfig } from "../../config/schema";
import type { ShaderLabPreview } from "./shaderLabStore";

export type PassKind = "none" | "hsync" | "shader-lab";

export interface PassInput {
  effects: EffectsConfig;
  visible: boolean;
  focused: boolean;
  preview: ShaderLabPreview | null;
}

/** What a pane runs for these settings. */
export function choosePass(input: PassInput): { kind: PassKind; source: string; strength: number; gpu: boolean } {
  const { effects, visible, focused, preview } = input;
  const shaderLabOn = (effects.shaderLabEnabled || preview !== null) && visible && (effects.shaderLabPreviewScope === "all-visible-panes" || focused);
  const source = preview?.source ?? effects.shaderLabFragmentShader;
  const strength = preview?.strength ?? effects.shaderLabStrength;
  if (shaderLabOn) return { kind: "shader-lab", source, strength, gpu: true };
  if (effects.hsyncEnabled && visible) return { kind: "hsync", source, strength, gpu: effects.hsyncUseGpu };
  return { kind: "none", source, strength, gpu: false };
}
