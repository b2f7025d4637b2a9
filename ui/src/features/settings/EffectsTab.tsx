// The Effects tab: the HSync Warp, Pure Noise and Analog Static cards, then the Shader Lab card.
// Every control writes through the configuration store's effects update at once.
import { Checkbox, Text } from "@mantine/core";
import { useState } from "react";
import type { EffectsConfig } from "../../config/schema";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../../stores/configStore";
import { ShaderLabCard } from "./ShaderLabCard";
import { Dimmed, EffectCard, EffectSlider } from "../effects/effectControls";
import "../effects/effectsTab.css";

type SetEffects = (partial: Partial<EffectsConfig>) => void;

function HsyncCard({ e, set }: { e: EffectsConfig; set: SetEffects }) {
  const { t } = useTranslation();
  return (
    <EffectCard
      title={t("settings.effects.hsyncTitle")}
      summary={e.hsyncEnabled ? t("settings.effects.hsyncSummary") : t("settings.effects.disabled")}
      testId="effect-card-hsync"
    >
      <Checkbox
        label={t("settings.effects.hsyncEnable")}
        checked={e.hsyncEnabled}
        onChange={(event) => set({ hsyncEnabled: event.currentTarget.checked })}
        data-testid="hsync-enabled"
      />
      <Dimmed off={!e.hsyncEnabled}>
        <EffectSlider
          label={t("settings.effects.hsyncMaxShift", { value: e.hsyncShiftRange })}
          value={e.hsyncShiftRange}
          min={0}
          max={80}
          onChange={(v) => set({ hsyncShiftRange: v })}
          testId="hsync-shift"
        />
        <EffectSlider
          label={t("settings.effects.hsyncWavePeriod", { value: e.hsyncWavePeriod })}
          value={e.hsyncWavePeriod}
          min={12}
          max={240}
          onChange={(v) => set({ hsyncWavePeriod: v })}
          testId="hsync-period"
        />
        <EffectSlider
          label={t("settings.effects.hsyncScrollSpeed", { value: e.hsyncSpeed.toFixed(1) })}
          value={e.hsyncSpeed}
          min={0}
          max={100}
          step={0.1}
          onChange={(v) => set({ hsyncSpeed: v })}
          testId="hsync-speed"
        />
        <Checkbox label={t("settings.effects.hsyncUseGpu")} checked={e.hsyncUseGpu} onChange={(event) => set({ hsyncUseGpu: event.currentTarget.checked })} />
        <Checkbox
          label={t("settings.effects.hsyncDebugPanel")}
          checked={e.hsyncDebugPanel}
          onChange={(event) => set({ hsyncDebugPanel: event.currentTarget.checked })}
        />
        <Text size="xs" c="dimmed">
          {t("settings.effects.hsyncNote")}
        </Text>
      </Dimmed>
    </EffectCard>
  );
}

function PureNoiseCard({ e, set }: { e: EffectsConfig; set: SetEffects }) {
  const { t } = useTranslation();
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
      title={t("settings.effects.noiseTitle")}
      summary={e.simpleNoiseEnabled ? t("settings.effects.noiseSummary") : t("settings.effects.disabled")}
      testId="effect-card-noise"
    >
      <Checkbox
        label={t("settings.effects.noiseEnable")}
        checked={e.simpleNoiseEnabled}
        onChange={(event) => set({ simpleNoiseEnabled: event.currentTarget.checked })}
        data-testid="noise-enabled"
      />
      <Dimmed off={!e.simpleNoiseEnabled}>
        <EffectSlider
          label={t("settings.effects.noiseAmount", { value: e.simpleNoiseAmount })}
          value={e.simpleNoiseAmount}
          min={0}
          max={100}
          onChange={(v) => set({ simpleNoiseAmount: v })}
          testId="noise-amount"
        />
        <EffectSlider
          label={t("settings.effects.noiseMinBrightness", { value: e.simpleNoiseMinBrightness })}
          value={e.simpleNoiseMinBrightness}
          min={0}
          max={100}
          onChange={(v) => set({ simpleNoiseMinBrightness: v })}
        />
        <EffectSlider
          label={t("settings.effects.noiseMaxBrightness", { value: e.simpleNoiseMaxBrightness })}
          value={e.simpleNoiseMaxBrightness}
          min={0}
          max={100}
          onChange={(v) => set({ simpleNoiseMaxBrightness: v })}
        />
        <EffectSlider
          label={t("settings.effects.noiseResolution", { value: shownResolution })}
          value={shownResolution}
          min={20}
          max={100}
          onChange={setResolution}
          onChangeEnd={commitResolution}
          onBlur={() => resolution !== null && commitResolution(resolution)}
          testId="noise-resolution"
        />
        <EffectSlider
          label={t("settings.effects.noiseFrameRate", {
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
        <EffectSlider
          label={`Idle Target Amount: ${e.simpleNoiseIdleAmount}`}
          value={e.simpleNoiseIdleAmount}
          min={0}
          max={100}
          onChange={(v) => idle({ simpleNoiseIdleAmount: v })}
        />
        <EffectSlider
          label={`Idle Delay: ${e.simpleNoiseIdleDelaySeconds}s`}
          value={e.simpleNoiseIdleDelaySeconds}
          min={1}
          max={300}
          onChange={(v) => idle({ simpleNoiseIdleDelaySeconds: v })}
        />
        <EffectSlider
          label={`Ramp Duration: ${e.simpleNoiseIdleRampSeconds}s`}
          value={e.simpleNoiseIdleRampSeconds}
          min={1}
          max={120}
          onChange={(v) => idle({ simpleNoiseIdleRampSeconds: v })}
        />
        <Text size="xs" c="dimmed">
          {
            "Fresh plain noise with adjustable brightness floor/ceiling and pixel resolution. An FPS value of 0 now uses a capped adaptive mode instead of running flat-out. When idle ramp is enabled, the normal Amount stays active during terminal use, then eases toward the Idle Target Amount after the chosen quiet period. Adjusting the idle target, delay, or ramp duration automatically turns the idle ramp on."
          }
        </Text>
      </Dimmed>
    </EffectCard>
  );
}

function AnalogStaticCard({ e, set }: { e: EffectsConfig; set: SetEffects }) {
  const { t } = useTranslation();
  return (
    <EffectCard
      title={t("settings.effects.staticTitle")}
      summary={e.staticEnabled ? t("settings.effects.staticSummary") : t("settings.effects.disabled")}
      testId="effect-card-static"
    >
      <Checkbox
        label={t("settings.effects.staticEnable")}
        checked={e.staticEnabled}
        onChange={(event) => set({ staticEnabled: event.currentTarget.checked })}
        data-testid="static-enabled"
      />
      <Dimmed off={!e.staticEnabled}>
        <EffectSlider
          label={t("settings.effects.staticIntensity", { value: e.staticIntensity })}
          value={e.staticIntensity}
          min={0}
          max={100}
          onChange={(v) => set({ staticIntensity: v })}
          testId="static-intensity"
        />
        <EffectSlider
          label={t("settings.effects.staticLineDensity", { value: e.staticDensity })}
          value={e.staticDensity}
          min={0}
          max={100}
          onChange={(v) => set({ staticDensity: v })}
        />
        <EffectSlider
          label={t("settings.effects.staticPatternDrift", { value: e.staticAmplitude })}
          value={e.staticAmplitude}
          min={0}
          max={100}
          onChange={(v) => set({ staticAmplitude: v })}
        />
        <EffectSlider
          label={t("settings.effects.staticOverlayOpacity", { value: e.staticOpacity })}
          value={e.staticOpacity}
          min={0}
          max={100}
          onChange={(v) => set({ staticOpacity: v })}
        />
        <EffectSlider
          label={t("settings.effects.staticBrightness", { value: e.staticBrightness })}
          value={e.staticBrightness}
          min={0}
          max={100}
          onChange={(v) => set({ staticBrightness: v })}
        />
        <Text size="xs" c="dimmed">
          {t("settings.effects.staticNote")}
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
