// Shaders that paint a pane one colour, and a probe that reads what the visible pane's effect
// pass draws in the main window.

/** A complete Shader Lab source painting every pixel `rgb` (a GLSL vec3 list such as "1.0, 0.0, 0.0"). */
export const solidShader = (rgb) => `precision mediump float;
uniform sampler2D u_composite;
uniform vec2 u_resolution;
uniform vec2 u_texel;
uniform float u_time;
uniform float u_strength;
void main() {
  vec4 color = texture2D(u_composite, vec2(gl_FragCoord.x / u_resolution.x, 1.0 - gl_FragCoord.y / u_resolution.y));
  gl_FragColor = vec4(${rgb}, max(color.a, 0.5));
}`;

// The share of sampled pixels of the visible pane's pass canvas showing `rgb` (each channel 0 or
// 1), read in an animation frame: a WebGL canvas keeps its picture only until the frame is shown.
// Null while the pass canvas is hidden.
const COLOUR_SHARE = `
  const [rgb, done] = [arguments[0], arguments[arguments.length - 1]];
  requestAnimationFrame(() => {
    const canvas = document.querySelector('.terminal-pane.visible .terminal-postprocess-canvas:not([hidden])');
    if (!canvas || canvas.width === 0) return done(null);
    const probe = document.createElement('canvas');
    probe.width = canvas.width; probe.height = canvas.height;
    const context = probe.getContext('2d');
    context.drawImage(canvas, 0, 0);
    const data = context.getImageData(0, 0, probe.width, probe.height).data;
    let hits = 0, count = 0;
    for (let i = 0; i < data.length; i += 400) {
      count += 1;
      if (data[i + 3] > 100 && [0, 1, 2].every((c) => (rgb[c] ? data[i + c] > 200 : data[i + c] < 40))) hits += 1;
    }
    done(hits / count);
  });`;

export const paneColourShare = (driver, rgb) => driver.executeAsyncScript(COLOUR_SHARE, rgb);
