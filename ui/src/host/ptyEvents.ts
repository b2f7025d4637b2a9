// The host's events for one terminal session: its output chunks and the end of its output.
import { listen, type Unlisten } from "./bridge";

export const ptyOutputEvent = (ptyId: number) => `pty-output-${ptyId}`;
export const ptyExitEvent = (ptyId: number) => `pty-exit-${ptyId}`;

/** Calls `onChunk` with each output chunk of the session (a payload that is no text counts as empty). */
export function listenPtyOutput(ptyId: number, onChunk: (chunk: string) => void): Unlisten {
  return listen<unknown>(ptyOutputEvent(ptyId), (event) => onChunk(typeof event.payload === "string" ? event.payload : ""));
}

/** Calls `onExit` once the session's output has ended. */
export function listenPtyExit(ptyId: number, onExit: () => void): Unlisten {
  return listen(ptyExitEvent(ptyId), () => onExit());
}
