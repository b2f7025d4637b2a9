// Full-screen fragment passes: building a program around the fixed pass-through vertex shader,
// drawing it, and validating a fragment shader on one cached context.
import { acquireGlContext, releaseGlContext } from "../../lib/webglContext";

export const SHADER_LAB_UNIFORMS = ["u_composite", "u_resolution", "u_texel", "u_time", "u_strength"] as const;

/** Time uniforms wrap here: float time in seconds loses the precision noise and waves need after hours. */
export const TIME_WRAP_MS = 3_600_000;

export function wrappedTimeMs(frameTimeMs: number): number {
  const wrapped = frameTimeMs % TIME_WRAP_MS;
  return wrapped < 0 ? wrapped + TIME_WRAP_MS : wrapped;
}

const VERTEX_SHADER = `attribute vec2 a_pos;
void main() {
  gl_Position = vec4(a_pos, 0.0, 1.0);
}`;

// Two triangles covering clip space.
const FULLSCREEN_QUAD = new Float32Array([-1, -1, 1, -1, -1, 1, -1, 1, 1, -1, 1, 1]);
const QUAD_VERTEX_COUNT = 6;
const POSITION_LOCATION = 0;

export interface ProgramRecord {
  program: WebGLProgram;
  buffer: WebGLBuffer;
  positionLocation: number;
  uniforms: Record<string, WebGLUniformLocation | null>;
}

export interface ProgramResult {
  record: ProgramRecord | null;
  error: string | null;
}

function compile(gl: WebGLRenderingContext, type: number, source: string, name: string): { shader: WebGLShader | null; error: string | null } {
  const shader = gl.createShader(type);
  if (!shader) return { shader: null, error: `${name} shader could not be created.` };
  gl.shaderSource(shader, source);
  gl.compileShader(shader);
  if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) {
    const log = (gl.getShaderInfoLog(shader) ?? "").trim();
    gl.deleteShader(shader);
    return { shader: null, error: log !== "" ? log : `${name} shader compile error.` };
  }
  return { shader, error: null };
}

export function buildFullscreenProgram(gl: WebGLRenderingContext, fragmentSource: string, uniformNames: readonly string[], label: string): ProgramResult {
  const fail = (error: string): ProgramResult => ({ record: null, error });
  const vertex = compile(gl, gl.VERTEX_SHADER, VERTEX_SHADER, `${label} vertex`);
  if (!vertex.shader) return fail(vertex.error ?? "");
  const fragment = compile(gl, gl.FRAGMENT_SHADER, fragmentSource, `${label} fragment`);
  if (!fragment.shader) {
    gl.deleteShader(vertex.shader);
    return fail(fragment.error ?? "");
  }
  const program = gl.createProgram();
  if (!program) {
    gl.deleteShader(vertex.shader);
    gl.deleteShader(fragment.shader);
    return fail(`${label} program could not be created.`);
  }
  gl.attachShader(program, vertex.shader);
  gl.attachShader(program, fragment.shader);
  gl.bindAttribLocation(program, POSITION_LOCATION, "a_pos");
  gl.linkProgram(program);
  gl.deleteShader(vertex.shader);
  gl.deleteShader(fragment.shader);
  if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
    const log = (gl.getProgramInfoLog(program) ?? "").trim();
    gl.deleteProgram(program);
    return fail(log !== "" ? log : `${label} program link error.`);
  }
  const buffer = gl.createBuffer();
  if (!buffer) {
    gl.deleteProgram(program);
    return fail(`${label} buffer could not be created.`);
  }
  gl.bindBuffer(gl.ARRAY_BUFFER, buffer);
  gl.bufferData(gl.ARRAY_BUFFER, FULLSCREEN_QUAD, gl.STATIC_DRAW);
  const uniforms: Record<string, WebGLUniformLocation | null> = {};
  for (const name of uniformNames) uniforms[name] = gl.getUniformLocation(program, name);
  return { record: { program, buffer, positionLocation: POSITION_LOCATION, uniforms }, error: null };
}

export function deleteProgram(gl: WebGLRenderingContext, record: ProgramRecord | null): void {
  if (!record || gl.isContextLost()) return;
  gl.deleteBuffer(record.buffer);
  gl.deleteProgram(record.program);
}

/** One pass over the whole viewport; `setUniforms` runs with the program in use. */
export function drawFullscreenPass(gl: WebGLRenderingContext, record: ProgramRecord, setUniforms: (uniforms: ProgramRecord["uniforms"]) => void): void {
  gl.useProgram(record.program);
  gl.disable(gl.DEPTH_TEST);
  gl.disable(gl.BLEND);
  gl.clearColor(0, 0, 0, 0);
  gl.clear(gl.COLOR_BUFFER_BIT);
  gl.bindBuffer(gl.ARRAY_BUFFER, record.buffer);
  gl.enableVertexAttribArray(record.positionLocation);
  gl.vertexAttribPointer(record.positionLocation, 2, gl.FLOAT, false, 0, 0);
  setUniforms(record.uniforms);
  gl.drawArrays(gl.TRIANGLES, 0, QUAD_VERTEX_COUNT);
}

export interface ShaderValidation {
  valid: boolean;
  error: string | null;
}

// Validation compiles on one context for the page's whole life: a context per check would soon
// push the panes' own contexts out of the engine's small budget.
let validationGl: WebGLRenderingContext | null = null;

function validationContext(): WebGLRenderingContext | null {
  if (validationGl && !validationGl.isContextLost()) return validationGl;
  validationGl = acquireGlContext(document.createElement("canvas"));
  return validationGl;
}

export function validateFragmentShader(source: string, uniformNames: readonly string[], label: string): ShaderValidation {
  if (typeof document === "undefined" || typeof document.createElement !== "function") {
    return { valid: false, error: "Shader validation is unavailable outside the browser runtime." };
  }
  const gl = validationContext();
  if (!gl) return { valid: false, error: "WebGL is unavailable, so Marrowlark cannot validate this shader." };
  const { record, error } = buildFullscreenProgram(gl, source, uniformNames, label);
  deleteProgram(gl, record);
  return { valid: record !== null, error };
}

/** Frees the validation context (the page is going away, or a test wants a fresh one). */
export function releaseValidationContext(): void {
  releaseGlContext(validationGl);
  validationGl = null;
}
