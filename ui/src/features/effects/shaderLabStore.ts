// Shader Lab's state between the editor, the designer and the panes, with the operations that
// change the active shader. Every source is compiled before it reaches a pane: a failing one
// leaves the active shader as it was and its message in `validationError`.
//
// Preview: `previewShaderLabSource` shows a source on the main window's panes without storing it
// (the designer's candidates); `keepShaderLabPreview` makes it the stored shader and
// `endShaderLabPreview` returns the panes to the stored one. From the settings window the preview
// travels to the main window as SHADER_LAB_PREVIEW_EVENT; the main window's root listens with
// `listenShaderLabPreview`. Panes whose Shader Lab pass had to stop (WebGL context lost) are
// listed in `paneFailures` with the reason, in the main window and mirrored to the others.
import { create } from "zustand";
import { currentWindowLabel, emitEvent, listen, type Unlisten } from "../../host/bridge";
import { MAIN_WINDOW_LABEL, SETTINGS_WINDOW_LABEL } from "../../host/windows";
import { logWarn } from "../../lib/logger";
import { useConfigStore } from "../../stores/configStore";
import { clampStrength } from "./shaderLibrary";
import { SHADER_LAB_UNIFORMS, validateFragmentShader, type ShaderValidation } from "./webglPrograms";

export const SHADER_LAB_PREVIEW_EVENT = "marrowlark:shader-lab-preview";
export const SHADER_LAB_PANE_STATUS_EVENT = "marrowlark:shader-lab-pane-status";
export const SHADER_COMPILE_FAILED = "Shader compilation failed.";

/** A source drawn on the panes in place of the stored one; `strength` is 0-100 like the setting. */
export interface ShaderLabPreview {
  source: string;
  strength: number;
}

export interface ShaderLabState {
  preview: ShaderLabPreview | null;
  /** The compiler's message for the last source that failed here; null after a success. */
  validationError: string | null;
  /** Tab id → why that pane's Shader Lab pass is off. */
  paneFailures: Record<string, string>;
}

export const useShaderLabStore = create<ShaderLabState>(() => ({ preview: null, validationError: null, paneFailures: {} }));

/** Compiles a source with the Shader Lab uniforms; the outcome becomes `validationError`. */
export function validateShaderLabSource(source: string, label = "shader-lab"): ShaderValidation {
  const result = validateFragmentShader(source, SHADER_LAB_UNIFORMS, label);
  const outcome = result.valid ? result : { valid: false, error: result.error || SHADER_COMPILE_FAILED };
  useShaderLabStore.setState({ validationError: outcome.valid ? null : outcome.error });
  return outcome;
}

/**
 * Applies a preset, variant or saved shader: validated first; when it compiles, Shader Lab is
 * turned on with it and its strength, and any preview ends.
 */
export function applyShaderLabSource(source: string, strength: number, extra: { shaderLabPreset?: string } = {}): ShaderValidation {
  const result = validateShaderLabSource(source);
  if (!result.valid) return result;
  endShaderLabPreview();
  useConfigStore.getState().updateEffects({
    shaderLabEnabled: true,
    shaderLabStrength: clampStrength(strength),
    shaderLabFragmentShader: source,
    ...extra,
  });
  return result;
}

function sendPreview(preview: ShaderLabPreview | null): void {
  useShaderLabStore.setState({ preview });
  if (currentWindowLabel() === MAIN_WINDOW_LABEL) return;
  emitEvent(SHADER_LAB_PREVIEW_EVENT, preview, MAIN_WINDOW_LABEL).catch((error: unknown) => logWarn("shader-lab", "Failed to send the shader preview", error));
}

/** Shows a source on the panes without storing it; a source that fails validation changes nothing. */
export function previewShaderLabSource(source: string, strength: number): ShaderValidation {
  const result = validateShaderLabSource(source, "shader-lab-preview");
  if (result.valid) sendPreview({ source, strength: clampStrength(strength) });
  return result;
}

export function endShaderLabPreview(): void {
  if (useShaderLabStore.getState().preview !== null) sendPreview(null);
}

/** Stores the previewed source as the active shader; false when nothing is previewed. */
export function keepShaderLabPreview(): boolean {
  const preview = useShaderLabStore.getState().preview;
  if (!preview) return false;
  return applyShaderLabSource(preview.source, preview.strength).valid;
}

/** The main window takes previews sent by the other windows. */
export function listenShaderLabPreview(): Unlisten {
  return listen<ShaderLabPreview | null>(SHADER_LAB_PREVIEW_EVENT, (event) => {
    const value = event.payload;
    const preview =
      value && typeof value.source === "string" && value.source !== "" ? { source: value.source, strength: clampStrength(Number(value.strength)) } : null;
    useShaderLabStore.setState({ preview });
  });
}

/** The other windows mirror the panes' failures. */
export function listenShaderLabPaneStatus(): Unlisten {
  return listen<Record<string, string>>(SHADER_LAB_PANE_STATUS_EVENT, (event) => {
    if (event.payload && typeof event.payload === "object") useShaderLabStore.setState({ paneFailures: { ...event.payload } });
  });
}

/** A pane's pass reports that it stopped (reason) or runs again (null). */
export function setShaderLabPaneFailure(tabId: string, reason: string | null): void {
  const current = useShaderLabStore.getState().paneFailures;
  if ((current[tabId] ?? null) === reason) return;
  const next = { ...current };
  if (reason === null) delete next[tabId];
  else next[tabId] = reason;
  useShaderLabStore.setState({ paneFailures: next });
  emitEvent(SHADER_LAB_PANE_STATUS_EVENT, next, SETTINGS_WINDOW_LABEL).catch(() => {});
}
