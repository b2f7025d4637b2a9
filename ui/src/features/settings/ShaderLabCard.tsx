// The Shader Lab card of the Effects tab: preset choice, the live-compiled source editor, strength
// and preview scope, saving to and loading from the profile's shader library, and the place of the
// AI shader designer's controls.
import { Button, Checkbox, Group, Select, Slider, Text, Textarea, TextInput } from "@mantine/core";
import { useCallback, useEffect, useRef, useState } from "react";
import { currentWindowLabel } from "../../host/bridge";
import { SETTINGS_WINDOW_LABEL } from "../../host/windows";
import { errorMessageOf } from "../../lib/errors";
import { trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { ShaderDesignerSection } from "../shaderDesigner/ShaderDesignerSection";
import type { GeneratedShader } from "../shaderDesigner/shaderDesigner";
import { Dimmed, EffectCard } from "../effects/effectControls";
import { SHADER_PRESETS, shaderPresetById, shaderPresetBySource } from "../effects/shaderPresets";
import { loadShaderLibrary, saveShaderToLibrary, type CustomShaderFile } from "../effects/shaderLibrary";
import {
  applyShaderLabSource,
  endShaderLabPreview,
  listenShaderLabPaneStatus,
  SHADER_COMPILE_FAILED,
  useShaderLabStore,
  validateShaderLabSource,
} from "../effects/shaderLabStore";

/** The draft compiles this long after the last keystroke. */
export const DRAFT_COMPILE_DELAY_MS = 160;
const SCOPES = [
  { value: "focused-pane", label: "Focused pane only" },
  { value: "all-visible-panes", label: "All visible panes" },
];
const PRESET_OPTIONS = SHADER_PRESETS.map((entry) => ({ value: entry.id, label: entry.label }));

export function ShaderLabCard() {
  const e = useConfigStore((s) => s.config.effects);
  const updateEffects = useConfigStore((s) => s.updateEffects);
  const paneFailures = useShaderLabStore((s) => s.paneFailures);
  const surface = currentWindowLabel() === SETTINGS_WINDOW_LABEL ? "settings-window" : "settings";
  const stored = e.shaderLabFragmentShader;

  const [draft, setDraft] = useState(stored);
  const [compileError, setCompileError] = useState<string | null>(null);
  const [compiling, setCompiling] = useState(false);
  const [saveName, setSaveName] = useState("");
  const [saveDescription, setSaveDescription] = useState("");
  const [library, setLibrary] = useState<CustomShaderFile[]>([]);
  const [folder, setFolder] = useState<string | null>(null);
  const [libraryStatus, setLibraryStatus] = useState("");
  const [libraryLoading, setLibraryLoading] = useState(false);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);

  // The editor follows the active shader, whoever changed it.
  useEffect(() => {
    setDraft(stored);
    setCompiling(false);
    setCompileError(null);
  }, [stored]);

  useEffect(
    () => () => {
      if (timer.current) clearTimeout(timer.current);
    },
    [],
  );

  useEffect(() => {
    const stop = listenShaderLabPaneStatus();
    // A preview belongs to this window: it ends when the window goes.
    window.addEventListener("pagehide", endShaderLabPreview);
    return () => {
      stop();
      window.removeEventListener("pagehide", endShaderLabPreview);
    };
  }, []);

  const refreshLibrary = useCallback(async () => {
    setLibraryLoading(true);
    try {
      const loaded = await loadShaderLibrary();
      setLibrary(loaded.entries);
      setFolder(loaded.folder);
      setLibraryStatus("");
      return loaded.entries;
    } catch (error) {
      setLibraryStatus(errorMessageOf(error, "Could not load saved custom shaders."));
      return null;
    } finally {
      setLibraryLoading(false);
    }
  }, []);

  useEffect(() => {
    void refreshLibrary();
  }, [refreshLibrary]);

  const editDraft = (text: string) => {
    setDraft(text);
    if (timer.current) clearTimeout(timer.current);
    timer.current = null;
    if (text === stored) {
      setCompiling(false);
      setCompileError(null);
      return;
    }
    setCompiling(true);
    timer.current = setTimeout(() => {
      timer.current = null;
      const result = validateShaderLabSource(text, "shader-lab-draft");
      setCompiling(false);
      if (result.valid) {
        setCompileError(null);
        updateEffects({ shaderLabFragmentShader: text });
      } else setCompileError(result.error || SHADER_COMPILE_FAILED);
    }, DRAFT_COMPILE_DELAY_MS);
  };

  /** Applies a source after it compiled; its name and description fill the save fields. */
  const apply = (source: string, strength: number, meta: { name?: string; description?: string; presetId?: string }) => {
    const result = applyShaderLabSource(source, strength, meta.presetId ? { shaderLabPreset: meta.presetId } : {});
    if (!result.valid) {
      setDraft(source);
      setCompileError(result.error || SHADER_COMPILE_FAILED);
      return false;
    }
    setDraft(source);
    setCompileError(null);
    setCompiling(false);
    if (meta.name !== undefined) setSaveName(meta.name);
    if (meta.description !== undefined) setSaveDescription(meta.description);
    return true;
  };

  const choosePreset = (id: string) => {
    const chosen = shaderPresetById(id);
    if (apply(chosen.fragmentShaderSource, chosen.defaultStrength, { name: chosen.label, description: chosen.description, presetId: chosen.id })) {
      trackEvent("shader_lab_preset_applied", { surface, presetKind: chosen.id });
    }
  };

  const save = async (input: { name: string; description: string; source: string; strength: number }) => {
    const outcome = await saveShaderToLibrary(input, library);
    if (!outcome.ok) {
      setLibraryStatus(outcome.message);
      return;
    }
    await refreshLibrary();
    setSaveName(outcome.file.metadata.name);
    setSaveDescription(outcome.file.metadata.description);
    setLibraryStatus(outcome.message);
  };

  const saveVariant = (variant: GeneratedShader) =>
    save({ name: variant.name, description: variant.description, source: variant.fragmentShaderSource, strength: variant.defaultStrength });
  const loadVariant = (variant: GeneratedShader) =>
    apply(variant.fragmentShaderSource, variant.defaultStrength, { name: variant.name, description: variant.description });

  const activePreset = shaderPresetBySource(stored);
  const selectedPreset = shaderPresetById(e.shaderLabPreset);
  const summary = e.shaderLabEnabled ? `${activePreset?.label ?? "Custom shader"} live preview` : "Disabled";
  const differs = draft !== stored;
  const status = compiling ? "Compiling draft..." : compileError ? "Compile error" : differs ? "Waiting to apply" : "Live preview active";
  const detail =
    compileError ??
    (differs
      ? "Marrowlark keeps the last good shader active until this draft compiles."
      : "The current source is active on the selected terminal preview scope.");
  const failures = Object.values(paneFailures);

  return (
    <EffectCard title="Shader Lab" summary={summary} testId="effect-card-shader-lab">
      <Text size="xs" c="dimmed">
        Experimental in-app fragment shader editor for the terminal postprocess canvas. Simple noise still stacks on top of this pass.
      </Text>
      <Checkbox
        label="Enable Shader Lab"
        checked={e.shaderLabEnabled}
        onChange={(event) => {
          const on = event.currentTarget.checked;
          updateEffects({ shaderLabEnabled: on });
          trackEvent("shader_lab_toggled", { surface, success: on, mode: e.shaderLabPreviewScope });
        }}
        data-testid="shader-lab-enabled"
      />
      <Dimmed off={!e.shaderLabEnabled}>
        <Group align="end">
          <Select
            label="Preset"
            data={PRESET_OPTIONS}
            value={e.shaderLabPreset}
            allowDeselect={false}
            onChange={(id) => id && choosePreset(id)}
            data-testid="shader-lab-preset"
          />
          <Button variant="default" onClick={() => choosePreset(e.shaderLabPreset)}>
            Reset Source To Preset
          </Button>
        </Group>
        <Text size="xs">
          {activePreset?.description ?? "The current source no longer matches a built-in preset. Reset to the selected preset whenever you want to snap back."}
        </Text>
        {stored !== selectedPreset.fragmentShaderSource && (
          <Text size="xs" c="dimmed">
            {`The current source is custom and no longer matches the selected built-in preset. Use the reset button whenever you want to snap back to ${selectedPreset.label}.`}
          </Text>
        )}
        <Select
          label="Preview Scope"
          data={SCOPES}
          value={e.shaderLabPreviewScope}
          allowDeselect={false}
          onChange={(scope) => scope && updateEffects({ shaderLabPreviewScope: scope })}
          data-testid="shader-lab-scope"
        />
        <div className="effect-slider" data-testid="shader-lab-strength">
          <Text size="sm">{`Strength: ${e.shaderLabStrength}`}</Text>
          <Slider
            value={e.shaderLabStrength}
            min={0}
            max={100}
            label={null}
            onChange={(value) => updateEffects({ shaderLabStrength: value })}
            thumbLabel={`Strength: ${e.shaderLabStrength}`}
          />
        </div>
        <Textarea
          label="Fragment Shader"
          value={draft}
          spellCheck={false}
          autosize
          minRows={10}
          maxRows={28}
          className="shader-lab-editor"
          onChange={(event) => editDraft(event.currentTarget.value)}
          data-testid="shader-lab-source"
        />
        <div className="shader-lab-status" role="status" aria-live="polite" data-testid="shader-lab-status">
          <strong>{status}</strong> <span className={compileError ? "shader-lab-error" : undefined}>{detail}</span>
        </div>
        {failures.length > 0 && (
          <Text size="xs" c="red" data-testid="shader-lab-pane-failures">
            {failures[0]}
          </Text>
        )}
        <Text size="xs">Available uniforms: u_composite, u_resolution, u_texel, u_time, u_strength.</Text>
        <Text size="xs" c="dimmed">
          Shader Lab takes over the terminal postprocess canvas on the selected panes. This first pass does not chain multiple terminal-local shaders together
          yet.
        </Text>

        <section className="shader-lab-designer">
          <ShaderDesignerSection
            currentSource={draft}
            currentLabel={activePreset?.label ?? "Custom shader"}
            loadVariant={loadVariant}
            saveVariant={saveVariant}
          >
            <Group align="end">
              <TextInput
                label="Saved shader name"
                placeholder="Warm CRT Bloom"
                value={saveName}
                onChange={(event) => setSaveName(event.currentTarget.value)}
                data-testid="shader-save-name"
              />
              <TextInput
                label="Description"
                placeholder="Warm amber bloom with gentle scanlines"
                value={saveDescription}
                onChange={(event) => setSaveDescription(event.currentTarget.value)}
              />
              <Button
                onClick={() => void save({ name: saveName, description: saveDescription, source: draft, strength: e.shaderLabStrength })}
                data-testid="shader-save"
              >
                Save Current Shader
              </Button>
            </Group>
          </ShaderDesignerSection>
        </section>

        <section className="shader-lab-library">
          <Group justify="space-between">
            <Text fw={600}>Saved Custom Shaders</Text>
            <Button variant="default" size="xs" loading={libraryLoading} onClick={() => void refreshLibrary()}>
              Refresh Library
            </Button>
          </Group>
          <Text size="xs" c="dimmed">
            {`Saved shaders live in individual files under your active profile.${folder ? ` Current folder: ${folder}` : ""}`}
          </Text>
          {libraryStatus !== "" && (
            <Text size="xs" data-testid="shader-library-status">
              {libraryStatus}
            </Text>
          )}
          {library.length === 0 ? (
            <Text size="xs" c="dimmed">
              No saved custom shaders yet. Generate a few variants or save the current editor state to start your library.
            </Text>
          ) : (
            library.map((entry) => (
              <div key={entry.metadata.id} className="shader-library-item" data-testid={`shader-library-${entry.metadata.id}`}>
                <Text size="sm" fw={600}>
                  {entry.metadata.name}
                </Text>
                {entry.metadata.description !== "" && <Text size="xs">{entry.metadata.description}</Text>}
                <Button
                  size="xs"
                  variant="default"
                  onClick={() =>
                    apply(entry.shader.fragmentShaderSource, entry.metadata.defaultStrength, {
                      name: entry.metadata.name,
                      description: entry.metadata.description,
                    })
                  }
                >
                  Load Saved Shader
                </Button>
              </div>
            ))
          )}
        </section>
      </Dimmed>
    </EffectCard>
  );
}
