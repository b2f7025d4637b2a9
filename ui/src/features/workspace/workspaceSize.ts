// The terminals fit again when the workspace element changes size.
import { requestTerminalLayoutSync } from "../terminal/layoutSync";

/** One layout-sync request per animation frame for changes of the element's whole-pixel size. */
export function watchWorkspaceSize(element: HTMLElement): () => void {
  requestTerminalLayoutSync("workspace layout mount");
  if (typeof ResizeObserver === "undefined") return () => {};
  let last = { width: 0, height: 0 };
  let frame: number | null = null;
  const observer = new ResizeObserver((entries) => {
    const box = entries[entries.length - 1]?.contentRect;
    if (!box) return;
    const width = Math.round(box.width);
    const height = Math.round(box.height);
    if (width <= 0 || height <= 0 || (width === last.width && height === last.height)) return;
    last = { width, height };
    if (frame !== null) return;
    frame = requestAnimationFrame(() => {
      frame = null;
      requestTerminalLayoutSync("workspace layout resize observer");
    });
  });
  observer.observe(element);
  return () => {
    observer.disconnect();
    if (frame !== null) cancelAnimationFrame(frame);
  };
}
