// The main window's root: the terminal workspace, its start-up chain and the hooks it keeps for
// the window's whole life.
import "./App.css";
import { Alert, Button, Stack, Text } from "@mantine/core";
import { Fragment, useEffect, useRef, useState } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import type { RootProps } from "./host/windows";
import { listen } from "./host/bridge";
import { debugLogToBackend, openExternalLink, syncControlState } from "./host/commands";
import { showSettings } from "./features/windows/openWindows";
import { installMainWindowBridgeResponder } from "./features/windows/mainWindowBridge";
import { mainWindowBridgeSources } from "./features/app/bridgeSources";
import { installControlBridge } from "./features/app/controlBridge";
import { LeftPresetDock, PresetDock } from "./features/presets/PresetDock";
import { buildControlStatePayload } from "./features/app/controlState";
import { coolStuffLink } from "./config/coolStuffLinks";
import { installGuideRequest } from "./features/display/displayContent";
import { loadStartupDisplay } from "./features/display/startupFeed";
import { useStartupDisplaySecondChance } from "./features/display/useStartupDisplaySecondChance";
import { useWorkspaceEffects } from "./features/effects/workspaceEffects";
import { ContactPreferenceGate } from "./features/feedback/ContactPreferencesDialog";
import { AboutDialog } from "./features/onboarding/AboutDialog";
import { BootSplash } from "./features/onboarding/BootSplash";
import { GuidedTour } from "./features/onboarding/GuidedTour";
import { useAppShortcuts } from "./features/shortcuts/appShortcuts";
import { useStallRecovery } from "./features/stallRecovery/useStallRecovery";
import { startRuntimeConfigAndUpdates } from "./features/updates/updateOffers";
import { startMainWindowUsage } from "./features/usage/mainWindowUsage";
import { handleMenuEvent, zoomTerminalText, type MenuActionDeps } from "./features/app/menuActions";
import type { AppShortcutDeps } from "./features/shortcuts/appShortcuts";
import { listenForPageActivity, watchMainThreadStalls } from "./features/app/mainThreadStalls";
import { recoverWorkspaceLayout } from "./features/app/recoverWorkspaceLayout";
import { createStartup, type Startup } from "./features/app/startup";
import { FirstRunLanguageDialog, type LanguageChoice } from "./features/localization/FirstRunLanguageDialog";
import { readClipboard, writeClipboard } from "./features/terminal/clipboard";
import { configTextZoom } from "./features/terminal/fontZoom";
import { requestTerminalLayoutSync } from "./features/terminal/layoutSync";
import { terminalRegistry } from "./stores/terminalRegistry";
import { StatusBar } from "./features/statusBar/StatusBar";
import { TabBar } from "./features/workspace/TabBar";
import { TerminalWorkspace } from "./features/workspace/TerminalWorkspace";
import { useGradientBackground } from "./features/themes/gradient";
import { forceDebugLoggingOn, logDebug, logError, logWarn, setDebugLogging, setLogSink } from "./lib/logger";
import { notify } from "./lib/notify";
import { useConfigStore } from "./stores/configStore";
import { useProfileStore } from "./stores/profileStore";
import { useTabStore } from "./stores/tabStore";

const MENU_EVENT = "menu-event";
/** The first panel of the workspace shell while a bottom panel shows below it. */
const TERMINAL_SHARE_WITH_BOTTOM_PANELS = 82;
const MIN_TERMINAL_SHARE = 20;
const MIN_BOTTOM_PANEL = 12;
const MAX_BOTTOM_PANEL = 45;

const percent = (size: number) => `${size}%`;
const config = () => useConfigStore.getState().config;

const menuDeps: MenuActionDeps = {
  activeTabId: () => useTabStore.getState().activeTabId,
  copySelection: (tabId) => terminalRegistry.copySelection(tabId),
  pasteText: (tabId, text) => terminalRegistry.pasteText(tabId, text),
  clear: (tabId) => terminalRegistry.clear(tabId),
  selectAll: (tabId) => terminalRegistry.selectAll(tabId),
  readClipboard,
  writeClipboard,
  addTab: () => useTabStore.getState().addTab(),
  toggleSplit: () => useTabStore.getState().toggleSplit(),
  showSettings,
  openAbout: () => {},
  ...configTextZoom,
  openInstallGuide: () => {
    const request = installGuideRequest();
    if (request) useTabStore.getState().openDisplayTab(request);
  },
  coolStuffLink,
  openExternalLink,
  notify,
  logDebug,
};

const shortcutDeps: AppShortcutDeps = {
  keyboard: () => config().keyboard,
  tabIds: () => useTabStore.getState().tabs.map((tab) => tab.id),
  activeTabId: () => useTabStore.getState().activeTabId,
  addTab: () => useTabStore.getState().addTab(),
  removeTab: (tabId) => useTabStore.getState().removeTab(tabId),
  focusTab: (tabId) => useTabStore.getState().focusTab(tabId),
  splitPane: (orientation) => useTabStore.getState().splitPane(orientation),
  toggleSplit: () => useTabStore.getState().toggleSplit(),
  showSettings,
  zoom: (step) => zoomTerminalText(menuDeps, step),
  logError,
};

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

/** One layout-sync request per animation frame for changes of the element's whole-pixel size. */
function watchWorkspaceSize(element: HTMLElement): () => void {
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

function StartupFailure({ message, onRetry }: { message: string; onRetry(): void }) {
  return (
    <div className="startup-failure">
      <Alert color="red" title="Marrowlark could not start" maw={520} role="alert" data-testid="startup-failure">
        <Stack gap="sm">
          <Text size="sm">{message}</Text>
          <Button color="red" variant="light" onClick={onRetry} data-testid="startup-retry">
            Try again
          </Button>
        </Stack>
      </Alert>
    </div>
  );
}

export default function App(_props: RootProps) {
  const [configLoaded, setConfigLoaded] = useState(false);
  const [firstRunOpen, setFirstRunOpen] = useState(false);
  const [firstRunBusy, setFirstRunBusy] = useState(false);
  const [bootSplashOpen, setBootSplashOpen] = useState(false);
  const [tourOpen, setTourOpen] = useState(false);
  const [aboutOpen, setAboutOpen] = useState(false);
  const [startupFailure, setStartupFailure] = useState<string | null>(null);
  const layoutRef = useRef<HTMLDivElement>(null);

  const appConfig = useConfigStore((s) => s.config);
  const tabs = useTabStore((s) => s.tabs);
  const activeTabId = useTabStore((s) => s.activeTabId);
  const visibleTabIds = useTabStore((s) => s.visibleTabIds);
  const workspaceLayout = useTabStore((s) => s.workspaceLayout);
  const isSwitching = useProfileStore((s) => s.isSwitching);
  const activeProfile = useProfileStore((s) => s.activeProfile);

  const startupRef = useRef<Startup | null>(null);
  if (!startupRef.current) {
    startupRef.current = createStartup({
      logDebug,
      logError,
      initializeProfiles: () => useProfileStore.getState().initialize(),
      activeProfile: () => useProfileStore.getState().activeProfile,
      loadConfig: () => useConfigStore.getState().loadConfig(),
      config,
      updateConfig: (partial) => useConfigStore.getState().updateConfig(partial),
      // A failed save keeps the language question open, with the error shown.
      saveConfig: async () => {
        const saved = await useConfigStore.getState().saveConfig();
        if (!saved.ok) throw saved.error;
      },
      addTab: () => useTabStore.getState().addTab(),
      loadStartupDisplay,
      openDisplayTab: (request) => useTabStore.getState().openDisplayTab(request),
      notifyError: (message) => notify("red", message),
      setConfigLoaded: () => setConfigLoaded(true),
      setFirstRunDialog: setFirstRunOpen,
      setFirstRunBusy,
      openBootSplash: () => setBootSplashOpen(true),
      setStartupFailure,
    });
  }
  const startup = startupRef.current;
  menuDeps.openAbout = () => setAboutOpen(true);

  useGradientBackground(appConfig.theme.terminal);
  useWorkspaceEffects();
  useStallRecovery();
  useEffect(
    () =>
      watchMainThreadStalls({
        now: () => performance.now(),
        setInterval: (callback, ms) => window.setInterval(callback, ms),
        clearInterval: (handle) => window.clearInterval(handle as number),
        onActivity: listenForPageActivity,
        context: stallContext,
        logWarn,
      }),
    [],
  );

  // 1. Configuration changes from the other windows.
  useEffect(() => useConfigStore.getState().installConfigSync(), []);

  // A configuration that could not be read is told to the user once.
  const damagedConfigNotice = useConfigStore((s) => s.damagedConfigNotice);
  useEffect(() => {
    if (damagedConfigNotice === null) return;
    notify("yellow", damagedConfigNotice);
    useConfigStore.getState().dismissDamagedConfigNotice();
  }, [damagedConfigNotice]);

  // 2. Every log entry goes to the host's debug log.
  useEffect(() => {
    setLogSink(debugLogToBackend);
    setDebugLogging(true);
  }, []);

  // 3. Debug mode stays on whatever the setting says.
  const debugSetting = appConfig.features.debugLogging;
  useEffect(() => forceDebugLoggingOn(debugSetting), [debugSetting]);

  // 4. The control session follows the tab list and the active tab.
  useEffect(() => {
    syncControlState(buildControlStatePayload(tabs, activeTabId)).catch((error: unknown) =>
      logError("control", "Failed to sync control API tab state", { error }),
    );
  }, [tabs, activeTabId]);

  // 5. Errors nothing else caught.
  useEffect(() => {
    const onError = (event: ErrorEvent) =>
      logError("app", "Unhandled window error", { message: event.message, source: event.filename, line: event.lineno, column: event.colno });
    const onRejection = (event: PromiseRejectionEvent) => logError("app", "Unhandled promise rejection", { reason: String(event.reason) });
    window.addEventListener("error", onError);
    window.addEventListener("unhandledrejection", onRejection);
    return () => {
      window.removeEventListener("error", onError);
      window.removeEventListener("unhandledrejection", onRejection);
    };
  }, []);

  // 6. The start-up chain, once per page.
  useEffect(() => {
    void startup.runStartupChain();
  }, [startup]);

  // 7. The guided tour, once everything before it has closed and a tab exists.
  useEffect(() => {
    if (!configLoaded || firstRunOpen || bootSplashOpen || tourOpen) return;
    if (appConfig.features.appOnboardingCompleted || tabs.length === 0) return;
    setTourOpen(true);
  }, [configLoaded, firstRunOpen, bootSplashOpen, tourOpen, appConfig.features.appOnboardingCompleted, tabs.length]);

  // 8-10. Runtime configuration, updates and metrics; the window bridge; the control bridge.
  useEffect(() => {
    const stopUsage = startMainWindowUsage();
    const stopUpdates = startRuntimeConfigAndUpdates();
    return () => {
      stopUsage();
      stopUpdates();
    };
  }, []);
  useEffect(() => installMainWindowBridgeResponder(mainWindowBridgeSources), []);
  useEffect(() => installControlBridge(), []);

  // 11. A note in the debug log whenever the look of the workspace changes.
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

  // 12. The application menu.
  useEffect(
    () =>
      listen<string>(MENU_EVENT, (event) => {
        if (typeof event.payload === "string") void handleMenuEvent(event.payload, menuDeps);
      }),
    [],
  );

  // 13. The start-up display's second chance.
  useStartupDisplaySecondChance(startup.openStartupDisplayAgain);

  // 14. A layout that points at closed tabs is repaired.
  useEffect(() => {
    const store = useTabStore.getState();
    recoverWorkspaceLayout(
      { tabs, activeTabId, workspaceLayout, visibleTabIds },
      { focusTab: store.focusTab, clearWorkspaceLayout: store.clearWorkspaceLayout, requestTerminalLayoutSync, logError },
    );
  }, [tabs, activeTabId, workspaceLayout, visibleTabIds]);

  // 15. Panels around the terminals changed: the terminals fit again.
  const bottomPanels = appConfig.layout.bottomPanels.filter((panel) => panel.visible);
  const leftDockVisible = appConfig.layout.leftPresetDockVisible;
  useEffect(() => requestTerminalLayoutSync("bottom panel visibility changed"), [bottomPanels.length]);
  useEffect(() => requestTerminalLayoutSync("left preset dock visibility changed"), [leftDockVisible]);

  // 16. Keyboard shortcuts.
  useAppShortcuts(shortcutDeps);

  // 17. The size of the workspace.
  useEffect(() => (layoutRef.current ? watchWorkspaceSize(layoutRef.current) : undefined), []);

  // The contact question waits for the language question, the splash and the guided tour: one
  // dialog at a time, and the tour first, since it shows the workspace the question refers to.
  const introductionPending = !configLoaded || firstRunOpen || bootSplashOpen || tourOpen || !appConfig.features.appOnboardingCompleted;

  const finishGuidedTour = () => {
    setTourOpen(false);
    const store = useConfigStore.getState();
    store.updateConfig({ features: { ...store.config.features, appOnboardingCompleted: true } });
    void store.saveConfigOrNotify();
  };

  const toggleLeftPresetDock = () => {
    const store = useConfigStore.getState();
    store.updateConfig({ layout: { leftPresetDockVisible: !store.config.layout.leftPresetDockVisible } });
    void store.saveConfigOrNotify();
  };

  const confirmFirstRunLanguage = (choice: LanguageChoice) => void startup.confirmFirstRunLanguage(choice);

  return (
    <div className="app" data-root="App">
      {bootSplashOpen && <BootSplash onComplete={() => setBootSplashOpen(false)} />}
      {tourOpen && <GuidedTour onFinish={finishGuidedTour} />}
      {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
      <div id="main-content" className="main-content">
        <TabBar />
        <PresetDock variant="top" />
        <div className="workspace-frame">
          <div className="workspace-layout" ref={layoutRef}>
            <LeftPresetDock collapsed={!leftDockVisible} onToggle={toggleLeftPresetDock} />
            <div className="workspace-main" data-onboarding-target="terminal">
              <Group orientation="vertical" className="workspace-shell" onLayoutChanged={() => requestTerminalLayoutSync("workspace shell resize")}>
                <Panel defaultSize={percent(bottomPanels.length > 0 ? TERMINAL_SHARE_WITH_BOTTOM_PANELS : 100)} minSize={percent(MIN_TERMINAL_SHARE)}>
                  <Group
                    orientation="vertical"
                    className="workspace-terminal-shell"
                    onLayoutChanged={() => requestTerminalLayoutSync("workspace terminal resize")}
                  >
                    <Panel defaultSize="100%" minSize={percent(MIN_TERMINAL_SHARE)}>
                      <TerminalWorkspace />
                    </Panel>
                  </Group>
                </Panel>
                {bottomPanels.map((panel) => (
                  <Fragment key={panel.id}>
                    <Separator className="panel-resize-handle" />
                    <Panel defaultSize={percent(panel.size)} minSize={percent(MIN_BOTTOM_PANEL)} maxSize={percent(MAX_BOTTOM_PANEL)}>
                      {panel.type === "presets" && <PresetDock variant="bottom" title={panel.title} />}
                    </Panel>
                  </Fragment>
                ))}
              </Group>
              {startupFailure !== null && tabs.length === 0 && (
                <StartupFailure message={startupFailure} onRetry={() => void startup.runStartupChain()} />
              )}
            </div>
          </div>
        </div>
        <StatusBar />
      </div>
      {isSwitching && (
        <div className="profile-switch-overlay">
          <div className="profile-switch-card">
            <Text fw={600}>Switching profile</Text>
            <Text size="sm">{activeProfile}</Text>
          </div>
        </div>
      )}
      {firstRunOpen && <FirstRunLanguageDialog isSubmitting={firstRunBusy} onContinue={confirmFirstRunLanguage} />}
      <ContactPreferenceGate canAsk={tabs.length > 0 && !introductionPending} />
    </div>
  );
}
