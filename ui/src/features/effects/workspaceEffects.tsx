// The main window's workspace-wide effects: the two overlay canvases, the hooks that drive them,
// and the listener that takes Shader Lab previews from the other windows. An overlay's code loads
// as its own chunk the first time its effect is switched on; until then its canvas stays hidden.
import { useEffect, useState } from "react";
import { useShownOnce } from "../../lib/lazyParts";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { ANALOG_STATIC_CANVAS_ID, PURE_NOISE_CANVAS_ID } from "./overlayCanvases";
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

/** The overlay once `wanted` has been true and its chunk has loaded; it lasts until unmount. */
function useLoadedOverlay<T extends { dispose(): void }>(wanted: boolean, create: () => Promise<T>): T | null {
  const [overlay, setOverlay] = useState<T | null>(null);
  const loaded = useShownOnce(wanted);
  useEffect(() => {
    if (!loaded) return;
    let made: T | null = null;
    let removed = false;
    void create().then((created) => {
      if (removed) {
        created.dispose();
        return;
      }
      made = created;
      setOverlay(created);
    });
    return () => {
      removed = true;
      made?.dispose();
      setOverlay(null);
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [loaded]);
  return overlay;
}

export function useAnalogStaticEffect(): void {
  const e = useConfigStore((s) => s.config.effects);
  const overlay = useLoadedOverlay(e.staticEnabled, () => import("./analogStatic").then((m) => new m.AnalogStaticOverlay()));
  const { staticEnabled, staticIntensity, staticDensity, staticAmplitude, staticOpacity, staticBrightness } = e;
  useEffect(() => {
    overlay?.apply({ staticEnabled, staticIntensity, staticDensity, staticAmplitude, staticOpacity, staticBrightness });
  }, [overlay, staticEnabled, staticIntensity, staticDensity, staticAmplitude, staticOpacity, staticBrightness]);
}

export function usePureNoiseEffect(): void {
  const e = useConfigStore((s) => s.config.effects);
  const overlay = useLoadedOverlay(e.simpleNoiseEnabled, () =>
    import("./pureNoise").then((m) => new m.PureNoiseOverlay({ lastActivityAt, now: () => Date.now() })),
  );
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
    overlay?.apply(JSON.parse(key));
  }, [overlay, key]);
}

/** Everything the main window's root installs for the effects. */
export function useWorkspaceEffects(): void {
  useAnalogStaticEffect();
  usePureNoiseEffect();
  useEffect(() => listenShaderLabPreview(), []);
}
