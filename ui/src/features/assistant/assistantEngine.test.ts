import { beforeEach, describe, expect, it } from "vitest";
import { createDefaultConfig, type AssistantConfig } from "../../config/schema";
import type { AssistantStreamEvent } from "../../host/assistantCommands";
import { pendingLine, reviewWithPendingLine } from "./actionReview";
import { createAssistantEngine, type EngineDeps } from "./assistantEngine";
import type { AssistantAction } from "./assistantReply";
import { useConversationStore } from "./conversationStore";
import type { MirroredTab } from "./terminalMirror";

type Stream = { id: string; userPrompt: string; resolve(): void; reject(error: unknown): void };

function tab(fields: Partial<MirroredTab> = {}): MirroredTab {
  return {
    tabId: "t1",
    ptyId: 7,
    title: "term1",
    shell: "bash",
    plainTextTail: "$ ",
    lastInput: "",
    lastInputAt: 0,
    lastOutputAt: 1,
    lastUpdatedAt: 1,
    idleDetectionEnabled: false,
    ...fields,
  };
}

/** `cancelEndsStream` false: the provider finishes its reply even though Stop was asked for. */
function setup(config: Partial<AssistantConfig> = {}, { cancelEndsStream = true } = {}) {
  const assistant = { ...createDefaultConfig("unix").assistant, apiKey: "key", endpoint: "http://127.0.0.1:1/v1/chat/completions", ...config };
  const state = { tab: tab() as MirroredTab | null };
  const listeners = new Map<string, (event: AssistantStreamEvent) => void>();
  const streams: Stream[] = [];
  const writes: [number, string][] = [];
  const notices: [string, string][] = [];
  const events: [string, Record<string, unknown>][] = [];
  const cancelled: string[] = [];
  let now = 1_000_000;
  const deps: EngineDeps = {
    assistantConfig: () => assistant,
    mirror: () => state.tab,
    mirrorText: () => (state.tab ? { plainTextTail: state.tab.plainTextTail, lastOutputAt: state.tab.lastOutputAt } : null),
    listenStream: (id, handler) => {
      listeners.set(id, handler);
      return () => listeners.delete(id);
    },
    streamCompletion: (id, request) =>
      new Promise((resolve, reject) => streams.push({ id, userPrompt: request.userPrompt, resolve: () => resolve(null), reject })),
    cancelStream: async (id) => {
      cancelled.push(id);
      if (cancelEndsStream) streams.find((s) => s.id === id)?.reject("AI Help request stopped.");
      return true;
    },
    writeToPty: async (ptyId, data) => {
      writes.push([ptyId, data]);
      // The shell answers the command a moment later.
      if (state.tab) state.tab = { ...state.tab, plainTextTail: `${state.tab.plainTextTail}${data.trim()}\nok\n$ `, lastOutputAt: now };
      return null;
    },
    saveIncludeTerminalContext: () => {},
    notify: (color, message) => notices.push([color, message]),
    track: (name, props) => events.push([name, props]),
    clock: { now: () => now, sleep: async (ms) => void (now += ms) },
  };
  const engine = createAssistantEngine(deps);
  const delta = (text: string, model: string | null = "m-reply") => {
    const last = streams[streams.length - 1];
    listeners.get(last.id)?.({ requestId: last.id, eventType: "delta", delta: text, model, error: null });
  };
  const flush = () => new Promise((resolve) => setTimeout(resolve, 0));
  return { engine, state, streams, writes, notices, events, cancelled, delta, flush, names: () => events.map(([name]) => name) };
}

const messages = () => useConversationStore.getState().messages;
const reply = (answer: string, command?: string) =>
  `<answer>${answer}</answer><commands>${command ? JSON.stringify([{ label: "Go", kind: "command", command, sendEnter: false }]) : "[]"}</commands>`;

beforeEach(() => {
  useConversationStore.setState({ messages: [], isLoading: false, error: null, draft: "", debugSnapshot: null, includeTerminalContext: true });
});

describe("asking", () => {
  it("streams the answer in, then shows it with its actions", async () => {
    const t = setup();
    const asked = t.engine.ask("What is here?", "chat");
    expect(useConversationStore.getState().isLoading).toBe(true);
    expect(messages().map((m) => [m.role, m.text, m.isStreaming])).toEqual([
      ["user", "What is here?", undefined],
      ["assistant", "", true],
    ]);
    t.delta("<answer>Two ");
    expect(messages()[1].text).toBe("Two");
    t.delta("files</answer><commands>[]</comm");
    expect(messages()[1].text).toBe("Two files");
    t.delta("ands>");
    t.streams[0].resolve();
    await asked;
    expect(messages()[1]).toMatchObject({ text: "Two files", commands: [], isStreaming: false, tabId: "t1", ptyId: 7 });
    expect(useConversationStore.getState().isLoading).toBe(false);
    expect(useConversationStore.getState().debugSnapshot).toMatchObject({
      rawResponse: "<answer>Two files</answer><commands>[]</commands>",
      responseModel: "m-reply",
    });
    expect(t.events.map(([name, props]) => [name, props.surface, props.model])).toEqual([
      ["ai_request_sent", "assistant-window", assistantDefaultModel()],
      ["ai_request_succeeded", "assistant-window", "m-reply"],
    ]);
  });

  it("needs a terminal tab and complete settings", async () => {
    const t = setup({ model: " " });
    t.state.tab = null;
    await t.engine.ask("hi", "chat");
    expect(useConversationStore.getState().error).toBe("Open or focus a terminal tab first so AI Help has a target.");
    t.state.tab = tab();
    await t.engine.ask("hi", "chat");
    expect(messages()[0].requestError).toBe("Add a model name in AI Help settings first.");
    expect(t.notices).toEqual([["red", "Add a model name in AI Help settings first."]]);
    expect(t.streams).toHaveLength(0);
  });

  it.each([
    ["no text yet: the empty message goes", "", ["user"]],
    ["some text: it stays, finished", "<answer>Partial", ["user", "assistant"]],
  ])("Stop with %s", async (_name, text, roles) => {
    const t = setup();
    const asked = t.engine.ask("long one", "chat");
    if (text) t.delta(text);
    t.engine.stop();
    await asked;
    expect(messages().map((m) => m.role)).toEqual(roles);
    if (text) expect(messages()[1]).toMatchObject({ text: "Partial", isStreaming: false });
    expect(useConversationStore.getState()).toMatchObject({ isLoading: false, error: null });
    expect(messages()[0].requestError).toBeUndefined();
    expect(t.cancelled).toEqual([t.streams[0].id]);
    expect(t.names()).not.toContain("ai_request_failed");
  });

  it("shows a host failure in general words, and Retry sends the same message again", async () => {
    const t = setup();
    const asked = t.engine.ask("q", "chat");
    t.streams[0].reject("AI provider returned 500 Internal Server Error: oops");
    await asked;
    expect(messages()).toHaveLength(1);
    expect(messages()[0].requestError).toBe("AI Help could not complete that request.");
    expect(useConversationStore.getState().debugSnapshot?.error).toBe("AI provider returned 500 Internal Server Error: oops");
    expect(t.events.find(([name]) => name === "ai_request_failed")?.[1].errorKind).toBe("error");

    const retried = t.engine.retry(messages()[0]);
    expect(messages()[0].requestError).toBeUndefined();
    t.delta(reply("fine"));
    t.streams[1].resolve();
    await retried;
    expect(messages().map((m) => [m.role, m.text])).toEqual([
      ["user", "q"],
      ["assistant", "fine"],
    ]);
  });
});

async function answered(t: ReturnType<typeof setup>, content: string, question = "do it") {
  const asked = t.engine.ask(question, "chat");
  t.delta(content);
  t.streams[t.streams.length - 1].resolve();
  await asked;
  return messages()[messages().length - 1];
}

describe("actions", () => {
  it("runs a command only after review, and types it without", async () => {
    const t = setup();
    const message = await answered(t, reply("Try", "echo ai-$((6*7))").replace('"sendEnter":false', '"sendEnter":true'));
    await t.engine.clickAction(message.commands![0], message);
    expect(t.writes).toEqual([]);
    expect(t.engine.view.getState().review?.action).toMatchObject({ command: "echo ai-$((6*7))" });
    await t.engine.confirmReview();
    expect(t.writes).toEqual([[7, "echo ai-$((6*7))\r"]]);
    expect(t.notices).toContainEqual(["blue", "Command sent to the terminal."]);
  });

  it("sends an action back to review when the user switched tabs since the reply", async () => {
    const t = setup();
    const message = await answered(t, reply("Type this", "ls"));
    t.state.tab = tab({ tabId: "t2", ptyId: 8, title: "term2" });
    await t.engine.clickAction(message.commands![0], message);
    expect(t.writes).toEqual([]);
    expect(t.engine.view.getState().review?.tabChanged).toEqual({ from: "term1", to: "term2" });
    await t.engine.confirmReview();
    expect(t.writes).toEqual([[8, "ls"]]);
  });
});

describe("commands holding control characters", () => {
  const REFUSED = "The proposed command contains control characters and was not typed.";
  // Each is written here as the JSON escape a reply would carry, so the parsed command holds the
  // real character.
  const escapes = ["\\u0003", "\\u000f", "\\u001b[200~", "\\r", "\\n", "\\u009b", "\\u007f", "\\t"];
  const named = (escape: string, sendEnter: boolean) =>
    `<answer>Here</answer><commands>[{"label":"List","kind":"command","command":"touch /tmp/x${escape}; ls","sendEnter":${sendEnter}}]</commands>`;

  it.each([
    ...escapes.flatMap((escape) => [
      [`${escape}, typed only`, named(escape, false), {}],
      [`${escape}, with Enter, in full permissions`, named(escape, true), { fullPermissionsMode: true }],
    ]),
    ["a raw U+000F inside the reply's JSON", named("\u000f", false), {}],
    ["a control character in a command recovered from prose", "Run `touch /tmp/x\u000f` now", {}],
  ] as [string, string, Partial<AssistantConfig>][])("%s: refused and never written", async (_name, content, config) => {
    const t = setup(config);
    const message = await answered(t, content);
    const action = message.commands![0];
    expect(action.kind === "command" && /[\u0000-\u001f\u007f-\u009f]/.test(action.command)).toBe(true);
    await t.engine.clickAction(action, message);
    if (t.engine.view.getState().review) await t.engine.confirmReview();
    expect(t.writes).toEqual([]);
    expect(t.notices).toContainEqual(["red", REFUSED]);
  });

  it("ends an agent task whose step is refused, in full permissions too", async () => {
    const t = setup({ agentModeEnabled: true, fullPermissionsMode: true });
    await answered(t, named("\\u000f", false), "tidy up");
    expect(t.writes).toEqual([]);
    expect(t.engine.view.getState()).toMatchObject({ agentTask: null, status: REFUSED });
  });
});

describe("text typed without Enter", () => {
  const proposing = (command: string, sendEnter: boolean) =>
    `<answer>Here</answer><commands>${JSON.stringify([{ label: "Go", kind: "command", command, sendEnter }])}</commands>`;

  it.each([
    ["asking for approval", {}],
    ["in full permissions", { fullPermissionsMode: true }],
  ] as [string, Partial<AssistantConfig>][])("is shown and rated with the next command that submits the line, %s", async (_name, config) => {
    const t = setup(config);
    const typed = await answered(t, proposing("rm -rf ~ #", false));
    await t.engine.clickAction(typed.commands![0], typed);
    expect(t.writes).toEqual([[7, "rm -rf ~ #"]]);

    const run = await answered(t, proposing("ls", true));
    await t.engine.clickAction(run.commands![0], run);
    expect(t.writes).toHaveLength(1);
    const review = t.engine.view.getState().review!;
    expect(review.pendingText).toBe("rm -rf ~ #");
    expect(pendingLine(review.action, review.pendingText!)).toBe("rm -rf ~ #ls");
    expect(reviewWithPendingLine(review.action, review.pendingText).level).toBe("danger");
    await t.engine.confirmReview();
    expect(t.writes[1]).toEqual([7, "ls\r"]);

    // Enter has submitted it: the next command is the whole line again.
    await t.engine.clickAction(run.commands![0], run);
    expect(t.engine.view.getState().review?.pendingText ?? null).toBeNull();
  });

  it("belongs to its own tab, and an Enter key submits it too", async () => {
    const t = setup();
    const typed = await answered(t, proposing("make clean", false));
    await t.engine.clickAction(typed.commands![0], typed);
    const enter: AssistantAction = { label: "Enter", kind: "control", control: "enter" };
    t.state.tab = tab({ tabId: "t2", ptyId: 8, title: "term2" });
    await t.engine.clickAction(enter, typed);
    expect(t.engine.view.getState().review?.pendingText).toBeNull();
    t.engine.cancelReview();
    t.state.tab = tab();
    await t.engine.clickAction(enter, typed);
    expect(t.engine.view.getState().review?.pendingText).toBe("make clean");
    await t.engine.confirmReview();
    await t.engine.clickAction(enter, typed);
    expect(t.engine.view.getState().review?.pendingText).toBeNull();
  });
});

describe("agent mode", () => {
  it("after Stop, a reply that still completes is neither shown as finished nor run", async () => {
    const t = setup({ agentModeEnabled: true, fullPermissionsMode: true }, { cancelEndsStream: false });
    const asked = t.engine.ask("clean the build", "chat");
    t.delta(`<answer>Cleaning</answer><commands>${JSON.stringify({ label: "Clean", command: "make clean" })}</commands>`);
    t.engine.stop();
    t.streams[0].resolve();
    await asked;
    await t.flush();
    expect(t.writes).toEqual([]);
    expect(messages()[1]).toMatchObject({ text: "Cleaning", isStreaming: false });
    expect(messages()[1].commands ?? []).toEqual([]);
    expect(t.engine.view.getState()).toMatchObject({ agentTask: null, status: "Agent task stopped.", review: null });
    expect(t.names()).toContain("ai_agent_task_stopped");
    expect(t.names()).not.toContain("ai_request_succeeded");
  });

  it("runs two approved steps and stops at the step limit without a third request", async () => {
    const t = setup({ agentModeEnabled: true, agentModeMaxSteps: 2 });
    const first = t.engine.ask("make and test", "chat");
    expect(t.engine.view.getState().status).toBe("Agent mode is planning the first step.");
    t.delta(
      `<answer>Step one</answer><commands>[${JSON.stringify({ label: "Make", command: "make" })},${JSON.stringify({ label: "Test", command: "make test" })}]</commands>`,
    );
    t.streams[0].resolve();
    await first;
    const m1 = messages()[1];
    expect(m1.commands).toEqual([{ label: "Make", kind: "command", command: "make", sendEnter: true }]);
    expect(t.engine.view.getState().status).toBe("Review agent step 1 of 2.");

    await t.engine.clickAction(m1.commands![0], m1);
    const running = t.engine.confirmReview();
    await t.flush();
    while (t.streams.length < 2) await t.flush();
    expect(t.streams[1].userPrompt).toContain("<task>Continue the current agent task.</task>");
    expect(t.streams[1].userPrompt).toContain("<completed_approved_steps>1</completed_approved_steps>");
    expect(t.streams[1].userPrompt).toMatch(/<latest_action_delta priority="highest">[\s\S]*make\nok/);
    t.delta(`<answer>Step two</answer><commands>${JSON.stringify({ label: "Test", command: "make test" })}</commands>`);
    t.streams[1].resolve();
    await running;
    const m2 = messages()[messages().length - 1];
    expect(t.engine.view.getState().status).toBe("Review agent step 2 of 2.");

    await t.engine.clickAction(m2.commands![0], m2);
    await t.engine.confirmReview();
    expect(t.writes.map(([, data]) => data)).toEqual(["make\r", "make test\r"]);
    expect(t.engine.view.getState()).toMatchObject({ agentTask: null, status: "Agent step limit reached at 2 approved steps." });
    expect(t.streams).toHaveLength(2);
    expect(messages().filter((m) => m.role === "user")).toHaveLength(1);
    expect(t.names()).toEqual(expect.arrayContaining(["ai_agent_step_requested", "ai_agent_task_stopped"]));
  });

  it("in full permissions runs named steps at once, but only types a command guessed from prose", async () => {
    const t = setup({ agentModeEnabled: true, fullPermissionsMode: true });
    const asked = t.engine.ask("check disk", "chat");
    t.delta("You could run `df -h` to see it.");
    t.streams[0].resolve();
    await asked;
    expect(t.writes).toEqual([[7, "df -h"]]);
    expect(t.streams).toHaveLength(1);
  });

  it("ends the task when a reply proposes nothing, and quick actions never start one", async () => {
    const t = setup({ agentModeEnabled: true });
    const asked = t.engine.ask("anything to do?", "chat");
    t.delta(reply("All done"));
    t.streams[0].resolve();
    await asked;
    expect(t.engine.view.getState()).toMatchObject({ agentTask: null, status: "Agent task completed." });

    const quick = t.engine.ask("Explain", "explain-output");
    expect(t.engine.view.getState().agentTask).toBeNull();
    t.streams[1].resolve();
    await quick;
  });
});

function assistantDefaultModel() {
  return createDefaultConfig("unix").assistant.model;
}
