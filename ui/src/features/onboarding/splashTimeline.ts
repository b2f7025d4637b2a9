// The boot splash's animation values, presets and timeline, and what one frame draws from them.

export interface SplashAnimation {
  initialDelayMs: number;
  oscillationPeriodMs: number;
  shiftRange: number;
  wavePeriod: number;
  waveSpeed: number;
  hueRotation: number;
  secondaryAmplitude: number;
  glitchStrength: number;
  scanlineDensity: number;
  chromaticAberration: number;
}

export interface SplashPreset {
  name: string;
  values: SplashAnimation;
}

const DEFAULT_ANIMATION: SplashAnimation = {
  initialDelayMs: 1000,
  oscillationPeriodMs: 16000,
  shiftRange: 48,
  wavePeriod: 90,
  waveSpeed: 4,
  hueRotation: 0,
  secondaryAmplitude: 0,
  glitchStrength: 0,
  scanlineDensity: 0,
  chromaticAberration: 0,
};

export const BUILT_IN_SPLASH_PRESETS: readonly SplashPreset[] = [
  { name: "Default", values: DEFAULT_ANIMATION },
  {
    name: "Chromatic Tear",
    values: {
      initialDelayMs: 600,
      oscillationPeriodMs: 3200,
      shiftRange: 64,
      wavePeriod: 70,
      waveSpeed: 22,
      hueRotation: 0,
      secondaryAmplitude: 0.4,
      glitchStrength: 0.5,
      scanlineDensity: 0,
      chromaticAberration: 0.7,
    },
  },
  {
    name: "Rainbow Drift",
    values: {
      initialDelayMs: 800,
      oscillationPeriodMs: 5000,
      shiftRange: 40,
      wavePeriod: 110,
      waveSpeed: 14,
      hueRotation: 1,
      secondaryAmplitude: 0.6,
      glitchStrength: 0,
      scanlineDensity: 0.3,
      chromaticAberration: 0.2,
    },
  },
  {
    name: "Static Storm",
    values: {
      initialDelayMs: 400,
      oscillationPeriodMs: 1800,
      shiftRange: 60,
      wavePeriod: 36,
      waveSpeed: 28,
      hueRotation: 0.2,
      secondaryAmplitude: 0.8,
      glitchStrength: 0.9,
      scanlineDensity: 0.7,
      chromaticAberration: 0.4,
    },
  },
];

export const defaultSplashAnimation = (): SplashAnimation => ({ ...DEFAULT_ANIMATION });

export type Keyframe = [time: number, value: number];
export interface SplashTimeline {
  duration: number;
  scale: Keyframe[];
  rotation: Keyframe[];
  wobble: Keyframe[];
}

export const SPLASH_TIMELINE: SplashTimeline = {
  duration: 5.4,
  scale: [
    [0, 0.18],
    [1.725, 1],
    [3.675, 1],
    [5.4, 0.22],
  ],
  rotation: [
    [0, -32],
    [1.725, 0],
    [3.675, 10],
    [5.4, 390],
  ],
  wobble: [
    [0, 0],
    [1.125, 0],
    [1.575, 1],
    [4.2, 1],
    [5.4, 0.45],
  ],
};

// A timeline shorter than this shows nothing; a longer one keeps the user from the workspace.
const MIN_DURATION_S = 0.25;
const MAX_DURATION_S = 30;
// Two keyframes at the same time still interpolate over this gap, never over zero.
const MIN_KEYFRAME_GAP_S = 0.0001;
// A logo scaled to nothing would divide by zero in the shader.
const MIN_SCALE = 0.001;

export const SPLASH_FADE_IN_MS = 900;
export const SPLASH_FADE_OUT_MS = 1400;
/** The logo's drawn height as a share of the window's inner height. */
export const LOGO_HEIGHT_SHARE = 0.28;

const numberOr0 = (value: unknown) => (typeof value === "number" && Number.isFinite(value) ? value : 0);

function normalizeTrack(track: unknown): Keyframe[] {
  if (!Array.isArray(track)) return [];
  return track.map((frame): Keyframe => (Array.isArray(frame) ? [numberOr0(frame[0]), numberOr0(frame[1])] : [0, 0])).sort((a, b) => a[0] - b[0]);
}

/** The duration held within its bounds, times and values that are no numbers as 0, tracks in time order. */
export function normalizeTimeline(timeline: SplashTimeline): SplashTimeline {
  return {
    duration: Math.min(MAX_DURATION_S, Math.max(MIN_DURATION_S, numberOr0(timeline.duration))),
    scale: normalizeTrack(timeline.scale),
    rotation: normalizeTrack(timeline.rotation),
    wobble: normalizeTrack(timeline.wobble),
  };
}

/** A track at `time`: its first value before it, its last after it, smoothstep between keyframes. */
export function sampleTrack(track: readonly Keyframe[], time: number): number {
  const first = track[0];
  const last = track[track.length - 1];
  if (!first || !last) return 0;
  if (time <= first[0]) return first[1];
  if (time >= last[0]) return last[1];
  for (let i = 1; i < track.length; i += 1) {
    const [t1, v1] = track[i]!;
    if (time > t1) continue;
    const [t0, v0] = track[i - 1]!;
    const x = Math.min(1, Math.max(0, (time - t0) / Math.max(MIN_KEYFRAME_GAP_S, t1 - t0)));
    return v0 + (v1 - v0) * x * x * (3 - 2 * x);
  }
  return last[1];
}

export interface SplashPose {
  scale: number;
  rotationRad: number;
  wobble: number;
}

export function sampleTimeline(timeline: SplashTimeline, seconds: number): SplashPose {
  return {
    scale: Math.max(MIN_SCALE, sampleTrack(timeline.scale, seconds)),
    rotationRad: (sampleTrack(timeline.rotation, seconds) * Math.PI) / 180,
    wobble: Math.min(1, Math.max(0, sampleTrack(timeline.wobble, seconds))),
  };
}

/** The wave's amplitude in device pixels at `elapsedMs` (uncapped) since the first frame. */
export function splashAmplitude(animation: SplashAnimation, elapsedMs: number, pixelRatio: number, wobble: number): number {
  const period = animation.oscillationPeriodMs;
  if (elapsedMs < animation.initialDelayMs || period <= 0) return 0;
  const phase = ((elapsedMs - animation.initialDelayMs) % period) / period;
  return animation.shiftRange * pixelRatio * Math.cos(2 * Math.PI * phase) * wobble;
}

/** The shader's speed factor: none while the wave speed is 0 or less. */
export function splashSpeed(waveSpeed: number): number {
  return waveSpeed <= 0 ? 0 : 10 + 0.7 * waveSpeed;
}

/** The logo's drawn size in device pixels, keeping the image's aspect ratio. */
export function logoDrawSize(innerHeight: number, pixelRatio: number, image: { width: number; height: number }): { width: number; height: number } {
  const height = Math.round(innerHeight * LOGO_HEIGHT_SHARE * Math.max(1, pixelRatio));
  const width = image.height > 0 ? Math.round((height * image.width) / image.height) : height;
  return { width, height };
}
