import { describe, expect, it } from "vitest";
import type { AssistantDebugSnapshot } from "./assistantService";
import { debugPanelSections } from "./debugPanelText";

const snapshot: AssistantDebugSnapshot = {
  requestId: "r",
  createdAt: 0,
  provider: "custom",
  endpoint: "https://h/v1/chat/completions",
  model: "m",
  temperature: 0.2,
  streaming: true,
  includeTerminalContext: false,
  terminalContext: null,
  requestMessages: [
    { role: "system", content: "s" },
    { role: "user", content: "u" },
  ],
  uiConversation: [
    { role: "user", text: "hi", mode: "chat", createdAt: 1 },
    { role: "assistant", text: "hello", mode: "explain-output", createdAt: 2 },
    { role: "tool" as "user", text: "x", mode: "chat", createdAt: 3 },
  ],
  rawResponse: "",
  renderedResponse: "",
  responseModel: null,
  error: null,
};

describe("debug panel sections", () => {
  it("show the summary, the messages and the history in their forms, and say what is missing", () => {
    const sections = debugPanelSections(snapshot, [], (ms) => `t${ms}`);
    expect(sections.map((s) => s.title)).toEqual([
      "Request summary",
      "Messages sent to provider",
      "Terminal context sent",
      "UI chat history snapshot",
      "Raw provider output",
      "Rendered answer",
      "Last error",
    ]);
    expect(JSON.parse(sections[0].text)).toEqual({
      provider: "custom",
      endpoint: "https://h/v1/chat/completions",
      model: "m",
      temperature: 0.2,
      includeTerminalContext: false,
      streaming: true,
    });
    expect(sections[0].text).toContain('\n  "provider"');
    expect(sections.slice(2).map((s) => s.text)).toEqual([
      "(terminal context not included in the last request)",
      "[t1] You (chat)\nhi\n\n[t2] AI Help (explain-output)\nhello\n\n[t3] tool (chat)\nx",
      "(no streamed output yet)",
      "(no rendered answer yet)",
      "(none)",
    ]);
    expect(debugPanelSections({ ...snapshot, uiConversation: [] }, [])[3].text).toBe("(no conversation history captured)");
  });
});
