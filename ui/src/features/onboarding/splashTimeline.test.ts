import { describe, expect, it } from "vitest";
import {
  BUILT_IN_SPLASH_PRESETS,
  logoDrawSize,
  normalizeTimeline,
  sampleTimeline,
  sampleTrack,
  SPLASH_TIMELINE,
  splashAmplitude,
  splashSpeed,
  type SplashTimeline,
} from "./splashTimeline";

const defaults = BUILT_IN_SPLASH_PRESETS[0]!.values;

describe("splash timeline", () => {
  it("is normalised: duration held to 0.25–30 s, non-numbers as 0, tracks sorted by time", () => {
    const odd = {
      duration: 99,
      scale: [
        [2, 1],
        ["x", 0.5],
        [1, Number.NaN],
      ],
      rotation: "none",
      wobble: [],
    } as unknown as SplashTimeline;
    expect(normalizeTimeline(odd)).toEqual({
      duration: 30,
      scale: [
        [0, 0.5],
        [1, 0],
        [2, 1],
      ],
      rotation: [],
      wobble: [],
    });
    expect(normalizeTimeline({ ...SPLASH_TIMELINE, duration: 0.01 }).duration).toBe(0.25);
  });

  it.each([
    ["before the first keyframe", -1, 0.18],
    ["on a keyframe", 1.725, 1],
    ["halfway between two keyframes (smoothstep gives the middle)", 1.725 / 2, (0.18 + 1) / 2],
    ["a quarter of the way (smoothstep eases in)", 1.725 / 4, 0.18 + 0.82 * 0.15625],
    ["after the last keyframe", 9, 0.22],
  ])("a track sampled %s", (_what, time, value) => {
    expect(sampleTrack(SPLASH_TIMELINE.scale, time)).toBeCloseTo(value, 9);
  });

  it("two keyframes at one time never divide by zero; a pose keeps a scale above 0 and a wobble within 0..1", () => {
    expect(
      sampleTrack(
        [
          [1, 0],
          [1, 5],
        ],
        1,
      ),
    ).toBe(0);
    const pose = sampleTimeline({ duration: 1, scale: [[0, -3]], rotation: [[0, 180]], wobble: [[0, 4]] }, 0.5);
    expect(pose).toEqual({ scale: 0.001, rotationRad: Math.PI, wobble: 1 });
  });

  it.each([
    ["before the initial delay", 999, 1, 1, 0],
    ["at the delay (cos 0)", 1000, 2, 1, 96],
    ["half a period later (cos π), scaled by the wobble", 9000, 1, 0.5, -24],
    ["a whole period later wraps", 17000, 1, 1, 48],
  ])("amplitude %s", (_what, elapsed, ratio, wobble, amplitude) => {
    expect(splashAmplitude(defaults, elapsed, ratio, wobble)).toBeCloseTo(amplitude, 9);
  });

  it("has no wave with no oscillation period or no speed", () => {
    expect(splashAmplitude({ ...defaults, oscillationPeriodMs: 0 }, 5000, 1, 1)).toBe(0);
    expect([splashSpeed(0), splashSpeed(-2), splashSpeed(10)]).toEqual([0, 0, 17]);
  });

  it("draws the logo 28 % of the window high in device pixels, keeping its aspect", () => {
    expect(logoDrawSize(800, 2, { width: 512, height: 256 })).toEqual({ width: 896, height: 448 });
    expect(logoDrawSize(800, 0.5, { width: 256, height: 256 })).toEqual({ width: 224, height: 224 });
  });
});
