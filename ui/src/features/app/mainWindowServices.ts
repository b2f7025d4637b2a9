// The main window's services. Each installs itself and returns what removes it again; one hook
// starts them, in the order the window has always started them, and React removes them on
// unmount (twice over in strict mode, which installs, removes and installs again).
import { useEffect, useState, type RefObject } from "react";
import { debugLogToBackend } from "../../host/commands";
import { forceDebugLoggingOn, logDebug, logError, logWarn, setDebugLogging, setLogSink } from "../../lib/logger";
import { notify } from "../../lib/notify";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { useStartupDisplaySecondChance } from "../display/useStartupDisplaySecondChance";
import { installAppShortcuts, type AppShortcutDeps } from "../shortcuts/appShortcuts";
import { startRuntimeConfigAndUpdates } from "../updates/updateOffers";
import { startMainWindowUsage } from "../usage/mainWindowUsage";
import { installMainWindowBridgeResponder } from "../windows/mainWindowBridge";
import { requestTerminalLayoutSync } from "../terminal/layoutSync";
import { watchWorkspaceSize } from "../workspace/workspaceSize";
import { mainWindowBridgeSources } from "./bridgeSources";
import { installControlBridge } from "./controlBridge";
import { syncControlSession } from "./controlState";
import { installErrorReports } from "./errorReports";
import { listenForMenuEvents, type MenuActionDeps } from "./menuActions";
import { listenForPageActivity, watchMainThreadStalls } from "./mainThreadStalls";
import { recoverWorkspaceLayout } from "./recoverWorkspaceLayout";
import type { Startup } from "./startup";

type Disposer = () => void;
const nothingToRemove: Disposer = () => {};

export interface MainWindowWiring {
  /** What the menu items and the shortcuts act on. */
  actions: MenuActionDeps & AppShortcutDeps;
  startup: Pick<Startup, "runStartupChain" | "openStartupDisplayAgain">;
  /** The workspace element whose size the terminals follow. */
  workspace: RefObject<HTMLElement | null>;
}

const config = () => useConfigStore.getState().config;

/** What the stall warning reports besides the lag. */
function stallContext(): Record<string, unknown> {
  const { activeTabId, visibleTabIds } = useTabStore.getState();
  const { features, effects, assistant } = config();
  return {
    documentHidden: document.hidden,
    windowFocused: document.hasFocus(),
    activeTabId,
    visibleTabIds,
    gpuAcceleration: features.gpuAcceleration,
    debugLogging: features.debugLogging,
    hsyncEnabled: effects.hsyncEnabled,
    simpleNoiseEnabled: effects.simpleNoiseEnabled,
    simpleNoiseAmount: effects.simpleNoiseAmount,
    simpleNoiseIdleEnabled: effects.simpleNoiseIdleEnabled,
    stallRecoveryEnabled: assistant.idleDetection.enabled,
    stallRecoveryIdleSeconds: assistant.idleDetection.idleSeconds,
  };
}

function watchStalls(): Disposer {
  return watchMainThreadStalls({
    now: () => performance.now(),
    setInterval: (callback, ms) => window.setInterval(callback, ms),
    clearInterval: (handle) => window.clearInterval(handle as number),
    onActivity: listenForPageActivity,
    context: stallContext,
    logWarn,
  });
}

/** Every log entry goes to the host's debug log while the window stands. */
function forwardLogsToHost(): Disposer {
  setLogSink(debugLogToBackend);
  setDebugLogging(true);
  return () => setLogSink(null);
}

/** A configuration that could not be read is told to the user once. */
function reportDamagedConfig(notice: string | null): void {
  if (notice === null) return;
  // It says which file to fix and how: it stays until the user has read it.
  notify("yellow", notice, { stays: true });
  useConfigStore.getState().dismissDamagedConfigNotice();
}

/** The services that run for the window's whole life, by name; none starts before its effect runs. */
function createServices({ actions, startup, workspace }: MainWindowWiring) {
  return {
    watchStalls,
    configSync: () => useConfigStore.getState().installConfigSync(),
    forwardLogsToHost,
    errorReports: installErrorReports,
    startupChain: (): Disposer => {
      void startup.runStartupChain();
      return nothingToRemove;
    },
    usage: startMainWindowUsage,
    runtimeConfigAndUpdates: startRuntimeConfigAndUpdates,
    windowBridge: () => installMainWindowBridgeResponder(mainWindowBridgeSources),
    controlBridge: () => installControlBridge(),
    menu: () => listenForMenuEvents(actions),
    shortcuts: () => installAppShortcuts(window, actions),
    workspaceSize: () => (workspace.current ? watchWorkspaceSize(workspace.current) : nothingToRemove),
  } satisfies Record<string, () => Disposer>;
}

/** Starts the main window's services and keeps the reactions to its state; call once, from the root. */
export function useMainWindowServices(wiring: MainWindowWiring): void {
  const [services] = useState(() => createServices(wiring));
  const appConfig = useConfigStore((s) => s.config);
  const damagedConfigNotice = useConfigStore((s) => s.damagedConfigNotice);
  const tabs = useTabStore((s) => s.tabs);
  const activeTabId = useTabStore((s) => s.activeTabId);
  const visibleTabIds = useTabStore((s) => s.visibleTabIds);
  const workspaceLayout = useTabStore((s) => s.workspaceLayout);

  useEffect(() => services.watchStalls(), [services]);
  // Configuration changes from the other windows.
  useEffect(() => services.configSync(), [services]);
  useEffect(() => reportDamagedConfig(damagedConfigNotice), [damagedConfigNotice]);
  useEffect(() => services.forwardLogsToHost(), [services]);
  // Debug mode stays on whatever the setting says.
  const debugSetting = appConfig.features.debugLogging;
  useEffect(() => forceDebugLoggingOn(debugSetting), [debugSetting]);
  // The control session follows the tab list and the active tab.
  useEffect(() => syncControlSession(tabs, activeTabId), [tabs, activeTabId]);
  useEffect(() => services.errorReports(), [services]);
  // The start-up chain, once per page.
  useEffect(() => services.startupChain(), [services]);
  // Runtime configuration, updates and metrics; the window bridge; the control bridge.
  useEffect(() => services.usage(), [services]);
  useEffect(() => services.runtimeConfigAndUpdates(), [services]);
  useEffect(() => services.windowBridge(), [services]);
  useEffect(() => services.controlBridge(), [services]);

  // A note in the debug log whenever the look of the workspace changes.
  const useGradient = appConfig.theme.terminal.useGradient;
  const fx = appConfig.effects;
  useEffect(() => {
    logDebug("app", "Applied theme/effect refresh", {
      useGradient,
      hsyncEnabled: fx.hsyncEnabled,
      simpleNoiseEnabled: fx.simpleNoiseEnabled,
      simpleNoiseAmount: fx.simpleNoiseAmount,
      simpleNoiseIdleEnabled: fx.simpleNoiseIdleEnabled,
      simpleNoiseIdleAmount: fx.simpleNoiseIdleAmount,
      simpleNoiseIdleDelaySeconds: fx.simpleNoiseIdleDelaySeconds,
      simpleNoiseIdleRampSeconds: fx.simpleNoiseIdleRampSeconds,
      simpleNoiseResolution: fx.simpleNoiseResolution,
      simpleNoiseFps: fx.simpleNoiseFps,
    });
  }, [
    useGradient,
    fx.hsyncEnabled,
    fx.hsyncShiftRange,
    fx.hsyncWavePeriod,
    fx.hsyncSpeed,
    fx.simpleNoiseEnabled,
    fx.simpleNoiseAmount,
    fx.simpleNoiseResolution,
    fx.simpleNoiseFps,
    fx.simpleNoiseMinBrightness,
    fx.simpleNoiseMaxBrightness,
    fx.simpleNoiseIdleEnabled,
    fx.simpleNoiseIdleAmount,
    fx.simpleNoiseIdleDelaySeconds,
    fx.simpleNoiseIdleRampSeconds,
  ]);

  useEffect(() => services.menu(), [services]);
  // The start-up display's second chance.
  useStartupDisplaySecondChance(wiring.startup.openStartupDisplayAgain);

  // A layout that points at closed tabs is repaired.
  useEffect(() => {
    const store = useTabStore.getState();
    recoverWorkspaceLayout(
      { tabs, activeTabId, workspaceLayout, visibleTabIds },
      { focusTab: store.focusTab, clearWorkspaceLayout: store.clearWorkspaceLayout, requestTerminalLayoutSync, logError },
    );
  }, [tabs, activeTabId, workspaceLayout, visibleTabIds]);

  // Panels around the terminals changed: the terminals fit again.
  const bottomPanelCount = appConfig.layout.bottomPanels.filter((panel) => panel.visible).length;
  const leftDockVisible = appConfig.layout.leftPresetDockVisible;
  useEffect(() => requestTerminalLayoutSync("bottom panel visibility changed"), [bottomPanelCount]);
  useEffect(() => requestTerminalLayoutSync("left preset dock visibility changed"), [leftDockVisible]);

  useEffect(() => services.shortcuts(), [services]);
  useEffect(() => services.workspaceSize(), [services]);
}
