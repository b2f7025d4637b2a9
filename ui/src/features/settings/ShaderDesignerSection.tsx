// "Zeva Code Shaders" inside the Shader Lab card: three shader variants from one brief. A variant
// is only previewed on the panes (never stored); it becomes the active shader when the user keeps
// it, through the card's own load operation.
import { Button, Group, Stack, Text, Textarea } from "@mantine/core";
import { useEffect, type ReactNode } from "react";
import { create } from "zustand";
import { currentWindowLabel } from "../../host/bridge";
import { SETTINGS_WINDOW_LABEL } from "../../host/windows";
import { errorMessageOf } from "../../lib/errors";
import { trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { generateShaderVariants, type GeneratedShader } from "../assistant/shaderDesigner";
import { endShaderLabPreview, previewShaderLabSource, SHADER_COMPILE_FAILED, useShaderLabStore } from "../effects/shaderLabStore";
import { validateFragmentShader } from "../effects/webglPrograms";

export interface ShaderDesignerState {
  brief: string;
  busy: boolean;
  status: string;
  candidates: GeneratedShader[];
}

const INITIAL_STATE: ShaderDesignerState = { brief: "", busy: false, status: "", candidates: [] };

/** The designer's state for as long as the settings window lives (a tab switch keeps it). */
export const useShaderDesigner = create<ShaderDesignerState>(() => ({ ...INITIAL_STATE }));

export function resetShaderDesigner(): void {
  useShaderDesigner.setState({ ...INITIAL_STATE });
}

export interface ShaderDesignerProps {
  currentSource: string;
  currentLabel: string;
  /** The card's load operation: validates and applies the variant, filling the save fields. */
  loadVariant(variant: GeneratedShader): boolean;
  saveVariant(variant: GeneratedShader): Promise<void>;
  /** The card's save fields and "Save Current Shader", shown below the designer's buttons. */
  children?: ReactNode;
}

export const GENERATION_FAILED = "Could not generate a zeva-coded shader right now.";
const quoted = (name: string) => `"${name}"`;
const setStatus = (status: string) => useShaderDesigner.setState({ status });

// Panels on screen; a generation that ends while none is shown lists its variants without previewing.
let shownPanels = 0;

/** Shows a variant on the panes without storing it. */
export function previewVariant(candidate: GeneratedShader): boolean {
  const result = previewShaderLabSource(candidate.fragmentShaderSource, candidate.defaultStrength);
  if (!result.valid) setStatus(result.error || SHADER_COMPILE_FAILED);
  return result.valid;
}

/** The variant the panes show now, if the preview is one of the listed variants. */
export function previewedVariant(): GeneratedShader | null {
  const preview = useShaderLabStore.getState().preview;
  if (!preview) return null;
  return useShaderDesigner.getState().candidates.find((candidate) => candidate.fragmentShaderSource === preview.source) ?? null;
}

export async function generateVariants(props: Pick<ShaderDesignerProps, "currentSource" | "currentLabel">): Promise<void> {
  const { brief, busy } = useShaderDesigner.getState();
  if (busy) return;
  if (brief.trim() === "") {
    setStatus("Describe the effect you want before generating a shader.");
    return;
  }
  useShaderDesigner.setState({ busy: true, status: "" });
  try {
    const result = await generateShaderVariants(
      useConfigStore.getState().config,
      { prompt: brief, currentShaderSource: props.currentSource, currentShaderLabel: props.currentLabel },
      { validate: validateFragmentShader },
    );
    if (!result.ok) {
      console.error("[marrowlark:shaderDesigner] Generation failed:", result.error);
      setStatus(result.error || GENERATION_FAILED);
      return;
    }
    const candidates = result.value;
    const first = candidates[0];
    useShaderDesigner.setState({ candidates });
    if (first && shownPanels > 0 && !previewVariant(first)) return;
    setStatus(`Generated ${candidates.length} shader variants. ${first?.name ?? ""} is loaded first so you can click through the others and keep the best one.`);
    const surface = currentWindowLabel() === SETTINGS_WINDOW_LABEL ? "settings-window" : "settings";
    trackEvent("shader_designer_generated", { surface, featureKey: "zevaCodeShaders", presetKind: `${props.currentLabel}:batch` });
  } catch (error) {
    console.error("[marrowlark:shaderDesigner] Generation failed:", error);
    setStatus(errorMessageOf(error, GENERATION_FAILED));
  } finally {
    useShaderDesigner.setState({ busy: false });
  }
}

/** Makes the previewed variant the active shader (stored), through the card's load operation. */
export function keepPreviewedVariant(loadVariant: ShaderDesignerProps["loadVariant"]): void {
  const candidate = previewedVariant();
  if (!candidate) return;
  if (loadVariant(candidate)) setStatus(`Kept ${quoted(candidate.name)} as the active shader.`);
  else setStatus(useShaderLabStore.getState().validationError ?? SHADER_COMPILE_FAILED);
}

export function revertPreview(): void {
  const candidate = previewedVariant();
  endShaderLabPreview();
  if (candidate) setStatus(`Reverted the preview of ${quoted(candidate.name)}.`);
}

export function ShaderDesignerSection(props: ShaderDesignerProps) {
  const { brief, busy, status, candidates } = useShaderDesigner();
  const preview = useShaderLabStore((state) => state.preview);
  const previewing = preview === null ? null : (candidates.find((candidate) => candidate.fragmentShaderSource === preview.source) ?? null);

  // A preview nobody kept ends with the panel (the card also ends it when the window goes).
  useEffect(() => {
    shownPanels += 1;
    return () => {
      shownPanels -= 1;
      endShaderLabPreview();
    };
  }, []);

  const load = (candidate: GeneratedShader) => {
    if (previewVariant(candidate)) setStatus(`Previewing ${quoted(candidate.name)}. Keep it to make it the active shader.`);
  };

  return (
    <Stack gap="xs" data-testid="shader-designer">
      <Text fw={600}>Zeva Code Shaders</Text>
      <Text size="xs" c="dimmed">
        Prompt a model to generate a few Shader Lab variants with Marrowlark-specific context about the runtime, uniforms, and terminal postprocess pipeline.
      </Text>
      <Textarea
        label="Shader brief"
        placeholder="slow barrel rotation that eases left and right, subtle phosphor bloom, keep text readable..."
        autosize
        minRows={2}
        value={brief}
        onChange={(event) => useShaderDesigner.setState({ brief: event.currentTarget.value })}
        data-testid="shader-designer-brief"
      />
      <Text size="xs" c="dimmed">
        Uses the Theme Designer provider, model, and optional self-correction pass from Settings. The generator sees the current shader source plus the available uniforms so it can
        return full Marrowlark-compatible fragment shaders instead of raw Shadertoy code.
      </Text>
      <Group gap="xs">
        <Button size="xs" disabled={busy} onClick={() => void generateVariants(props)} data-testid="shader-designer-generate">
          {busy ? "Generating Variants..." : "Generate 3 Variants"}
        </Button>
        {previewing !== null && (
          <>
            <Button size="xs" onClick={() => keepPreviewedVariant(props.loadVariant)} data-testid="shader-designer-keep">
              Keep Current Preview
            </Button>
            <Button size="xs" variant="default" onClick={revertPreview} data-testid="shader-designer-revert">
              Revert Preview
            </Button>
          </>
        )}
      </Group>
      {props.children}
      {status !== "" && (
        <Text size="sm" data-testid="shader-designer-status">
          {status}
        </Text>
      )}
      {candidates.map((candidate, index) => (
        <div key={`${index}-${candidate.name}`} className="settings-theme-card" data-selected={previewing === candidate} data-testid="shader-designer-candidate">
          <Text fw={600} data-testid="shader-designer-candidate-name">
            {candidate.name}
          </Text>
          <Text size="xs" c="dimmed">
            {candidate.description}
          </Text>
          <Group gap="xs">
            <Button size="xs" variant={previewing === candidate ? "filled" : "light"} onClick={() => load(candidate)} data-testid="shader-designer-load">
              Load Variant
            </Button>
            <Button size="xs" variant="default" onClick={() => void props.saveVariant(candidate)} data-testid="shader-designer-save">
              Save Variant
            </Button>
          </Group>
        </div>
      ))}
    </Stack>
  );
}
