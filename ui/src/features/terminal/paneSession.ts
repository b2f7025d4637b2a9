// A pane's session with the host, apart from the widget: how it is started, how its output is
// acknowledged, and how a started session that no pane shows keeps its output moving (into the
// text store, acknowledged) until a pane returns.
import { ackPtyOutput, spawnPty, spawnPtyWithShell } from "../../host/commands";
import { listenPtyExit, listenPtyOutput } from "../../host/ptyEvents";
import { errorMessageOf } from "../../lib/errors";
import { logWarn } from "../../lib/logger";
import { hasAttachedPane, hasPtyExited, isPtySpawned, markPtyExited, onPtyForgotten } from "../../stores/spawnedPtys";
import type { TerminalTab } from "../../stores/tabStore";
import { PLAIN_TEXT_TAIL_LIMIT, useTerminalTextStore } from "../../stores/terminalTextStore";
import { dropDetachedOutput, keepWhileDetached, type ScreenSize } from "./outputPipe";

const SCOPE = "terminal";

export const PROCESS_EXITED_LINE = "\r\n\x1b[31m[Process exited]\x1b[0m";
export function spawnFailedLine(message: string): string {
  return `\r\n\x1b[31m[Failed to spawn process: ${message}]\x1b[0m`;
}

/** Starts the tab's shell (its own shell or folder when it has one) at the given size. */
export function spawnTabSession(ptyId: number, tab: TerminalTab | undefined, cols: number, rows: number): Promise<null> {
  const shell = tab?.shell && tab.shell !== "default" ? tab.shell : null;
  const cwd = tab?.cwd ?? null;
  return shell !== null || cwd !== null ? spawnPtyWithShell(ptyId, cols, rows, shell, cwd) : spawnPty(ptyId, cols, rows);
}

export function acknowledgeOutput(ptyId: number, units: number): void {
  ackPtyOutput(ptyId, units).catch((error: unknown) => logWarn(SCOPE, "Failed to acknowledge PTY output", errorMessageOf(error, "unknown error")));
}

let droppingClosedSessions = false;

/**
 * A started session that no pane listens to keeps its output moving, into the text store, until a
 * pane returns. `unparsed` is what the leaving pane received but had not drawn.
 */
export function keepDetachedSessionMoving(ptyId: number, tabId: string, unparsed: string, size: ScreenSize | null): void {
  if (!isPtySpawned(ptyId) || hasAttachedPane(ptyId)) return;
  if (!droppingClosedSessions) {
    // A closed session's kept output goes with it.
    onPtyForgotten(dropDetachedOutput);
    droppingClosedSessions = true;
  }
  keepWhileDetached(
    ptyId,
    {
      listen: hasPtyExited(ptyId) ? () => () => {} : detachedOutputListener(ptyId),
      store: (chunk) => useTerminalTextStore.getState().appendOutput(tabId, chunk),
      ack: (units) => acknowledgeOutput(ptyId, units),
    },
    { unparsed, exitLine: PROCESS_EXITED_LINE + "\r\n", limit: PLAIN_TEXT_TAIL_LIMIT, size },
  );
}

function detachedOutputListener(ptyId: number) {
  return (onChunk: (chunk: string) => void, onExit: () => void) => {
    const stopOutput = listenPtyOutput(ptyId, onChunk);
    const stopExit = listenPtyExit(ptyId, () => {
      markPtyExited(ptyId);
      onExit();
    });
    return () => {
      stopOutput();
      stopExit();
    };
  };
}
