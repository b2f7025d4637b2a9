// The boot splash's WebGL drawing: one context on the splash canvas, the logo as a texture and a
// fragment shader that waves, tears and tints it. The context is given back to the engine when the
// splash goes (a page gets only a few, and the terminals need theirs).
import { splashSpeed, type SplashAnimation, type SplashPose } from "./splashTimeline";
import { acquireGlContext, releaseGlContext } from "../../lib/webglContext";
import { buildFullscreenProgram, deleteProgram, drawFullscreenPass } from "../effects/webglPrograms";

export const SPLASH_FRAGMENT_SHADER = `precision mediump float;
uniform sampler2D u_logo;
uniform vec2 u_resolution;
uniform vec2 u_logoSize;
uniform float u_time;
uniform float u_amplitude;
uniform float u_wavePeriod;
uniform float u_xWavePeriod;
uniform float u_randomSeed;
uniform float u_speed;
uniform float u_hueRotation;
uniform float u_secondaryAmplitude;
uniform float u_glitchStrength;
uniform float u_scanlineDensity;
uniform float u_chromaticAberration;
uniform float u_logoScale;
uniform float u_logoRotation;
const float TAU = 6.28318530718;

float hashTear(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y);
}
float hashNoise(vec2 p) {
  p = fract(p * vec2(123.34, 456.21));
  p += dot(p, p + 45.32);
  return fract(p.x * p.y + p.y * 0.5);
}
vec3 rotateHue(vec3 color, float turns) {
  const mat3 toYiq = mat3(0.299, 0.596, 0.211, 0.587, -0.274, -0.523, 0.114, -0.322, 0.312);
  const mat3 toRgb = mat3(1.0, 1.0, 1.0, 0.956, -0.272, -1.106, 0.621, -0.647, 1.703);
  vec3 yiq = toYiq * color;
  float angle = turns * TAU;
  float c = cos(angle);
  float s = sin(angle);
  yiq.yz = mat2(c, s, -s, c) * yiq.yz;
  return clamp(toRgb * yiq, 0.0, 1.0);
}
vec4 logoAt(vec2 p, vec2 origin) {
  vec2 uv = (p - origin) / u_logoSize;
  if (uv.x < 0.0 || uv.y < 0.0 || uv.x > 1.0 || uv.y > 1.0) return vec4(0.0);
  vec4 texel = texture2D(u_logo, vec2(uv.x, 1.0 - uv.y));
  return vec4(texel.rgb * texel.a, texel.a);
}

void main() {
  vec2 pixel = vec2(gl_FragCoord.x, u_resolution.y - gl_FragCoord.y);
  float amplitude = u_amplitude;
  float shiftY = sin(TAU * (pixel.y / u_wavePeriod - u_time * u_speed * 0.001)) * amplitude;
  float shiftX = sin(TAU * (pixel.x / u_xWavePeriod - u_time * u_speed * 0.0008)) * amplitude * 0.5;
  shiftY += cos(TAU * (pixel.y / (u_wavePeriod * 0.5) - u_time * u_speed * 0.0007)) * amplitude * u_secondaryAmplitude * 0.6;
  float r = hashNoise(vec2(pixel.y * 0.1 + u_randomSeed, u_time * 0.01)) - 0.5;
  shiftY += r * amplitude * 0.15;
  shiftX += r * amplitude * 0.1;
  if (u_glitchStrength > 0.001) {
    float band = floor(pixel.y / 6.0);
    float tick = floor(u_time * 18.0);
    shiftY += (hashTear(vec2(band, tick)) - 0.5) * amplitude * 1.2 * u_glitchStrength;
  }
  vec2 center = u_resolution * 0.5;
  vec2 d = pixel - center;
  float c = cos(-u_logoRotation);
  float s = sin(-u_logoRotation);
  vec2 turned = vec2(c * d.x - s * d.y, s * d.x + c * d.y) / u_logoScale + center;
  vec2 p = turned - vec2(shiftX, shiftY);
  vec2 origin = center - u_logoSize * 0.5;
  if (p.x < origin.x || p.y < origin.y || p.x > origin.x + u_logoSize.x || p.y > origin.y + u_logoSize.y) {
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
    return;
  }
  vec3 color = logoAt(p, origin).rgb;
  if (u_chromaticAberration > 0.001) {
    float offset = u_chromaticAberration * (amplitude * 0.35 + 1.5);
    color.r = logoAt(p - vec2(offset), origin).r;
    color.b = logoAt(p + vec2(offset), origin).b;
  }
  if (u_hueRotation > 0.001) color = rotateHue(color, u_time * 0.05 * u_hueRotation);
  if (u_scanlineDensity > 0.001 && mod(floor(pixel.y), 3.0) < 1.0) color *= mix(1.0, 0.55, u_scanlineDensity);
  gl_FragColor = vec4(color, 1.0);
}`;

const UNIFORMS = [
  "u_logo",
  "u_resolution",
  "u_logoSize",
  "u_time",
  "u_amplitude",
  "u_wavePeriod",
  "u_xWavePeriod",
  "u_randomSeed",
  "u_speed",
  "u_hueRotation",
  "u_secondaryAmplitude",
  "u_glitchStrength",
  "u_scanlineDensity",
  "u_chromaticAberration",
  "u_logoScale",
  "u_logoRotation",
] as const;
type UniformName = (typeof UNIFORMS)[number];

// The horizontal wave runs this much longer than the vertical one.
const X_WAVE_FACTOR = 1.5;
// The random seed moves slowly with the frame time and wraps to stay precise in mediump floats.
const SEED_RATE = 0.0001;
const SEED_WRAP = 100;

export interface SplashFrame {
  /** Milliseconds since the first frame, capped at the duration. */
  time: number;
  amplitude: number;
  pose: SplashPose;
  animation: SplashAnimation;
  pixelRatio: number;
  /** The frame's time stamp, which seeds the noise. */
  timestamp: number;
}

export interface SplashRenderer {
  draw(frame: SplashFrame): void;
  dispose(): void;
}

/**
 * A renderer drawing `logo` (loaded) on `canvas`, or null when the page gives no context or the
 * program or texture cannot be made; the caller then shows the plain image.
 */
export function createSplashRenderer(canvas: HTMLCanvasElement, logo: HTMLImageElement, logoSize: { width: number; height: number }): SplashRenderer | null {
  // Opaque: the splash covers the whole window.
  const gl = acquireGlContext(canvas, { alpha: false });
  if (!gl) return null;
  const { record } = buildFullscreenProgram(gl, SPLASH_FRAGMENT_SHADER, UNIFORMS, "Boot splash");
  const texture = record ? gl.createTexture() : null;
  const fail = () => {
    deleteProgram(gl, record);
    releaseGlContext(gl);
    return null;
  };
  if (!record || !texture) return fail();
  gl.useProgram(record.program);

  gl.activeTexture(gl.TEXTURE0);
  gl.bindTexture(gl.TEXTURE_2D, texture);
  gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
  gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
  gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
  try {
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, logo);
  } catch {
    return fail();
  }

  const at = record.uniforms as Record<UniformName, WebGLUniformLocation | null>;
  gl.uniform1i(at.u_logo, 0);
  let disposed = false;

  return {
    draw(frame) {
      if (disposed) return;
      const ratio = frame.pixelRatio;
      const width = Math.floor(canvas.clientWidth * ratio);
      const height = Math.floor(canvas.clientHeight * ratio);
      if (canvas.width !== width || canvas.height !== height) {
        canvas.width = width;
        canvas.height = height;
      }
      gl.viewport(0, 0, canvas.width, canvas.height);
      const { animation, pose } = frame;
      drawFullscreenPass(gl, record, () => {
        gl.uniform2f(at.u_resolution, canvas.width, canvas.height);
        gl.uniform2f(at.u_logoSize, logoSize.width, logoSize.height);
        gl.uniform1f(at.u_time, frame.time);
        gl.uniform1f(at.u_amplitude, frame.amplitude);
        gl.uniform1f(at.u_wavePeriod, animation.wavePeriod * ratio);
        gl.uniform1f(at.u_xWavePeriod, X_WAVE_FACTOR * animation.wavePeriod * ratio);
        gl.uniform1f(at.u_randomSeed, (frame.timestamp * SEED_RATE) % SEED_WRAP);
        gl.uniform1f(at.u_speed, splashSpeed(animation.waveSpeed));
        gl.uniform1f(at.u_hueRotation, animation.hueRotation);
        gl.uniform1f(at.u_secondaryAmplitude, animation.secondaryAmplitude);
        gl.uniform1f(at.u_glitchStrength, animation.glitchStrength);
        gl.uniform1f(at.u_scanlineDensity, animation.scanlineDensity);
        gl.uniform1f(at.u_chromaticAberration, animation.chromaticAberration);
        gl.uniform1f(at.u_logoScale, pose.scale);
        gl.uniform1f(at.u_logoRotation, pose.rotationRad);
      });
    },
    dispose() {
      if (disposed) return;
      disposed = true;
      gl.deleteTexture(texture);
      deleteProgram(gl, record);
      releaseGlContext(gl);
    },
  };
}
