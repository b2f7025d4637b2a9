// The boot splash: the logo drawn by a WebGL shader over the whole window for a few seconds, a
// panel of animation tweaks, and a request for feedback with "Don't show this again".
import { Button, Checkbox, Group, NumberInput, Slider, Stack, Text, TextInput } from "@mantine/core";
import { useCallback, useEffect, useRef, useState, type RefObject } from "react";
import { AnimationHold } from "../../host/animation";
import { useConfigStore } from "../../stores/configStore";
import logoUrl from "./marrowlark.png";
import { createSplashRenderer, type SplashRenderer } from "./splashRenderer";
import {
  BUILT_IN_SPLASH_PRESETS,
  defaultSplashAnimation,
  logoDrawSize,
  sampleTimeline,
  SPLASH_FADE_IN_MS,
  SPLASH_FADE_OUT_MS,
  SPLASH_TIMELINE,
  normalizeTimeline,
  splashAmplitude,
  type SplashAnimation,
  type SplashPreset,
} from "./splashTimeline";
import "./onboarding.css";

const TIMELINE = normalizeTimeline(SPLASH_TIMELINE);
export const SPLASH_DURATION_MS = TIMELINE.duration * 1000;
const MS_PER_S = 1000;

type SliderSpec = { key: keyof SplashAnimation; label: string; min: number; max: number; step: number };
const WAVE_SLIDERS: SliderSpec[] = [
  { key: "initialDelayMs", label: "Initial Delay", min: 0, max: 3000, step: 100 },
  { key: "oscillationPeriodMs", label: "Osc. Period", min: 500, max: 8000, step: 100 },
  { key: "shiftRange", label: "Shift Range", min: 0, max: 80, step: 1 },
  { key: "wavePeriod", label: "Wave Period", min: 20, max: 200, step: 1 },
  { key: "waveSpeed", label: "Wave Speed", min: 0, max: 30, step: 1 },
];
const EFFECT_SLIDERS: SliderSpec[] = [
  { key: "hueRotation", label: "Hue Rotation", min: 0, max: 1, step: 0.01 },
  { key: "secondaryAmplitude", label: "Secondary Drift", min: 0, max: 1, step: 0.01 },
  { key: "glitchStrength", label: "Glitch", min: 0, max: 1, step: 0.01 },
  { key: "scanlineDensity", label: "Scanlines", min: 0, max: 1, step: 0.01 },
  { key: "chromaticAberration", label: "Chroma Split", min: 0, max: 1, step: 0.01 },
];

type Phase = "before" | "shown" | "leaving";

function TweakSlider({ spec, value, onChange }: { spec: SliderSpec; value: number; onChange(value: number): void }) {
  const decimals = Number.isInteger(spec.step) ? 0 : 2;
  return (
    <div className="boot-splash-tweak">
      <Text size="xs">{spec.label}</Text>
      <Group gap="xs" wrap="nowrap">
        <Slider style={{ flex: 1 }} min={spec.min} max={spec.max} step={spec.step} value={value} onChange={onChange} label={null} thumbLabel={spec.label} />
        <NumberInput
          size="xs"
          w={76}
          min={spec.min}
          max={spec.max}
          step={spec.step}
          decimalScale={decimals}
          value={value}
          onChange={(next) => typeof next === "number" && Number.isFinite(next) && onChange(next)}
          aria-label={`${spec.label} value`}
        />
      </Group>
    </div>
  );
}

function TweaksPanel({ animation, onChange }: { animation: SplashAnimation; onChange(values: SplashAnimation, preset: string | null): void }) {
  const [saved, setSaved] = useState<SplashPreset[]>([]);
  const [selected, setSelected] = useState<string | null>("Default");
  const [name, setName] = useState("");
  const change = (values: SplashAnimation, preset: string | null) => {
    setSelected(preset);
    onChange(values, preset);
  };
  const save = () => {
    const trimmed = name.trim();
    if (trimmed === "") return;
    setSaved((list) => [...list, { name: trimmed, values: { ...animation } }]);
    setName("");
    setSelected(trimmed);
  };
  const slider = (spec: SliderSpec) => (
    <TweakSlider key={spec.key} spec={spec} value={animation[spec.key]} onChange={(value) => change({ ...animation, [spec.key]: value }, null)} />
  );
  return (
    <Stack gap={6}>
      <Text fw={600} size="sm">
        Animation Tweaks
      </Text>
      <Group gap={4}>
        {[...BUILT_IN_SPLASH_PRESETS, ...saved].map((preset, index) => (
          <Button
            key={`${preset.name}-${index}`}
            size="compact-xs"
            variant={selected === preset.name ? "filled" : "default"}
            onClick={() => change({ ...preset.values }, preset.name)}
          >
            {preset.name}
          </Button>
        ))}
      </Group>
      {WAVE_SLIDERS.map(slider)}
      <Text size="xs" fw={600}>
        New effects
      </Text>
      {EFFECT_SLIDERS.map(slider)}
      <Group gap={4} wrap="nowrap">
        <TextInput size="xs" placeholder="Preset name" value={name} onChange={(e) => setName(e.currentTarget.value)} aria-label="Preset name" />
        <Button size="compact-xs" onClick={save}>
          Save
        </Button>
      </Group>
      <Button size="compact-xs" variant="subtle" onClick={() => change(defaultSplashAnimation(), "Default")}>
        Reset Defaults
      </Button>
    </Stack>
  );
}

/** Starts drawing once the logo has loaded; `onFallback` when anything on the way fails. */
function useSplashDrawing(
  canvasRef: RefObject<HTMLCanvasElement | null>,
  animationRef: RefObject<SplashAnimation>,
  finishedRef: RefObject<boolean>,
  onFallback: () => void,
) {
  useEffect(() => {
    const canvas = canvasRef.current;
    let renderer: SplashRenderer | null = null;
    let frame: number | null = null;
    let start: number | null = null;
    let gone = false;
    // The splash is a WebGL animation: the window is composited while it runs.
    const hold = new AnimationHold();
    const image = new Image();
    const tick = (timestamp: number) => {
      frame = null;
      if (gone || !renderer) return hold.set(false);
      start ??= timestamp;
      const elapsed = timestamp - start;
      const time = Math.min(elapsed, SPLASH_DURATION_MS);
      const pixelRatio = window.devicePixelRatio || 1;
      const pose = sampleTimeline(TIMELINE, time / MS_PER_S);
      const animation = animationRef.current;
      renderer.draw({ time, amplitude: splashAmplitude(animation, elapsed, pixelRatio, pose.wobble), pose, animation, pixelRatio, timestamp });
      if (elapsed < SPLASH_DURATION_MS && !finishedRef.current) frame = requestAnimationFrame(tick);
      else hold.set(false);
    };
    image.onload = () => {
      if (gone || !canvas) return;
      const size = logoDrawSize(window.innerHeight, window.devicePixelRatio || 1, { width: image.naturalWidth, height: image.naturalHeight });
      renderer = createSplashRenderer(canvas, image, size);
      if (!renderer) return onFallback();
      frame = requestAnimationFrame(tick);
      hold.set(true);
    };
    image.onerror = () => {
      if (!gone) onFallback();
    };
    image.src = logoUrl;
    return () => {
      gone = true;
      if (frame !== null) cancelAnimationFrame(frame);
      hold.set(false);
      renderer?.dispose();
    };
  }, [canvasRef, animationRef, finishedRef, onFallback]);
}

export function BootSplash({ onComplete }: { onComplete(): void }) {
  const [phase, setPhase] = useState<Phase>("before");
  const [fallback, setFallback] = useState(false);
  const [dontShowAgain, setDontShowAgain] = useState(false);
  const [animation, setAnimation] = useState<SplashAnimation>(defaultSplashAnimation);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const animationRef = useRef(animation);
  animationRef.current = animation;
  const finishedRef = useRef(false);
  const timers = useRef<number[]>([]);
  const onCompleteRef = useRef(onComplete);
  onCompleteRef.current = onComplete;

  const clearTimers = () => {
    for (const timer of timers.current) window.clearTimeout(timer);
    timers.current = [];
  };

  const finish = useCallback((rememberDismissal: boolean) => {
    if (finishedRef.current) return;
    finishedRef.current = true;
    clearTimers();
    if (rememberDismissal) {
      const store = useConfigStore.getState();
      store.updateConfig({ features: { bootSplashDismissed: true } });
      void store.saveConfigOrNotify();
    }
    onCompleteRef.current();
  }, []);

  useEffect(() => {
    const frame = requestAnimationFrame(() => setPhase("shown"));
    timers.current.push(
      window.setTimeout(() => setPhase("leaving"), SPLASH_DURATION_MS - SPLASH_FADE_OUT_MS),
      window.setTimeout(() => finish(false), SPLASH_DURATION_MS),
    );
    return () => {
      cancelAnimationFrame(frame);
      clearTimers();
    };
  }, [finish]);

  const showFallback = useCallback(() => setFallback(true), []);
  useSplashDrawing(canvasRef, animationRef, finishedRef, showFallback);

  const dismiss = () => {
    if (finishedRef.current) return;
    setPhase("leaving");
    clearTimers();
    const remember = dontShowAgain;
    timers.current.push(window.setTimeout(() => finish(remember), SPLASH_FADE_OUT_MS));
  };

  const opacity = phase === "shown" ? 1 : 0;
  const fade = { opacity, transition: `opacity ${phase === "leaving" ? SPLASH_FADE_OUT_MS : SPLASH_FADE_IN_MS}ms ease` };
  return (
    <div className="boot-splash" data-testid="boot-splash" data-phase={phase}>
      {fallback ? (
        <div className="boot-splash-layer boot-splash-fallback" style={fade} data-testid="boot-splash-fallback">
          <img src={logoUrl} alt="Marrowlark" />
        </div>
      ) : (
        <canvas ref={canvasRef} className="boot-splash-layer" style={fade} data-testid="boot-splash-canvas" />
      )}
      <div className="boot-splash-tweaks" style={fade}>
        <TweaksPanel animation={animation} onChange={(values) => setAnimation(values)} />
      </div>
      <div className="boot-splash-bottom" style={{ ...fade, pointerEvents: phase === "leaving" ? "none" : "auto" }}>
        <Text className="boot-splash-rainbow" fw={600}>
          You are encouraged to hit that feedback button located in the bottom status bar, to complain about bugs, or to suggest ideas.
        </Text>
        <Group justify="center">
          <Checkbox label="Don't show this again" checked={dontShowAgain} onChange={(e) => setDontShowAgain(e.currentTarget.checked)} />
          <Button onClick={dismiss} data-testid="boot-splash-ok">
            OK
          </Button>
        </Group>
      </div>
    </div>
  );
}
