// The terminal workspace's gradient background (main window only). Stops, angle, shape and
// position are checked one by one, so the composed background holds only gradient syntax.
import { useEffect } from "react";
import type { TerminalTheme } from "../../config/schema";
import { logDebug } from "../../lib/logger";
import { cssNumber, isInertColor, isKeyword, GRADIENT_TYPES, RADIAL_POSITIONS, RADIAL_SHAPES } from "../../config/cssValues";
import "./gradient.css";

export const TERMINAL_WORKSPACE_ID = "terminal-workspace";
export const PSYCHEDELIC_CLASS = "psychedelic-mode";
const ANIMATION_NAME = "psychedelicGradient";

const FALLBACK_START = "#1a1a2e";
const FALLBACK_END = "#16213e";
const FALLBACK_COLOR_C = "#8a2be2";
const FALLBACK_COLOR_D = "#ff1493";
const FALLBACK_BACKGROUND = "#1e1e1e";
const DEFAULT_ANGLE_DEG = 135;
const DEFAULT_SPEED_S = 12;
// Repeating linear and radial gradients spread their stops over this many percent.
const REPEATING_SPAN_PERCENT = 30;
// Repeating conic gradients spread their stops over this many degrees, then start again.
const REPEATING_CONIC_SPAN_DEG = 120;

type GradientInput = Partial<TerminalTheme>;

export interface GradientStyle {
  background: string;
  backgroundSize: string;
  animation: string;
  animated: boolean;
}

/** `gradientColors` when it holds two colours or more, else the four single stops. */
export function gradientStops(terminal: GradientInput): string[] {
  const listed = Array.isArray(terminal.gradientColors) ? terminal.gradientColors.filter((c) => isInertColor(c)) : [];
  if (listed.length >= 2) return listed;
  const pick = (value: unknown, fallback: string) => (isInertColor(value) ? value : fallback);
  return [
    pick(terminal.gradientStart, FALLBACK_START),
    pick(terminal.gradientEnd, FALLBACK_END),
    pick(terminal.gradientColorC, FALLBACK_COLOR_C),
    pick(terminal.gradientColorD, FALLBACK_COLOR_D),
  ];
}

function spacedPercentStops(stops: string[]): string {
  const last = Math.max(stops.length - 1, 1);
  return stops.map((stop, i) => `${stop} ${((i * REPEATING_SPAN_PERCENT) / last).toFixed(1)}%`).join(", ");
}

function spacedConicStops(stops: string[]): string {
  const spaced = stops.map((stop, i) => `${stop} ${Math.round((i * REPEATING_CONIC_SPAN_DEG) / stops.length)}deg`);
  return [...spaced, `${stops[0]} ${REPEATING_CONIC_SPAN_DEG}deg`].join(", ");
}

/** The CSS background image for a terminal record whose gradient is on. */
export function gradientCss(terminal: GradientInput): string {
  const stops = gradientStops(terminal);
  const angle = cssNumber(terminal.gradientAngle) ?? DEFAULT_ANGLE_DEG;
  const shape = isKeyword(terminal.gradientRadialShape, RADIAL_SHAPES) ? terminal.gradientRadialShape : "circle";
  const position = isKeyword(terminal.gradientRadialPosition, RADIAL_POSITIONS) ? terminal.gradientRadialPosition : "center";
  const type = isKeyword(terminal.gradientType, GRADIENT_TYPES) ? terminal.gradientType : "linear";
  const list = stops.join(", ");
  switch (type) {
    case "radial":
      return `radial-gradient(${shape} at ${position}, ${list})`;
    case "conic":
      return `conic-gradient(from ${angle}deg at ${position}, ${list})`;
    case "repeating-linear":
      return `repeating-linear-gradient(${angle}deg, ${spacedPercentStops(stops)})`;
    case "repeating-radial":
      return `repeating-radial-gradient(${shape} at ${position}, ${spacedPercentStops(stops)})`;
    case "repeating-conic":
      return `repeating-conic-gradient(from ${angle}deg at ${position}, ${spacedConicStops(stops)})`;
    default:
      return `linear-gradient(${angle}deg, ${list})`;
  }
}

function speedOf(terminal: GradientInput): number {
  const speed = cssNumber(terminal.gradientSpeed);
  return speed !== null && speed > 0 ? speed : DEFAULT_SPEED_S;
}

/** What the workspace element shows for the terminal record. */
export function gradientBackgroundStyle(terminal: GradientInput): GradientStyle {
  if (terminal.useGradient !== true) {
    const background = isInertColor(terminal.background) ? terminal.background : FALLBACK_BACKGROUND;
    return { background, backgroundSize: "100% 100%", animation: "none", animated: false };
  }
  const animated = terminal.gradientAnimation !== false;
  return {
    background: gradientCss(terminal),
    backgroundSize: animated ? "400% 400%" : "100% 100%",
    animation: animated ? `${ANIMATION_NAME} ${speedOf(terminal)}s ease infinite` : "none",
    animated,
  };
}

export function applyGradientBackground(element: HTMLElement, terminal: GradientInput): void {
  const style = gradientBackgroundStyle(terminal);
  element.style.background = style.background;
  element.style.backgroundSize = style.backgroundSize;
  element.style.animation = style.animation;
  element.classList.toggle(PSYCHEDELIC_CLASS, style.animated);
  if (terminal.useGradient !== true) {
    logDebug("effects", "Disabled gradient background");
    return;
  }
  logDebug("effects", "Applied gradient background", {
    type: isKeyword(terminal.gradientType, GRADIENT_TYPES) ? terminal.gradientType : "linear",
    angle: cssNumber(terminal.gradientAngle) ?? DEFAULT_ANGLE_DEG,
    stops: gradientStops(terminal),
    animated: style.animated,
    speed: speedOf(terminal),
  });
}

/** Keeps the workspace element's background in step with the terminal record. */
export function useGradientBackground(terminal: TerminalTheme): void {
  useEffect(() => {
    const element = document.getElementById(TERMINAL_WORKSPACE_ID);
    if (element) applyGradientBackground(element, terminal);
  }, [terminal]);
}
