// The AI Help window's conversation: messages, draft, loading and error, the last request's debug
// snapshot. In memory only; closing the window loses it.
import { create } from "zustand";
import type { AssistantAction } from "./assistantReply";
import type { AssistantDebugSnapshot } from "./assistantService";

export interface ConversationEntry {
  id: string;
  role: "user" | "assistant";
  text: string;
  mode: string;
  createdAt: number;
  /** Assistant messages: the proposed actions and whether text is still arriving. */
  commands?: AssistantAction[];
  isStreaming?: boolean;
  /** The tab the reply was about: its actions run only there. */
  tabId?: string | null;
  ptyId?: number | null;
  tabTitle?: string;
  /** User messages: why the request failed, shown with Retry. */
  requestError?: string;
}

export interface ConversationState {
  isOpen: boolean;
  isLoading: boolean;
  showSettings: boolean;
  includeTerminalContext: boolean;
  error: string | null;
  draft: string;
  messages: ConversationEntry[];
  debugSnapshot: AssistantDebugSnapshot | null;
  setOpen(open: boolean): void;
  toggle(): void;
  setLoading(loading: boolean): void;
  setShowSettings(show: boolean): void;
  setIncludeTerminalContext(include: boolean): void;
  setError(error: string | null): void;
  setDraft(draft: string): void;
  appendUserMessage(text: string, mode: string): string;
  startAssistantMessage(mode: string, tab: { tabId: string | null; ptyId: number | null; tabTitle?: string }): string;
  updateMessage(id: string, fields: Partial<ConversationEntry>): void;
  finalizeAssistantMessage(id: string, answer: string, commands: AssistantAction[]): void;
  removeMessage(id: string): void;
  setDebugSnapshot(snapshot: AssistantDebugSnapshot | null): void;
  patchDebugSnapshot(fields: Partial<AssistantDebugSnapshot>): void;
  clearConversation(): void;
}

export const useConversationStore = create<ConversationState>()((set, get) => ({
  isOpen: false,
  isLoading: false,
  showSettings: false,
  includeTerminalContext: true,
  error: null,
  draft: "",
  messages: [],
  debugSnapshot: null,
  setOpen: (isOpen) => set({ isOpen }),
  toggle: () => set({ isOpen: !get().isOpen }),
  setLoading: (isLoading) => set({ isLoading }),
  setShowSettings: (showSettings) => set({ showSettings }),
  setIncludeTerminalContext: (includeTerminalContext) => set({ includeTerminalContext }),
  setError: (error) => set({ error }),
  setDraft: (draft) => set({ draft }),
  appendUserMessage(text, mode) {
    const id = crypto.randomUUID();
    set({ messages: [...get().messages, { id, role: "user", text, mode, createdAt: Date.now() }], error: null });
    return id;
  },
  startAssistantMessage(mode, tab) {
    const id = crypto.randomUUID();
    const message: ConversationEntry = { id, role: "assistant", text: "", commands: [], mode, createdAt: Date.now(), isStreaming: true, ...tab };
    set({ messages: [...get().messages, message] });
    return id;
  },
  updateMessage(id, fields) {
    set({ messages: get().messages.map((message) => (message.id === id ? { ...message, ...fields } : message)) });
  },
  finalizeAssistantMessage(id, answer, commands) {
    get().updateMessage(id, { text: answer, commands, isStreaming: false });
  },
  removeMessage(id) {
    set({ messages: get().messages.filter((message) => message.id !== id) });
  },
  setDebugSnapshot: (debugSnapshot) => set({ debugSnapshot }),
  patchDebugSnapshot(fields) {
    const current = get().debugSnapshot;
    if (current) set({ debugSnapshot: { ...current, ...fields } });
  },
  clearConversation: () => set({ messages: [], error: null, debugSnapshot: null, isLoading: false }),
}));
