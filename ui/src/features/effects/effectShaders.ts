// Fragment shaders of the fixed effects: the HSync warp and the Analog Static overlay.

export const HSYNC_UNIFORMS = ["u_composite", "u_resolution", "u_time", "u_shiftRange", "u_wavePeriod", "u_speed"] as const;

// Each pixel row shifted sideways along a sine wave that scrolls with time. u_time is in
// milliseconds (wrapped), so the fragment stage takes high precision where the device has it.
export const HSYNC_FRAGMENT_SHADER = `#ifdef GL_FRAGMENT_PRECISION_HIGH
precision highp float;
#else
precision mediump float;
#endif

uniform sampler2D u_composite;
uniform vec2 u_resolution;
uniform float u_time;
uniform float u_shiftRange;
uniform float u_wavePeriod;
uniform float u_speed;

void main() {
  float canvasY = u_resolution.y - gl_FragCoord.y;
  float phase = (canvasY / u_wavePeriod - u_time * u_speed * 0.001) * 6.28318530718;
  float shift = sin(phase) * u_shiftRange;
  float u = (gl_FragCoord.x - shift) / u_resolution.x;
  float v = 1.0 - gl_FragCoord.y / u_resolution.y;
  if (u < 0.0 || u > 1.0) {
    gl_FragColor = vec4(0.0);
    return;
  }
  gl_FragColor = texture2D(u_composite, vec2(u, v));
}`;

export const ANALOG_STATIC_UNIFORMS = ["u_resolution", "u_time", "u_intensity", "u_density", "u_drift", "u_brightness"] as const;

const ANALOG_STATIC_BODY = `uniform vec2 u_resolution;
uniform float u_time;
uniform float u_intensity;
uniform float u_density;
uniform float u_drift;
uniform float u_brightness;

float hash(vec2 p) {
  return fract(sin(dot(p, vec2(127.1, 311.7))) * 43758.5453);
}

void main() {
  vec2 uv = gl_FragCoord.xy / u_resolution;
  float t = u_time;
  float slow = sin(0.3 * t) * 0.5 + 0.5;
  float med = sin(0.8 * t + 1.0) * 0.5 + 0.5;
  vec2 coord = uv * 1200.0 * u_density * (0.8 + 0.4 * slow);

  // Three layers of grain moving at different speeds, weighted by slow swells.
  float q1 = hash(coord + vec2(55.0 * t, 0.7 * 55.0 * t));
  float q2 = hash(1.6 * coord + vec2(0.9 * 37.0 * t, 37.0 * t));
  float q3 = hash(2.4 * coord + vec2(71.0 * t, 1.2 * 71.0 * t));
  float m1 = 0.5 + 0.2 * med;
  float m2 = 0.3 + 0.15 * slow;
  float s = q1 * m1 + q2 * m2 + q3 * (1.0 - m1 - m2);

  // Horizontal streaks: rows wobble sideways like a weak signal losing sync.
  float wobble = sin(200.0 * uv.y + 2.0 * t) * (0.004 + 0.032 * u_drift) * (sin(0.5 * t) * 0.5 + 0.5);
  float streak = hash(800.0 * vec2(fract(uv.x + wobble), uv.y) + vec2(40.0 * t, 0.0));
  s = mix(s, streak, 0.15);

  s *= 1.0 + 0.03 * sin(1.2 * t);
  s = 2.0 * s - 1.0;
  s = sign(s) * pow(abs(s), 0.7);
  s = clamp(s * (0.65 + 1.25 * u_brightness), 0.0, 1.0);
  s = pow(s, 1.2);
  gl_FragColor = vec4(vec3(s), u_intensity);
}`;

export const ANALOG_STATIC_FRAGMENT_SHADER = `precision highp float;\n\n${ANALOG_STATIC_BODY}`;
export const ANALOG_STATIC_FRAGMENT_SHADER_MEDIUMP = `precision mediump float;\n\n${ANALOG_STATIC_BODY}`;
