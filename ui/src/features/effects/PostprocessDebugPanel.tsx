// The postprocess debug panel over a pane with an active pass: rates sampled once a second, the
// cache's state and the view-mode buttons.
import { useEffect, useState } from "react";
import type { PanePostprocess, PassStats, ViewMode } from "./panePostprocess";

const SAMPLE_INTERVAL_MS = 1000;
/** A capture older than this is marked stale. */
const STALE_CAPTURE_MS = 500;
const VIEW_MODES: Array<{ mode: ViewMode; label: string }> = [
  { mode: "source", label: "Source" },
  { mode: "composite", label: "Composite" },
  { mode: "final", label: "Final" },
];

interface Sample {
  fps: number;
  renderRate: number;
  stats: PassStats;
}

export function PostprocessDebugPanel({ pass }: { pass: PanePostprocess }) {
  const [sample, setSample] = useState<Sample | null>(null);
  const [mode, setMode] = useState<ViewMode>("final");

  useEffect(() => {
    let last = { at: performance.now(), frames: pass.stats.frames, renders: pass.stats.renders };
    const id = setInterval(() => {
      const now = performance.now();
      const seconds = Math.max(0.001, (now - last.at) / 1000);
      const stats = pass.snapshotStats();
      setSample({ fps: (stats.frames - last.frames) / seconds, renderRate: (stats.renders - last.renders) / seconds, stats });
      last = { at: now, frames: stats.frames, renders: stats.renders };
    }, SAMPLE_INTERVAL_MS);
    return () => {
      clearInterval(id);
      // "final" again once the panel goes away.
      pass.setViewMode("final");
    };
  }, [pass]);

  const choose = (next: ViewMode) => {
    setMode(next);
    pass.setViewMode(next);
  };
  const info = sample?.stats.info ?? null;
  const sinceCapture = info && info.lastCaptureAt > 0 ? Math.round(performance.now() - info.lastCaptureAt) : null;

  return (
    <aside className="postprocess-debug-panel" role="complementary" aria-label="HSync debug info" onMouseDown={(event) => event.stopPropagation()}>
      <div className="postprocess-debug-title">
        <strong>POSTPROCESS DEBUG</strong> <span>{sample?.stats.effect ?? pass.snapshotStats().effect}</span>{" "}
        <span className="postprocess-debug-badge">{info?.hasCache ? info.rendererType.toUpperCase() : "—"}</span>
      </div>
      <dl>
        <dt>FPS</dt>
        <dd>{(sample?.fps ?? 0).toFixed(1)}</dd>
        <dt>xRender/s</dt>
        <dd>{(sample?.renderRate ?? 0).toFixed(1)}</dd>
        <dt>Captures</dt>
        <dd>{sample?.stats.captures ?? 0}</dd>
        <dt>Cache</dt>
        <dd>{info?.hasCache ? "✓" : "✗"}</dd>
        <dt>Layers</dt>
        <dd>{info?.sourceLayerCount ?? 0}</dd>
        <dt>Composite</dt>
        <dd>
          {info?.compositeWidth ?? 0}×{info?.compositeHeight ?? 0}
        </dd>
        <dt>Last cap</dt>
        <dd className={sinceCapture !== null && sinceCapture > STALE_CAPTURE_MS ? "postprocess-debug-warning" : undefined}>
          {sinceCapture === null ? "—" : `${sinceCapture}ms ago`}
        </dd>
      </dl>
      <div className="postprocess-debug-hint">onRender → captureComposite → RAF renderFromCache</div>
      <div role="group" aria-label="Postprocess debug view">
        {VIEW_MODES.map((entry) => (
          <button key={entry.mode} type="button" aria-pressed={mode === entry.mode} onClick={() => choose(entry.mode)}>
            {entry.label}
          </button>
        ))}
      </div>
      <button type="button" title="Force an immediate re-composite from the current xterm canvas state" onClick={() => pass.forceCapture()}>
        Force Capture
      </button>
    </aside>
  );
}
