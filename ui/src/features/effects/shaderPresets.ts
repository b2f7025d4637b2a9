// The built-in Shader Lab presets. Each source is the shared prelude (uniforms, `shaderLabUv`,
// `sampleComposite`, `shaderLabLuma`) followed by a short `main`; s is `u_strength` (0..1).
import { shaderLabSource, THIN_TEXT_BODY_SOURCE, THIN_TEXT_PRESET_ID } from "../../config/thinTextShader";

export interface ShaderPreset {
  id: string;
  label: string;
  description: string;
  defaultStrength: number;
  fragmentShaderSource: string;
}

const preset = (id: string, label: string, description: string, defaultStrength: number, body: string): ShaderPreset => ({
  id,
  label,
  description,
  defaultStrength,
  fragmentShaderSource: shaderLabSource(body),
});

export const SHADER_PRESETS: readonly ShaderPreset[] = [
  preset(THIN_TEXT_PRESET_ID, "Thin Text", "Erodes dense interior pixels so xterm output looks lighter and less heavy.", 36, THIN_TEXT_BODY_SOURCE),
  preset(
    "chromatic-ghost",
    "Chromatic Ghost",
    "Offsets color channels horizontally for a light analog fringe effect.",
    24,
    `void main() {
  vec2 uv = shaderLabUv();
  vec4 color = sampleComposite(uv);
  vec2 offset = vec2(u_texel.x * (1.0 + 2.5 * u_strength), 0.0);
  float red = sampleComposite(uv + offset).r;
  float blue = sampleComposite(uv - offset).b;
  gl_FragColor = vec4(red, color.g, blue, color.a);
}`,
  ),
  preset(
    "retro-crt",
    "Retro CRT",
    "Curves the screen, darkens scanlines, and adds a tube-like vignette.",
    38,
    `void main() {
  vec2 centered = shaderLabUv() - 0.5;
  vec2 bulge = vec2(centered.y * centered.y, centered.x * centered.x) * (0.32 + 0.38 * u_strength);
  vec2 warped = centered * (1.0 + bulge) + 0.5;
  if (warped.x < 0.0 || warped.x > 1.0 || warped.y < 0.0 || warped.y > 1.0) {
    gl_FragColor = vec4(0.0);
    return;
  }
  vec4 color = sampleComposite(warped);
  float scanline = 0.93 - abs(sin(gl_FragCoord.y * 1.65)) * (0.10 + 0.12 * u_strength);
  float vignette = clamp(1.12 - dot(centered, centered) * (1.1 + 0.65 * u_strength), 0.0, 1.0);
  gl_FragColor = vec4(color.rgb * scanline * vignette, color.a);
}`,
  ),
  preset(
    "shadow-mask",
    "Shadow Mask",
    "Simulates phosphor triads with a repeating RGB shadow-mask pattern.",
    42,
    `void main() {
  vec4 color = sampleComposite(shaderLabUv());
  float phase = mod(gl_FragCoord.x + 2.0 * gl_FragCoord.y, 3.0);
  vec3 mask = phase < 1.0 ? vec3(1.0, 0.82, 0.82) : (phase < 2.0 ? vec3(0.82, 1.0, 0.82) : vec3(0.82, 0.82, 1.0));
  float rows = 0.96 - abs(sin(gl_FragCoord.y * 3.14159)) * (0.04 + 0.08 * u_strength);
  gl_FragColor = vec4(color.rgb * mix(vec3(1.0), mask, 0.28 + 0.28 * u_strength) * rows, color.a);
}`,
  ),
  preset(
    "bloom-halo",
    "Bloom Halo",
    "Adds a soft bright-text halo around luminous terminal content.",
    34,
    `void main() {
  vec2 uv = shaderLabUv();
  vec4 color = sampleComposite(uv);
  vec2 r = u_texel * (2.0 + 5.0 * u_strength);
  vec4 glow = (
    sampleComposite(uv + vec2(r.x, 0.0)) + sampleComposite(uv - vec2(r.x, 0.0)) +
    sampleComposite(uv + vec2(0.0, r.y)) + sampleComposite(uv - vec2(0.0, r.y)) +
    sampleComposite(uv + r) + sampleComposite(uv - r) +
    sampleComposite(uv + vec2(r.x, -r.y)) + sampleComposite(uv - vec2(r.x, -r.y))
  ) / 8.0;
  float amount = smoothstep(0.18, 0.85, shaderLabLuma(glow.rgb)) * (0.22 + 0.48 * u_strength);
  vec3 halo = max(glow.rgb - 0.9 * color.rgb, 0.0) * amount;
  // The halo also reaches the transparent cells around the text.
  gl_FragColor = vec4(color.rgb + halo, max(color.a, glow.a * amount));
}`,
  ),
  preset(
    "amber-phosphor",
    "Amber Phosphor",
    "Pushes the composite toward a warm amber monitor glow with slight persistence.",
    48,
    `void main() {
  vec2 uv = shaderLabUv();
  vec4 own = sampleComposite(uv);
  vec4 near = sampleComposite(uv + vec2(0.0, 2.0 * u_texel.y));
  vec4 far = sampleComposite(uv + vec2(0.0, 4.0 * u_texel.y));
  float trail = shaderLabLuma(near.rgb) * 0.75 + shaderLabLuma(far.rgb) * 0.25 * (0.5 + 0.5 * u_strength);
  float mono = max(shaderLabLuma(own.rgb), trail);
  vec3 amber = mix(vec3(0.93, 0.68, 0.18), vec3(1.0, 0.88, 0.55), mono);
  vec3 color = mix(own.rgb, amber * mono, 0.52 + 0.25 * u_strength);
  color += near.rgb * vec3(0.06, 0.04, 0.01) * (0.25 + 0.35 * u_strength);
  color *= 0.97 - abs(sin(gl_FragCoord.y * 1.8)) * 0.08;
  gl_FragColor = vec4(color, own.a);
}`,
  ),
  preset(
    "signal-dither",
    "Signal Dither",
    "Quantizes the image with gentle noise dithering for a low-fi display feel.",
    32,
    `void main() {
  vec4 color = sampleComposite(shaderLabUv());
  float levels = 3.0 + floor(3.0 * u_strength);
  float threshold = fract(sin(dot(floor(gl_FragCoord.xy), vec2(12.9898, 78.233))) * 43758.5453123);
  gl_FragColor = vec4(floor(color.rgb * levels + threshold) / levels, color.a);
}`,
  ),
  preset(
    "negative",
    "Negative",
    "Inverts the terminal texture for a stark darkroom or inspection look.",
    0,
    `void main() {
  vec4 color = sampleComposite(shaderLabUv());
  gl_FragColor = vec4(mix(1.0 - color.rgb, color.rgb, u_strength * 0.08), color.a);
}`,
  ),
  preset(
    "water-ripple",
    "Water Ripple",
    "Applies animated wave distortion and cool shimmer across the terminal.",
    30,
    `void main() {
  vec2 uv = shaderLabUv();
  vec2 wave = vec2(sin(uv.y * 24.0 + 1.2 * u_time), cos(uv.x * 20.0 - 1.1 * u_time));
  vec4 color = sampleComposite(uv + wave * u_texel * (2.0 + 16.0 * u_strength));
  float shimmer = 0.96 + 0.08 * sin((uv.x + uv.y) * 24.0 - 1.4 * u_time);
  gl_FragColor = vec4(color.rgb * vec3(0.92, 0.98, 1.04) * shimmer, color.a);
}`,
  ),
  preset(
    "night-spotlight",
    "Night Spotlight",
    "Lifts darker parts of the composite with a cool moving spotlight.",
    44,
    `void main() {
  vec2 uv = shaderLabUv();
  vec4 color = sampleComposite(uv);
  vec2 light = vec2(0.78 + 0.06 * sin(0.15 * u_time), 0.22 + 0.04 * cos(0.12 * u_time));
  float spot = 1.0 - smoothstep(0.0, 0.95, distance(uv, light));
  float darkness = 1.0 - smoothstep(0.22, 0.72, shaderLabLuma(color.rgb));
  gl_FragColor = vec4(color.rgb + vec3(0.10, 0.18, 0.28) * spot * darkness * (0.35 + 0.7 * u_strength), color.a);
}`,
  ),
  preset(
    "soft-tft",
    "Soft TFT",
    "Uses a fine grille and row gating to mimic a soft TFT pixel grid.",
    26,
    `void main() {
  vec4 color = sampleComposite(shaderLabUv());
  float size = 2.0 + 4.0 * u_strength;
  float gate = mix(0.72, 1.0, step(1.0, mod(gl_FragCoord.y, size)) * step(1.0, mod(gl_FragCoord.x, size)));
  vec3 tint = mix(vec3(0.98, 1.0, 0.96), vec3(0.92, 1.0, 1.04), step(1.5, mod(gl_FragCoord.x, 3.0)));
  gl_FragColor = vec4(color.rgb * gate * tint, color.a);
}`,
  ),
  preset(
    "twitch-split",
    "Twitch Split",
    "Time-varying RGB split with a faint glow, inspired by glitchy analog capture.",
    28,
    `void main() {
  vec2 uv = shaderLabUv();
  vec4 own = sampleComposite(uv);
  float jitter = (sin(2.4 * u_time) + cos(3.7 * u_time)) * 0.5;
  vec2 offset = vec2(u_texel.x * (1.0 + 6.0 * u_strength + 3.0 * abs(jitter)), 0.0);
  vec3 split = vec3(sampleComposite(uv + offset).r, own.g, sampleComposite(uv - offset).b);
  vec2 up = vec2(0.0, 2.0 * u_texel.y);
  vec3 glow = (sampleComposite(uv - up).rgb + sampleComposite(uv + up).rgb) * 0.5;
  vec3 color = mix(own.rgb, split, 0.32 + 0.28 * u_strength) + max(glow - own.rgb, 0.0) * (0.08 + 0.22 * u_strength);
  gl_FragColor = vec4(color, own.a);
}`,
  ),
  preset(
    "passthrough",
    "Passthrough",
    "Minimal template that simply displays the captured terminal texture.",
    0,
    `void main() {
  gl_FragColor = sampleComposite(shaderLabUv());
}`,
  ),
  preset(
    "aquarium-view-bold",
    "Aquarium View (Bold)",
    "View the terminal through a half-filled aquarium with moving water effects — bold, stylized variant.",
    70,
    `void main() {
  vec2 uv = shaderLabUv();
  vec2 drift = vec2(sin((uv.y + 0.05 * u_time) * 5.0) * 0.02, sin((uv.x + 0.1 * u_time) * 10.0) * 0.01) * u_strength;
  vec4 color = sampleComposite(uv + drift);
  float caustics = (sin((uv.x + uv.y + u_time) * 5.0) * 0.05 + 0.05) * u_strength;
  gl_FragColor = vec4(color.rgb + caustics, color.a);
}`,
  ),
  preset(
    "bold-interlaced-crt-bold",
    "Bold Interlaced CRT",
    "A stylized interlaced CRT effect with bold scanlines and distorted geometry.",
    75,
    `void main() {
  vec2 uv = shaderLabUv();
  float scanline = sin((uv.y + 0.01 * u_time) * u_resolution.y * 0.6);
  float interlace = mod(gl_FragCoord.y + 20.0 * u_time, 2.0) > 1.0 ? 0.8 : 1.0;
  float bend = sin((uv.x + 0.02 * u_time) * u_resolution.x * 0.03) * 0.01 * u_strength;
  vec4 color = sampleComposite(vec2(uv.x + bend, uv.y));
  gl_FragColor = vec4(color.rgb * (0.7 + (0.2 * scanline + 0.3 * interlace) * (0.5 + 0.5 * u_strength)), color.a);
}`,
  ),
  preset(
    "spiral-twist-balanced",
    "Spiral Twist (Balanced)",
    "A balanced swirling effect that twists the screen into a spiral pattern — adds visible character without overwhelming text.",
    50,
    `void main() {
  vec2 centered = shaderLabUv() - 0.5;
  float radius = length(centered);
  float spiral = atan(centered.y, centered.x) + 1.5 * u_time + radius * mix(5.0, 15.0, u_strength);
  gl_FragColor = sampleComposite(0.5 + vec2(cos(spiral), sin(spiral)) * radius * (1.0 - 0.5 * u_strength));
}`,
  ),
  preset(
    "too-much-acid",
    "Too Much Acid",
    "Bold, stylized effect that creates dramatic trails when scrolling or moving content.",
    75,
    `void main() {
  vec2 uv = shaderLabUv();
  vec4 own = sampleComposite(uv);
  vec4 trail = sampleComposite(uv - vec2(0.0, u_strength * 0.05 * sin(0.5 * u_time)));
  gl_FragColor = vec4(mix(own.rgb, trail.rgb, u_strength), own.a);
}`,
  ),
];

/** The preset with that id, or the first preset for an unknown id. */
export function shaderPresetById(id: string): ShaderPreset {
  return SHADER_PRESETS.find((entry) => entry.id === id) ?? SHADER_PRESETS[0];
}

/** The preset whose source is exactly this one, if any. */
export function shaderPresetBySource(source: string): ShaderPreset | null {
  return SHADER_PRESETS.find((entry) => entry.fragmentShaderSource === source) ?? null;
}
