// Per tab: the recent raw output, the last input, the last widget snapshot and their times. Lives
// in the page's memory only; the terminal panes fill it, the assistant and the stall watch read it.
import { create } from "zustand";
import { cleanTerminalText } from "../lib/cleanTerminalText";
import { OutputTail } from "../lib/outputTail";

/** Characters (UTF-16 code units) of raw output kept per tab. */
export const PLAIN_TEXT_TAIL_LIMIT = 100_000;
/** Characters of cleaned text that `getRecentText` answers by default. */
export const DEFAULT_RECENT_TEXT_LIMIT = 10_000;
/** Lines that `getRecentTextByLines` answers by default. */
export const DEFAULT_RECENT_LINES = 120;

export interface TerminalTextSession {
  readonly plainTextTail: string;
  readonly serializedSnapshot: string;
  readonly lastInput: string;
  readonly lastInputAt: number;
  readonly lastOutputAt: number;
  readonly lastUpdatedAt: number;
}

// The tail text is joined only when read, so appending stays proportional to the chunk.
class SessionRecord implements TerminalTextSession {
  constructor(
    readonly tail: OutputTail,
    readonly serializedSnapshot: string,
    readonly lastInput: string,
    readonly lastInputAt: number,
    readonly lastOutputAt: number,
    readonly lastUpdatedAt: number,
  ) {}

  get plainTextTail(): string {
    return this.tail.text();
  }
}

// A serializer builds its text by concatenation, and the script engine keeps such a string as the
// tree of its pieces (one a cell or a line: ~100,000 after a full scrollback, several megabytes)
// until something reads its characters. Reading one joins it into a single buffer, and the pieces
// become garbage; the read's result decides what is returned (the same text either way), so an
// optimising compiler cannot drop it as unused.
function joined(text: string): string {
  return Number.isNaN(text.charCodeAt(0)) ? "" : text;
}

function freshSession(now: number): SessionRecord {
  return new SessionRecord(OutputTail.empty, "", "", 0, 0, now);
}

export interface TerminalTextState {
  sessions: Readonly<Record<string, TerminalTextSession>>;
  appendOutput(tabId: string, chunk: string): void;
  appendInput(tabId: string, text: string): void;
  setSerializedSnapshot(tabId: string, text: string): void;
  clearSession(tabId: string): void;
  /** The tab's session has closed: its record keeps only the tail, in one string of its own. */
  retireSession(tabId: string): void;
  resetSessions(): void;
  getRecentText(tabId: string, limit?: number): string;
  getRecentTextByLines(tabId: string, lines?: number): string;
}

export const useTerminalTextStore = create<TerminalTextState>()((set, get) => {
  const current = (tabId: string, now: number): SessionRecord => (get().sessions[tabId] as SessionRecord | undefined) ?? freshSession(now);

  const put = (tabId: string, record: SessionRecord) => set((state) => ({ sessions: { ...state.sessions, [tabId]: record } }));

  const cleanedTail = (tabId: string): string => {
    const record = get().sessions[tabId];
    return record ? cleanTerminalText(record.plainTextTail) : "";
  };

  return {
    sessions: {},

    appendOutput(tabId, chunk) {
      const now = Date.now();
      const old = current(tabId, now);
      const tail = old.tail.append(chunk, PLAIN_TEXT_TAIL_LIMIT);
      put(tabId, new SessionRecord(tail, old.serializedSnapshot, old.lastInput, old.lastInputAt, now, now));
    },

    appendInput(tabId, text) {
      const now = Date.now();
      const old = current(tabId, now);
      put(tabId, new SessionRecord(old.tail, old.serializedSnapshot, text, now, old.lastOutputAt, now));
    },

    setSerializedSnapshot(tabId, text) {
      const now = Date.now();
      const old = current(tabId, now);
      put(tabId, new SessionRecord(old.tail, joined(text), old.lastInput, old.lastInputAt, old.lastOutputAt, now));
    },

    clearSession(tabId) {
      put(tabId, freshSession(Date.now()));
    },

    retireSession(tabId) {
      const old = get().sessions[tabId] as SessionRecord | undefined;
      if (!old) return;
      put(tabId, new SessionRecord(old.tail.detached(), "", old.lastInput, old.lastInputAt, old.lastOutputAt, old.lastUpdatedAt));
    },

    resetSessions() {
      set({ sessions: {} });
    },

    getRecentText(tabId, limit = DEFAULT_RECENT_TEXT_LIMIT) {
      const text = cleanedTail(tabId);
      return text.length > limit ? text.slice(text.length - limit) : text;
    },

    getRecentTextByLines(tabId, lines = DEFAULT_RECENT_LINES) {
      const text = cleanedTail(tabId);
      if (text === "") return "";
      const all = text.split("\n");
      return all.length > lines ? all.slice(all.length - lines).join("\n") : text;
    },
  };
});

/** Characters the tab's record keeps in memory: its output tail with what is behind it, and its snapshot. */
export function heldCharacters(tabId: string): number {
  const record = useTerminalTextStore.getState().sessions[tabId] as SessionRecord | undefined;
  return record ? record.tail.retained + record.serializedSnapshot.length : 0;
}
