// The main window's root: the terminal workspace and its dialogs. It wires the stores into the
// window's actions and start-up chain, and starts the window's services from one hook.
import "./App.css";
import { Alert, Button, Stack, Text } from "@mantine/core";
import { Fragment, lazy, Suspense, useEffect, useRef, useState } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import type { RootProps } from "./host/windows";
import { openExternalLink } from "./host/commands";
import { showSettings } from "./features/windows/openWindows";
import { LeftPresetDock, PresetDock } from "./features/presets/PresetDock";
import { coolStuffLink } from "./config/coolStuffLinks";
import { installGuideRequest } from "./features/display/displayContent";
import { loadStartupDisplay } from "./features/display/startupFeed";
import { useWorkspaceEffects } from "./features/effects/workspaceEffects";
import { ContactPreferenceGate } from "./features/feedback/ContactPreferenceGate";
import { useStallRecovery } from "./features/stallRecovery/useStallRecovery";
import type { MenuActionDeps } from "./features/app/menuActions";
import { useMainWindowServices } from "./features/app/mainWindowServices";
import type { AppShortcutDeps } from "./features/shortcuts/appShortcuts";
import { createStartup, type Startup } from "./features/app/startup";
import { takePreparedStart } from "./features/app/preparedStart";
import type { LanguageChoice } from "./features/localization/FirstRunLanguageDialog";
import { readClipboard, writeClipboard } from "./features/terminal/clipboard";
import { configTextZoom } from "./features/terminal/fontZoom";
import { requestTerminalLayoutSync } from "./features/terminal/layoutSync";
import { terminalRegistry } from "./stores/terminalRegistry";
import { StatusBar } from "./features/statusBar/StatusBar";
import { TabBar } from "./features/workspace/TabBar";
import { TerminalWorkspace } from "./features/workspace/TerminalWorkspace";
import { useGradientBackground } from "./features/themes/gradient";
import { logDebug, logError } from "./lib/logger";
import { notify } from "./lib/notify";
import { useConfigStore } from "./stores/configStore";
import { useProfileStore } from "./stores/profileStore";
import { useTabStore } from "./stores/tabStore";

// Shown only on a first run, once, or when asked for: each loads as its own chunk when first drawn.
const loadBootSplash = () => import("./features/onboarding/BootSplash");
const BootSplash = lazy(() => loadBootSplash().then((m) => ({ default: m.BootSplash })));
const GuidedTour = lazy(() => import("./features/onboarding/GuidedTour").then((m) => ({ default: m.GuidedTour })));
const AboutDialog = lazy(() => import("./features/onboarding/AboutDialog").then((m) => ({ default: m.AboutDialog })));
const FirstRunLanguageDialog = lazy(() => import("./features/localization/FirstRunLanguageDialog").then((m) => ({ default: m.FirstRunLanguageDialog })));

/** The first panel of the workspace shell while a bottom panel shows below it. */
const TERMINAL_SHARE_WITH_BOTTOM_PANELS = 82;
const MIN_TERMINAL_SHARE = 20;
const MIN_BOTTOM_PANEL = 12;
const MAX_BOTTOM_PANEL = 45;

const percent = (size: number) => `${size}%`;
const config = () => useConfigStore.getState().config;

/** What the menu items and the shortcuts act on: the window's stores, and the about dialog's opener. */
function mainWindowActionDeps(openAbout: () => void): MenuActionDeps & AppShortcutDeps {
  return {
    tabIds: () => useTabStore.getState().tabs.map((tab) => tab.id),
    activeTabId: () => useTabStore.getState().activeTabId,
    addTab: () => useTabStore.getState().addTab(),
    removeTab: (tabId) => useTabStore.getState().removeTab(tabId),
    focusTab: (tabId) => useTabStore.getState().focusTab(tabId),
    splitPane: (orientation) => useTabStore.getState().splitPane(orientation),
    toggleSplit: () => useTabStore.getState().toggleSplit(),
    copySelection: (tabId) => terminalRegistry.copySelection(tabId),
    pasteText: (tabId, text) => terminalRegistry.pasteText(tabId, text),
    clear: (tabId) => terminalRegistry.clear(tabId),
    selectAll: (tabId) => terminalRegistry.selectAll(tabId),
    readClipboard,
    writeClipboard,
    showSettings,
    openAbout,
    ...configTextZoom,
    openInstallGuide: () => {
      const request = installGuideRequest();
      if (request) useTabStore.getState().openDisplayTab(request);
    },
    coolStuffLink,
    openExternalLink,
    notify,
    keyboard: () => config().keyboard,
    logDebug,
    logError,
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
  const isSwitching = useProfileStore((s) => s.isSwitching);
  const activeProfile = useProfileStore((s) => s.activeProfile);

  const startupRef = useRef<Startup | null>(null);
  if (!startupRef.current) {
    startupRef.current = createStartup({
      logDebug,
      logError,
      takePreparedStart,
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
      // The splash's chunk is in before it opens, so the first tab is never drawn without it.
      openBootSplash: async () => {
        await loadBootSplash().catch(() => undefined);
        setBootSplashOpen(true);
      },
      setStartupFailure,
    });
  }
  const startup = startupRef.current;
  const [actions] = useState(() => mainWindowActionDeps(() => setAboutOpen(true)));

  useGradientBackground(appConfig.theme.terminal);
  useWorkspaceEffects();
  useStallRecovery();
  useMainWindowServices({ actions, startup, workspace: layoutRef });

  // The guided tour, once everything before it has closed and a tab exists.
  useEffect(() => {
    if (!configLoaded || firstRunOpen || bootSplashOpen || tourOpen) return;
    if (appConfig.features.appOnboardingCompleted || tabs.length === 0) return;
    setTourOpen(true);
  }, [configLoaded, firstRunOpen, bootSplashOpen, tourOpen, appConfig.features.appOnboardingCompleted, tabs.length]);

  const bottomPanels = appConfig.layout.bottomPanels.filter((panel) => panel.visible);
  const leftDockVisible = appConfig.layout.leftPresetDockVisible;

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
      <Suspense fallback={null}>
        {bootSplashOpen && <BootSplash onComplete={() => setBootSplashOpen(false)} />}
        {tourOpen && <GuidedTour onFinish={finishGuidedTour} />}
        {aboutOpen && <AboutDialog onClose={() => setAboutOpen(false)} />}
      </Suspense>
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
              {startupFailure !== null && tabs.length === 0 && <StartupFailure message={startupFailure} onRetry={() => void startup.runStartupChain()} />}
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
      <Suspense fallback={null}>
        {firstRunOpen && <FirstRunLanguageDialog isSubmitting={firstRunBusy} onContinue={confirmFirstRunLanguage} />}
        <ContactPreferenceGate canAsk={tabs.length > 0 && !introductionPending} />
      </Suspense>
    </div>
  );
}
