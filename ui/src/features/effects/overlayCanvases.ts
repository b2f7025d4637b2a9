// The ids of the workspace's two overlay canvases: drawn with the workspace, found by their
// overlays once those have loaded.
export const ANALOG_STATIC_CANVAS_ID = "analog-static-canvas";
export const PURE_NOISE_CANVAS_ID = "simple-noise-canvas";
