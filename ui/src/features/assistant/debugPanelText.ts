// The texts of the AI debug panel: each section of the last request's snapshot as the panel shows
// it, with every API key masked (a key can reach a snapshot through the terminal text, the
// conversation, the provider's reply or an error it quotes).
import { maskSecrets } from "../../lib/secretMask";
import type { AssistantDebugSnapshot } from "./assistantService";
import { translations } from "../localization/i18n";

export interface DebugSection {
  title: string;
  note?: string;
  text: string;
}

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
  if (role === "assistant") return translations.t("assistantOverlay.title");
  if (role === "user") return translations.t("assistantOverlay.you");
  return role;
}

/** The panel's seven sections for `snapshot`, masked with `secrets`. */
export function debugPanelSections(
  snapshot: AssistantDebugSnapshot | null,
  secrets: Iterable<string>,
  formatTime: (ms: number) => string = (ms) => new Date(ms).toLocaleTimeString(),
): DebugSection[] {
  const t = translations.t;
  const of = (text: (s: AssistantDebugSnapshot) => string) => (snapshot ? text(snapshot) : t("assistantOverlay.debugNoRequest"));
  const sections: DebugSection[] = [
    {
      title: t("assistantOverlay.debugRequestSummary"),
      text: of(({ provider, endpoint, model, temperature, includeTerminalContext, streaming }) =>
        json({ provider, endpoint, model, temperature, includeTerminalContext, streaming }),
      ),
    },
    { title: t("assistantOverlay.debugMessagesSent"), text: of((s) => json(s.requestMessages)) },
    {
      title: t("assistantOverlay.debugContextSent"),
      text: of((s) => (s.terminalContext ? json(s.terminalContext) : t("assistantOverlay.debugNoContext"))),
    },
    {
      title: t("assistantOverlay.debugHistory"),
      note: t("assistantOverlay.debugHistoryNote"),
      text: of((s) =>
        s.uiConversation.length === 0
          ? t("assistantOverlay.debugNoHistory")
          : s.uiConversation.map((m) => `[${formatTime(m.createdAt)}] ${authorOf(m.role)} (${m.mode})\n${m.text}`).join("\n\n"),
      ),
    },
    { title: t("assistantOverlay.debugRawOutput"), text: of((s) => s.rawResponse || t("assistantOverlay.debugNoStreamed")) },
    { title: t("assistantOverlay.debugRenderedAnswer"), text: of((s) => s.renderedResponse || t("assistantOverlay.debugNoRendered")) },
    { title: t("assistantOverlay.debugLastError"), text: of((s) => s.error ?? t("assistantOverlay.debugNone")) },
  ];
  const forms = [...secrets];
  return sections.map((section) => ({ ...section, text: maskSecrets(section.text, forms) }));
}
