// "Zeva Code Shaders" inside the Shader Lab card: three shader variants from one brief. A variant
// is only previewed on the panes (never stored); it becomes the active shader when the user keeps
// it, through the card's own load operation.
import { Button, Group, Stack, Text, Textarea } from "@mantine/core";
import { useEffect, type ReactNode } from "react";
import { useStore } from "zustand";
import { useShaderLabStore } from "../effects/shaderLabStore";
import type { GeneratedShader } from "./shaderDesigner";
import type { LoadVariant, ShaderDesignerRunInput } from "./shaderDesignerPanel";
import { useShaderDesignerPanel } from "./shaderDesignerSession";

export interface ShaderDesignerProps extends ShaderDesignerRunInput {
  loadVariant: LoadVariant;
  saveVariant(variant: GeneratedShader): Promise<void>;
  /** The card's save fields and "Save Current Shader", shown below the designer's buttons. */
  children?: ReactNode;
}

export function ShaderDesignerSection(props: ShaderDesignerProps) {
  const panel = useShaderDesignerPanel();
  const { brief, busy, status, candidates } = useStore(panel.state);
  const preview = useShaderLabStore((state) => state.preview);
  const previewing = preview === null ? null : (candidates.find((candidate) => candidate.fragmentShaderSource === preview.source) ?? null);

  // A preview nobody kept ends with the panel (the card also ends it when the window goes).
  useEffect(() => panel.shown(), [panel]);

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
        onChange={(event) => panel.setBrief(event.currentTarget.value)}
        data-testid="shader-designer-brief"
      />
      <Text size="xs" c="dimmed">
        Uses the Theme Designer provider, model, and optional self-correction pass from Settings. The generator sees the current shader source plus the
        available uniforms so it can return full Marrowlark-compatible fragment shaders instead of raw Shadertoy code.
      </Text>
      <Group gap="xs">
        <Button size="xs" disabled={busy} onClick={() => void panel.generate(props)} data-testid="shader-designer-generate">
          {busy ? "Generating Variants..." : "Generate 3 Variants"}
        </Button>
        {previewing !== null && (
          <>
            <Button size="xs" onClick={() => panel.keepPreviewed(props.loadVariant)} data-testid="shader-designer-keep">
              Keep Current Preview
            </Button>
            <Button size="xs" variant="default" onClick={() => panel.revertPreview()} data-testid="shader-designer-revert">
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
        <div
          key={`${index}-${candidate.name}`}
          className="settings-theme-card"
          data-selected={previewing === candidate}
          data-testid="shader-designer-candidate"
        >
          <Text fw={600} data-testid="shader-designer-candidate-name">
            {candidate.name}
          </Text>
          <Text size="xs" c="dimmed">
            {candidate.description}
          </Text>
          <Group gap="xs">
            <Button size="xs" variant={previewing === candidate ? "filled" : "light"} onClick={() => panel.load(candidate)} data-testid="shader-designer-load">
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
