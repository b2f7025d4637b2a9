// Colour arithmetic on "#rrggbb" texts, shared by the theme presets and the contrast repair.

const HEX6 = /^[0-9a-fA-F]{6}$/;
const HEX3 = /^[0-9a-fA-F]{3}$/;
const CHANNEL_MAX = 255;
// WCAG 2.0 relative luminance: the linear part of sRGB ends here.
const SRGB_LINEAR_LIMIT = 0.03928;

export type Rgb = [number, number, number];

/** The channels of "#rrggbb" or "#rgb" (the number sign optional); null for anything else. */
export function parseColor(text: unknown): Rgb | null {
  if (typeof text !== "string") return null;
  let digits = text.trim().replace(/^#/, "");
  if (HEX3.test(digits)) digits = [...digits].map((digit) => digit + digit).join("");
  if (!HEX6.test(digits)) return null;
  return [0, 2, 4].map((at) => parseInt(digits.slice(at, at + 2), 16)) as Rgb;
}

function channelsOf(text: string): Rgb {
  return parseColor(text) ?? [0, 0, 0];
}

export function toHex(channels: readonly number[]): string {
  return `#${channels
    .map((value) =>
      Math.min(CHANNEL_MAX, Math.max(0, Math.round(value)))
        .toString(16)
        .padStart(2, "0"),
    )
    .join("")}`;
}

/** a × (1 − t) + b × t per channel, t clamped to 0–1; lower-case digits. */
export function mix(a: string, b: string, t: number): string {
  const weight = Math.min(1, Math.max(0, Number.isFinite(t) ? t : 0));
  const from = channelsOf(a);
  const to = channelsOf(b);
  return toHex(from.map((value, index) => value * (1 - weight) + to[index] * weight));
}

export function rgba(color: string, alpha: number): string {
  return `rgba(${channelsOf(color).join(", ")}, ${alpha})`;
}

export function relativeLuminance(color: string): number {
  const [r, g, b] = channelsOf(color).map((value) => {
    const c = value / CHANNEL_MAX;
    return c <= SRGB_LINEAR_LIMIT ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4;
  });
  return 0.2126 * r + 0.7152 * g + 0.0722 * b;
}

/** (lighter + 0.05) / (darker + 0.05). */
export function contrastRatio(a: string, b: string): number {
  const [lighter, darker] = [relativeLuminance(a), relativeLuminance(b)].sort((x, y) => y - x);
  return (lighter + 0.05) / (darker + 0.05);
}
