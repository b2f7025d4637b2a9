import { useEffect, useState } from "react";
import type { RootProps } from "./bootstrap";
import { sendWindowBridgeRequest } from "./host/windowBridge";
import type { TerminalContext } from "./features/windows/mainWindowBridge";
import { errorMessageOf } from "./lib/errors";
import { startWindowConfiguration } from "./stores/configStore";
import { logDebug, logWarn } from "./lib/logger";

// The fewest lines of terminal output the AI Help window asks the main window for.
const TERMINAL_CONTEXT_LINES = 400;

type ContextState = { state: "waiting" } | { state: "ok"; context: TerminalContext } | { state: "none" };

// The AI Help window's root: asks the main window for its active tab until the chat fills it.
export default function DetachedAssistantWindow({ windowLabel }: RootProps) {
  const [context, setContext] = useState<ContextState>({ state: "waiting" });

  useEffect(() => startWindowConfiguration(), []);

  useEffect(() => {
    logDebug("assistant", "AI Help window started", { windowLabel });
    let alive = true;
    sendWindowBridgeRequest<TerminalContext>("assistant:get-terminal-context", { maxLines: TERMINAL_CONTEXT_LINES }).then(
      (answer) => alive && setContext({ state: "ok", context: answer }),
      (error: unknown) => {
        // Without an answer the window works with an empty context of its own.
        logWarn("assistant", "Could not read the terminal context", errorMessageOf(error, "no answer"));
        if (alive) setContext({ state: "none" });
      },
    );
    return () => {
      alive = false;
    };
  }, [windowLabel]);

  const tab = context.state === "ok" && context.context.activeTabId !== null ? context.context : null;
  return (
    <main className="marrowlark-root" data-window-label={windowLabel ?? ""} data-root="DetachedAssistantWindow">
      <h1>AI Help</h1>
      <p data-testid="assistant-terminal" data-context-state={context.state}>
        {tab ? `${tab.tabTitle ?? "Terminal"} · ${tab.shell ?? "default"}` : "No terminal selected"}
      </p>
    </main>
  );
}
