// The source of the first Shader Lab preset, "thin-text": the shared prelude, two empty lines,
// then the preset's body. It is the default active shader of a new configuration.
export const SHADER_PRELUDE = `precision mediump float;

uniform sampler2D u_composite;
uniform vec2 u_resolution;
uniform vec2 u_texel;
uniform float u_time;
uniform float u_strength;

vec2 shaderLabUv() {
  return vec2(gl_FragCoord.x / u_resolution.x, 1.0 - gl_FragCoord.y / u_resolution.y);
}

vec4 sampleComposite(vec2 uv) {
  return texture2D(u_composite, clamp(uv, 0.0, 1.0));
}

float shaderLabLuma(vec3 color) {
  return dot(color, vec3(0.299, 0.587, 0.114));
}`;

const THIN_TEXT_BODY = `void main() {
  vec2 uv = shaderLabUv();
  vec4 color = sampleComposite(uv);
  float surround = (
    sampleComposite(uv - vec2(u_texel.x, 0.0)).a +
    sampleComposite(uv + vec2(u_texel.x, 0.0)).a +
    sampleComposite(uv - vec2(0.0, u_texel.y)).a +
    sampleComposite(uv + vec2(0.0, u_texel.y)).a
  ) * 0.25;
  float alpha = max(0.0, color.a - smoothstep(0.28, 0.95, surround) * u_strength * 0.7);
  gl_FragColor = vec4(color.rgb, alpha);
}`;

export const THIN_TEXT_PRESET_ID = "thin-text";
/** A built-in source: the prelude, two empty lines, the body; outer white space removed. */
export function shaderLabSource(body: string): string {
  return `${SHADER_PRELUDE}\n\n\n${body}`.trim();
}

export const THIN_TEXT_BODY_SOURCE = THIN_TEXT_BODY;
export const THIN_TEXT_FRAGMENT_SHADER = shaderLabSource(THIN_TEXT_BODY);
