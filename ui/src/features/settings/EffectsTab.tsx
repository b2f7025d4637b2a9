// The Effects tab: the HSync Warp, Pure Noise and Analog Static cards, then the Shader Lab card.
// Every control writes through the configuration store's effects update at once.
import { Checkbox, Text } from "@mantine/core";
import { useState } from "react";
import type { EffectsConfig } from "../../config/schema";
import { useLabel } from "../../lib/useLabel";
import { useConfigStore } from "../../stores/configStore";
import { ShaderLabCard } from "../effects/ShaderLabCard";
import { Dimmed, EffectCard, EffectSlider } from "../effects/effectControls";
import "../effects/effectsTab.css";

type SetEffects = (partial: Partial<EffectsConfig>) => void;

function HsyncCard({ e, set }: { e: EffectsConfig; set: SetEffects }) {
  const label = useLabel();
  return (
    <EffectCard
      title={label("settings.effects.hsyncTitle", "Terminal HSync Warp")}
      summary={e.hsyncEnabled ? label("settings.effects.hsyncSummary", "Per-terminal line warp") : label("settings.effects.disabled", "Disabled")}
      testId="effect-card-hsync"
    >
      <Checkbox
        label={label("settings.effects.hsyncEnable", "Enable Terminal HSync Warp")}
        checked={e.hsyncEnabled}
        onChange={(event) => set({ hsyncEnabled: event.currentTarget.checked })}
        data-testid="hsync-enabled"
      />
      <Dimmed off={!e.hsyncEnabled}>
        <EffectSlider label={label("settings.effects.hsyncMaxShift", "Max Shift: {{value}}px", { value: e.hsyncShiftRange })} value={e.hsyncShiftRange} min={0} max={80} onChange={(v) => set({ hsyncShiftRange: v })} testId="hsync-shift" />
        <EffectSlider label={label("settings.effects.hsyncWavePeriod", "Wave Period: {{value}}px", { value: e.hsyncWavePeriod })} value={e.hsyncWavePeriod} min={12} max={240} onChange={(v) => set({ hsyncWavePeriod: v })} testId="hsync-period" />
        <EffectSlider
          label={label("settings.effects.hsyncScrollSpeed", "Scroll Speed: {{value}}", { value: e.hsyncSpeed.toFixed(1) })}
          value={e.hsyncSpeed}
          min={0}
          max={100}
          step={0.1}
          onChange={(v) => set({ hsyncSpeed: v })}
          testId="hsync-speed"
        />
        <Checkbox label={label("settings.effects.hsyncUseGpu", "Use GPU renderer (can dim output on some systems)")} checked={e.hsyncUseGpu} onChange={(event) => set({ hsyncUseGpu: event.currentTarget.checked })} />
        <Checkbox
          label={label("settings.effects.hsyncDebugPanel", "Show postprocess debug panel (timing & stage inspector)")}
          checked={e.hsyncDebugPanel}
          onChange={(event) => set({ hsyncDebugPanel: event.currentTarget.checked })}
        />
        <Text size="xs" c="dimmed">
          {label("settings.effects.hsyncNote", "This is a true terminal postprocess pass, so it warps the rendered text and scrollback rather than just drawing over the background.")}
        </Text>
      </Dimmed>
    </EffectCard>
  );
}

function PureNoiseCard({ e, set }: { e: EffectsConfig; set: SetEffects }) {
  const label = useLabel();
  // The resolution resizes the grid: it is stored when the slider is let go, not on every step.
  const [resolution, setResolution] = useState<number | null>(null);
  const shownResolution = resolution ?? e.simpleNoiseResolution;
  const commitResolution = (value: number) => {
    setResolution(null);
    if (value !== e.simpleNoiseResolution) set({ simpleNoiseResolution: value });
  };
  const idle = (partial: Partial<EffectsConfig>) => set({ ...partial, simpleNoiseIdleEnabled: true });
  return (
    <EffectCard
      title={label("settings.effects.noiseTitle", "Pure Noise")}
      summary={e.simpleNoiseEnabled ? label("settings.effects.noiseSummary", "Plain pixel noise") : label("settings.effects.disabled", "Disabled")}
      testId="effect-card-noise"
    >
      <Checkbox label={label("settings.effects.noiseEnable", "Enable Simple Noise")} checked={e.simpleNoiseEnabled} onChange={(event) => set({ simpleNoiseEnabled: event.currentTarget.checked })} data-testid="noise-enabled" />
      <Dimmed off={!e.simpleNoiseEnabled}>
        <EffectSlider label={label("settings.effects.noiseAmount", "Amount: {{value}}", { value: e.simpleNoiseAmount })} value={e.simpleNoiseAmount} min={0} max={100} onChange={(v) => set({ simpleNoiseAmount: v })} testId="noise-amount" />
        <EffectSlider label={label("settings.effects.noiseMinBrightness", "Min Brightness: {{value}}", { value: e.simpleNoiseMinBrightness })} value={e.simpleNoiseMinBrightness} min={0} max={100} onChange={(v) => set({ simpleNoiseMinBrightness: v })} />
        <EffectSlider label={label("settings.effects.noiseMaxBrightness", "Max Brightness: {{value}}", { value: e.simpleNoiseMaxBrightness })} value={e.simpleNoiseMaxBrightness} min={0} max={100} onChange={(v) => set({ simpleNoiseMaxBrightness: v })} />
        <EffectSlider
          label={label("settings.effects.noiseResolution", "Resolution: {{value}}%", { value: shownResolution })}
          value={shownResolution}
          min={20}
          max={100}
          onChange={setResolution}
          onChangeEnd={commitResolution}
          onBlur={() => resolution !== null && commitResolution(resolution)}
          testId="noise-resolution"
        />
        <EffectSlider
          label={label("settings.effects.noiseFrameRate", "Frame Rate: {{value}}", {
            value: e.simpleNoiseFps === 0 ? "Adaptive" : `${e.simpleNoiseFps} FPS`,
          })}
          value={e.simpleNoiseFps}
          min={0}
          max={120}
          onChange={(v) => set({ simpleNoiseFps: v })}
        />
        <Checkbox
          label="Ramp this effect in only after terminal idle time"
          checked={e.simpleNoiseIdleEnabled}
          onChange={(event) => set({ simpleNoiseIdleEnabled: event.currentTarget.checked })}
        />
        <EffectSlider label={`Idle Target Amount: ${e.simpleNoiseIdleAmount}`} value={e.simpleNoiseIdleAmount} min={0} max={100} onChange={(v) => idle({ simpleNoiseIdleAmount: v })} />
        <EffectSlider label={`Idle Delay: ${e.simpleNoiseIdleDelaySeconds}s`} value={e.simpleNoiseIdleDelaySeconds} min={1} max={300} onChange={(v) => idle({ simpleNoiseIdleDelaySeconds: v })} />
        <EffectSlider label={`Ramp Duration: ${e.simpleNoiseIdleRampSeconds}s`} value={e.simpleNoiseIdleRampSeconds} min={1} max={120} onChange={(v) => idle({ simpleNoiseIdleRampSeconds: v })} />
        <Text size="xs" c="dimmed">
          {(
            "Fresh plain noise with adjustable brightness floor/ceiling and pixel resolution. An FPS value of 0 now uses a capped adaptive mode instead of running flat-out. When idle ramp is enabled, the normal Amount stays active during terminal use, then eases toward the Idle Target Amount after the chosen quiet period. Adjusting the idle target, delay, or ramp duration automatically turns the idle ramp on."
          )}
        </Text>
      </Dimmed>
    </EffectCard>
  );
}

function AnalogStaticCard({ e, set }: { e: EffectsConfig; set: SetEffects }) {
  const label = useLabel();
  return (
    <EffectCard
      title={label("settings.effects.staticTitle", "Analog Static")}
      summary={e.staticEnabled ? label("settings.effects.staticSummary", "Moving horizontal static") : label("settings.effects.disabled", "Disabled")}
      testId="effect-card-static"
    >
      <Checkbox label={label("settings.effects.staticEnable", "Enable Analog Static")} checked={e.staticEnabled} onChange={(event) => set({ staticEnabled: event.currentTarget.checked })} data-testid="static-enabled" />
      <Dimmed off={!e.staticEnabled}>
        <EffectSlider label={label("settings.effects.staticIntensity", "Static Intensity: {{value}}", { value: e.staticIntensity })} value={e.staticIntensity} min={0} max={100} onChange={(v) => set({ staticIntensity: v })} testId="static-intensity" />
        <EffectSlider label={label("settings.effects.staticLineDensity", "Line Density: {{value}}", { value: e.staticDensity })} value={e.staticDensity} min={0} max={100} onChange={(v) => set({ staticDensity: v })} />
        <EffectSlider label={label("settings.effects.staticPatternDrift", "Pattern Drift: {{value}}", { value: e.staticAmplitude })} value={e.staticAmplitude} min={0} max={100} onChange={(v) => set({ staticAmplitude: v })} />
        <EffectSlider label={label("settings.effects.staticOverlayOpacity", "Overlay Opacity: {{value}}%", { value: e.staticOpacity })} value={e.staticOpacity} min={0} max={100} onChange={(v) => set({ staticOpacity: v })} />
        <EffectSlider label={label("settings.effects.staticBrightness", "Static Brightness: {{value}}", { value: e.staticBrightness })} value={e.staticBrightness} min={0} max={100} onChange={(v) => set({ staticBrightness: v })} />
        <Text size="xs" c="dimmed">
          {label("settings.effects.staticNote", "A workspace overlay that adds moving, weak-signal horizontal texture inside the noise. It never shifts or warps terminal text; use it by itself or layer it over Pure Noise.")}
        </Text>
      </Dimmed>
    </EffectCard>
  );
}

export function EffectsTab() {
  const e = useConfigStore((s) => s.config.effects);
  const updateEffects = useConfigStore((s) => s.updateEffects);
  const set: SetEffects = (partial) => updateEffects(partial);
  return (
    <div className="effects-tab">
      <HsyncCard e={e} set={set} />
      <PureNoiseCard e={e} set={set} />
      <AnalogStaticCard e={e} set={set} />
      <ShaderLabCard />
    </div>
  );
}
