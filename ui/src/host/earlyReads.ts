// The host reads the main window's start-up chain begins with, and the PTY id of its first tab,
// asked for together as soon as the page runs: their answers are then on their way while the
// window's code loads and renders. Each answer is taken once, by the first load (or tab) that
// needs it; later ones ask the host again. An id the host hands out is only the next number of its
// count, so one asked for early and never used costs nothing.
import * as commands from "./commands";

export interface EarlyReads {
  activeProfile: Promise<string>;
  profiles: Promise<string[]>;
  configText: Promise<string>;
  themeIds: Promise<string[]>;
  ptyId: Promise<number>;
}

let pending: Partial<EarlyReads> = {};

function early<T>(read: () => Promise<T>): Promise<T> {
  const answer = read();
  // Whoever takes it sees a failure; one never taken is no unhandled rejection.
  answer.catch(() => undefined);
  return answer;
}

/** Sends the reads; only the main window's page calls this, once, before its root is loaded. */
export function startEarlyReads(): void {
  pending = {
    activeProfile: early(commands.getActiveProfile),
    profiles: early(commands.listProfiles),
    configText: early(commands.loadConfig),
    themeIds: early(commands.listCustomThemeIds),
    ptyId: early(commands.createPtyId),
  };
}

/** The early answer for `key` if it is still waiting to be used, else a new read. */
export function readOnce<K extends keyof EarlyReads>(key: K, read: () => EarlyReads[K]): EarlyReads[K] {
  const answer = pending[key];
  if (answer === undefined) return read();
  delete pending[key];
  return answer as EarlyReads[K];
}

/** The early answer for `key` without taking it; none when it was never asked for or is taken. */
export function peekEarly<K extends keyof EarlyReads>(key: K): EarlyReads[K] | undefined {
  return pending[key] as EarlyReads[K] | undefined;
}
