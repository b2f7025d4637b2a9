import { useEffect, useState } from "react";
import type { RootProps } from "./host/windows";
import { listen } from "./host/bridge";
import { writeToPty } from "./host/commands";
import {
  assistantStreamEventName,
  cancelAssistantCompletionStream,
  requestAssistantCompletionStream,
  type AssistantStreamEvent,
} from "./host/assistantCommands";
import { sendWindowBridgeRequest } from "./host/windowBridge";
import { AssistantPanel } from "./features/assistant/AssistantPanel";
import { ApiKeyGuide } from "./features/assistant/ApiKeyGuide";
import { DebugPanel } from "./features/assistant/DebugPanel";
import { SettingsDrawer } from "./features/assistant/SettingsDrawer";
import { createAssistantDrawer, DRAWER_MODEL_TEXTS, type AssistantDrawer } from "./features/assistant/assistantDrawer";
import { testAssistantConnection } from "./features/assistant/assistantService";
import type { ModelDiscovery } from "./features/assistant/modelDiscovery";
import { useModelDiscovery } from "./features/assistant/useModelDiscovery";
import { usedContextLineLimit } from "./features/assistant/assistantSettings";
import { ASSISTANT_SURFACE, createAssistantEngine, type AssistantEngine } from "./features/assistant/assistantEngine";
import { useConversationStore } from "./features/assistant/conversationStore";
import { mirroredTab, mirroredText, startTerminalMirror } from "./features/assistant/terminalMirror";
import { startWindowConfiguration, useConfigStore, windowConfigurationLoaded } from "./stores/configStore";
import { notify } from "./lib/notify";
import { trackEvent } from "./lib/usage";
import { logDebug } from "./lib/logger";

function createWindowDrawer(models: ModelDiscovery): AssistantDrawer {
  return createAssistantDrawer({
    assistantConfig: () => useConfigStore.getState().config.assistant,
    saveAssistant: (partial) => useConfigStore.getState().updateConfig({ assistant: partial }),
    setIncludeTerminalContext: (include) => useConversationStore.getState().setIncludeTerminalContext(include),
    setError: (message) => useConversationStore.getState().setError(message),
    testAssistantConnection,
    models,
    notify,
    track: trackEvent,
  });
}

/** Waits for the window's first configuration load, so a key that is only loading is not taken for a missing one. */
function useConfigurationReady(): boolean {
  const [ready, setReady] = useState(false);
  useEffect(() => {
    let mounted = true;
    void windowConfigurationLoaded().then(() => mounted && setReady(true));
    return () => {
      mounted = false;
    };
  }, []);
  return ready;
}

function createWindowEngine(): AssistantEngine {
  return createAssistantEngine({
    assistantConfig: () => useConfigStore.getState().config.assistant,
    mirror: mirroredTab,
    mirrorText: mirroredText,
    listenStream: (requestId, handler) => listen<AssistantStreamEvent>(assistantStreamEventName(requestId), (event) => handler(event.payload)),
    streamCompletion: requestAssistantCompletionStream,
    cancelStream: cancelAssistantCompletionStream,
    writeToPty,
    saveIncludeTerminalContext: (include) => useConfigStore.getState().updateConfig({ assistant: { includeTerminalContext: include } }),
    notify,
    track: trackEvent,
  });
}

// The AI Help window's root: the configuration, the mirror of the main window's active tab and
// the panel that talks about it.
export default function DetachedAssistantWindow({ windowLabel }: RootProps) {
  const [engine] = useState(createWindowEngine);
  const contextLineLimit = useConfigStore((state) => usedContextLineLimit(state.config.assistant));
  const includeSetting = useConfigStore((state) => state.config.assistant.includeTerminalContext);
  const keyMissing = useConfigStore((state) => state.config.assistant.apiKey.trim() === "");
  const debugPanel = useConfigStore((state) => state.config.features.assistantDebugPanel);
  const showSettings = useConversationStore((state) => state.showSettings);
  const [guideDismissed, setGuideDismissed] = useState(false);
  const ready = useConfigurationReady();
  const guide = ready && keyMissing && !guideDismissed;
  const drawerShown = ready && !guide && showSettings;
  // The active provider's list lives with the window, so closing the drawer keeps it; it loads while the drawer is shown.
  const { discovery: drawerModels } = useModelDiscovery({ select: (assistant) => assistant, texts: DRAWER_MODEL_TEXTS, autoLoad: drawerShown });
  const [drawer] = useState(() => createWindowDrawer(drawerModels));

  useEffect(() => {
    logDebug("assistant", "AI Help window started", { windowLabel });
    useConversationStore.getState().setOpen(true);
    trackEvent("ai_help_opened", { surface: ASSISTANT_SURFACE });
    startWindowConfiguration();
    return () => {
      trackEvent("ai_help_closed", { surface: ASSISTANT_SURFACE });
      engine.dispose();
      useConversationStore.getState().setOpen(false);
    };
  }, [engine, windowLabel]);

  useEffect(() => {
    useConversationStore.getState().setIncludeTerminalContext(includeSetting);
  }, [includeSetting]);

  // The connection status follows the settings whether or not the drawer is open (the model list through its discovery).
  useEffect(
    () =>
      useConfigStore.subscribe((state, previous) => {
        if (state.config.assistant !== previous.config.assistant) drawer.configChanged(previous.config.assistant, state.config.assistant);
      }),
    [drawer],
  );

  // The guide comes back whenever the key becomes blank.
  useEffect(() => {
    if (keyMissing) setGuideDismissed(false);
  }, [keyMissing]);

  useEffect(
    () => startTerminalMirror((maxLines) => sendWindowBridgeRequest("assistant:get-terminal-context", { maxLines }), contextLineLimit),
    [contextLineLimit],
  );

  return (
    <main className="marrowlark-root" data-window-label={windowLabel ?? ""} data-root="DetachedAssistantWindow">
      {!ready ? null : guide ? (
        <ApiKeyGuide
          onContinue={() => {
            setGuideDismissed(true);
            useConversationStore.getState().setShowSettings(true);
          }}
        />
      ) : (
        <div className="assistant-window">
          <AssistantPanel engine={engine} />
          {drawerShown ? <SettingsDrawer drawer={drawer} /> : null}
          {debugPanel ? <DebugPanel /> : null}
        </div>
      )}
    </main>
  );
}
