// The main window's workspace-wide effects: the two overlay canvases, the hooks that drive them,
// and the listener that takes Shader Lab previews from the other windows.
import { useEffect, useRef } from "react";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { AnalogStaticOverlay, ANALOG_STATIC_CANVAS_ID } from "./analogStatic";
import { PureNoiseOverlay, PURE_NOISE_CANVAS_ID } from "./pureNoise";
import { listenShaderLabPreview } from "./shaderLabStore";
import "./effects.css";

export function WorkspaceCanvases() {
  return (
    <>
      <canvas id={ANALOG_STATIC_CANVAS_ID} className={ANALOG_STATIC_CANVAS_ID} hidden />
      <canvas id={PURE_NOISE_CANVAS_ID} className={PURE_NOISE_CANVAS_ID} hidden />
    </>
  );
}

/** The latest activity among the shown tabs (the active one when none are listed). */
function lastActivityAt(): number | null {
  const { visibleTabIds, activeTabId } = useTabStore.getState();
  const ids = visibleTabIds.length > 0 ? visibleTabIds : activeTabId ? [activeTabId] : [];
  const sessions = useTerminalTextStore.getState().sessions;
  let latest: number | null = null;
  for (const id of ids) {
    const at = sessions[id]?.lastUpdatedAt;
    if (typeof at === "number" && at > 0 && (latest === null || at > latest)) latest = at;
  }
  return latest;
}

function useOverlay<T extends { dispose(): void }>(create: () => T): T {
  const ref = useRef<T | null>(null);
  if (ref.current === null) ref.current = create();
  useEffect(() => {
    // A remount (development's double effects) gets a fresh overlay.
    if (ref.current === null) ref.current = create();
    return () => {
      ref.current?.dispose();
      ref.current = null;
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);
  return ref.current;
}

export function useAnalogStaticEffect(): void {
  const e = useConfigStore((s) => s.config.effects);
  const overlay = useOverlay(() => new AnalogStaticOverlay());
  const { staticEnabled, staticIntensity, staticDensity, staticAmplitude, staticOpacity, staticBrightness } = e;
  useEffect(() => {
    overlay.apply({ staticEnabled, staticIntensity, staticDensity, staticAmplitude, staticOpacity, staticBrightness });
  }, [overlay, staticEnabled, staticIntensity, staticDensity, staticAmplitude, staticOpacity, staticBrightness]);
}

export function usePureNoiseEffect(): void {
  const e = useConfigStore((s) => s.config.effects);
  const overlay = useOverlay(() => new PureNoiseOverlay({ lastActivityAt, now: () => Date.now() }));
  const settings = {
    simpleNoiseEnabled: e.simpleNoiseEnabled,
    simpleNoiseAmount: e.simpleNoiseAmount,
    simpleNoiseResolution: e.simpleNoiseResolution,
    simpleNoiseFps: e.simpleNoiseFps,
    simpleNoiseMinBrightness: e.simpleNoiseMinBrightness,
    simpleNoiseMaxBrightness: e.simpleNoiseMaxBrightness,
    simpleNoiseIdleEnabled: e.simpleNoiseIdleEnabled,
    simpleNoiseIdleAmount: e.simpleNoiseIdleAmount,
    simpleNoiseIdleDelaySeconds: e.simpleNoiseIdleDelaySeconds,
    simpleNoiseIdleRampSeconds: e.simpleNoiseIdleRampSeconds,
  };
  const key = JSON.stringify(settings);
  useEffect(() => {
    overlay.apply(JSON.parse(key));
  }, [overlay, key]);
}

/** Everything the main window's root installs for the effects. */
export function useWorkspaceEffects(): void {
  useAnalogStaticEffect();
  usePureNoiseEffect();
  useEffect(() => listenShaderLabPreview(), []);
}
