import { useEffect, useState } from "react";
import type { RootProps } from "./bootstrap";
import { getSystemLocale } from "./host/commands";
import { openAssistantWindow, showSettings } from "./host/windows";
import { installMainWindowBridgeResponder } from "./features/windows/mainWindowBridge";
import { errorMessageOf } from "./lib/errors";
import { ErrorNotifications } from "./lib/notifications";
import { logDebug, logError } from "./lib/logger";
import { useGradientBackground } from "./features/themes/gradient";
import { useConfigStore } from "./stores/configStore";

type HostAnswer = { state: "waiting" } | { state: "ok"; locale: string | null } | { state: "error"; message: string };

// The main window's root: for now the host connection check and the doors to the other windows.
export default function App({ windowLabel }: RootProps) {
  const [answer, setAnswer] = useState<HostAnswer>({ state: "waiting" });
  useGradientBackground(useConfigStore((state) => state.config.theme.terminal));

  useEffect(() => {
    logDebug("app", "Main window started", { windowLabel });
    return installMainWindowBridgeResponder();
  }, [windowLabel]);

  useEffect(() => {
    let alive = true;
    getSystemLocale().then(
      (locale) => alive && setAnswer({ state: "ok", locale }),
      (error: unknown) => {
        const message = errorMessageOf(error, "The host did not answer.");
        logError("app", "Could not read the system locale", message);
        if (alive) setAnswer({ state: "error", message });
      },
    );
    return () => {
      alive = false;
    };
  }, []);

  return (
    <main className="marrowlark-root" data-window-label={windowLabel ?? ""} data-root="App">
      <h1>Marrowlark</h1>
      <p data-testid="host-locale">
        {answer.state === "waiting" && "Connecting to the host…"}
        {answer.state === "ok" && `System locale: ${answer.locale ?? "none"}`}
        {answer.state === "error" && `Host error: ${answer.message}`}
      </p>
      <nav>
        <button type="button" data-testid="open-settings" onClick={() => showSettings()}>
          Settings
        </button>
        <button type="button" data-testid="open-assistant" onClick={() => openAssistantWindow().catch(() => undefined)}>
          AI Help
        </button>
      </nav>
      <ErrorNotifications />
    </main>
  );
}
