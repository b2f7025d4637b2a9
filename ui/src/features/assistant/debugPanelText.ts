// The texts of the AI debug panel: each section of the last request's snapshot as the panel shows
// it, with every API key masked (a key can reach a snapshot through the terminal text, the
// conversation, the provider's reply or an error it quotes).
import { maskSecrets } from "../../lib/secretMask";
import type { AssistantDebugSnapshot } from "./assistantService";

export interface DebugSection {
  title: string;
  note?: string;
  text: string;
}

export const NO_REQUEST_YET = "(no request sent yet)";

// The panel renders again for every streamed piece of the reply; the request's own parts do not
// change meanwhile, so their text is made once per object.
const jsonTexts = new WeakMap<object, string>();
function json(value: object): string {
  let text = jsonTexts.get(value);
  if (text === undefined) {
    text = JSON.stringify(value, null, 2);
    jsonTexts.set(value, text);
  }
  return text;
}

function authorOf(role: string): string {
  if (role === "assistant") return "AI Help";
  if (role === "user") return "You";
  return role;
}

/** The panel's seven sections for `snapshot`, masked with `secrets`. */
export function debugPanelSections(
  snapshot: AssistantDebugSnapshot | null,
  secrets: Iterable<string>,
  formatTime: (ms: number) => string = (ms) => new Date(ms).toLocaleTimeString(),
): DebugSection[] {
  const of = (text: (s: AssistantDebugSnapshot) => string) => (snapshot ? text(snapshot) : NO_REQUEST_YET);
  const sections: DebugSection[] = [
    {
      title: "Request summary",
      text: of(({ provider, endpoint, model, temperature, includeTerminalContext, streaming }) =>
        json({ provider, endpoint, model, temperature, includeTerminalContext, streaming }),
      ),
    },
    { title: "Messages sent to provider", text: of((s) => json(s.requestMessages)) },
    {
      title: "Terminal context sent",
      text: of((s) => (s.terminalContext ? json(s.terminalContext) : "(terminal context not included in the last request)")),
    },
    {
      title: "UI chat history snapshot",
      note: "The system prompt and the latest user prompt are sent today. Recent AI Help history is folded into that latest user prompt, but earlier turns are not yet sent as separate provider messages.",
      text: of((s) =>
        s.uiConversation.length === 0
          ? "(no conversation history captured)"
          : s.uiConversation.map((m) => `[${formatTime(m.createdAt)}] ${authorOf(m.role)} (${m.mode})\n${m.text}`).join("\n\n"),
      ),
    },
    { title: "Raw provider output", text: of((s) => s.rawResponse || "(no streamed output yet)") },
    { title: "Rendered answer", text: of((s) => s.renderedResponse || "(no rendered answer yet)") },
    { title: "Last error", text: of((s) => s.error ?? "(none)") },
  ];
  const forms = [...secrets];
  return sections.map((section) => ({ ...section, text: maskSecrets(section.text, forms) }));
}
