import { useEffect, useState } from "react";
import type { RootProps } from "./bootstrap";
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
import { ASSISTANT_SURFACE, createAssistantEngine, type AssistantEngine } from "./features/assistant/assistantEngine";
import { useConversationStore } from "./features/assistant/conversationStore";
import { mirroredTab, mirroredText, startTerminalMirror } from "./features/assistant/terminalMirror";
import { startWindowConfiguration, useConfigStore } from "./stores/configStore";
import { notify } from "./lib/notify";
import { trackEvent } from "./lib/usage";
import { logDebug } from "./lib/logger";

function createWindowEngine(): AssistantEngine {
  return createAssistantEngine({
    assistantConfig: () => useConfigStore.getState().config.assistant,
    mirror: mirroredTab,
    mirrorText: mirroredText,
    listenStream: (requestId, handler) =>
      listen<AssistantStreamEvent>(assistantStreamEventName(requestId), (event) => handler(event.payload)),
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
  const contextLineLimit = useConfigStore((state) => state.config.assistant.contextLineLimit);
  const includeSetting = useConfigStore((state) => state.config.assistant.includeTerminalContext);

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

  useEffect(
    () => startTerminalMirror((maxLines) => sendWindowBridgeRequest("assistant:get-terminal-context", { maxLines }), contextLineLimit),
    [contextLineLimit],
  );

  return (
    <main className="marrowlark-root" data-window-label={windowLabel ?? ""} data-root="DetachedAssistantWindow">
      <AssistantPanel engine={engine} />
    </main>
  );
}
