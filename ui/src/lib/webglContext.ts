// WebGL contexts of the interface's own canvases (effects, overlays, Shader Lab validation, boot
// splash). The engine allows a page only a few live contexts and drops the oldest beyond that, so
// every owner asks for its context here once, keeps it for its whole life and gives it back with
// `releaseGlContext`, which frees it at once instead of waiting for garbage collection.

/** Alpha on, straight alpha, no antialiasing, depth, stencil or preserved buffer: a 2D pass. */
export const GL_CONTEXT_ATTRIBUTES: WebGLContextAttributes = {
  alpha: true,
  premultipliedAlpha: false,
  antialias: false,
  depth: false,
  stencil: false,
  preserveDrawingBuffer: false,
};

/** The canvas's WebGL 1 context with the pass attributes (and `overrides`), or null without WebGL. */
export function acquireGlContext(canvas: HTMLCanvasElement | OffscreenCanvas, overrides: Partial<WebGLContextAttributes> = {}): WebGLRenderingContext | null {
  try {
    return (canvas.getContext("webgl", { ...GL_CONTEXT_ATTRIBUTES, ...overrides }) as WebGLRenderingContext | null) ?? null;
  } catch {
    return null;
  }
}

/** Frees the context now (`WEBGL_lose_context`); the canvas is useless for WebGL afterwards. */
export function releaseGlContext(gl: WebGLRenderingContext | null | undefined): void {
  if (!gl) return;
  try {
    if (!gl.isContextLost()) gl.getExtension("WEBGL_lose_context")?.loseContext();
  } catch {
    // Already gone: nothing to free.
  }
}
