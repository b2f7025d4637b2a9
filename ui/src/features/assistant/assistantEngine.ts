// The conversation engine of the AI Help panel: asking with streamed answers, Stop, Retry, the
// proposed actions with their review, and agent mode stepping through a task.
import { create } from "zustand";
import type { AssistantConfig } from "../../config/schema";
import type { UsageProps } from "../../lib/usage";
import type { AssistantCompletionRequest, AssistantStreamEvent } from "../../host/assistantCommands";
import {
  actionNeedsApproval,
  actionPreview,
  actionWriteText,
  commandRefusal,
  outputSinceSnapshot,
  outputSnapshot,
  submitsLine,
  waitForOutputToSettle,
  type OutputSnapshot,
  type SettleClock,
  type TabTextReader,
} from "./actionReview";
import type { AssistantTerminalContext, ConversationMessage, SettleOutcome } from "./assistantPrompts";
import { assistantAnswerText, parseAssistantReply, type AssistantAction } from "./assistantReply";
import { benchmarkReplyProblem, buildAssistantRequest } from "./assistantService";
import { errorKindOf, usedAgentMaxSteps, usedContextLineLimit } from "./assistantSettings";
import { useConversationStore, type ConversationEntry } from "./conversationStore";
import { rememberSecret } from "../../lib/secretMask";
import { lastLines, type MirroredTab } from "./terminalMirror";
import { translations } from "../localization/i18n";

const t = translations.t;

export const AGENT_CONTINUATION_PROMPT = "Continue the current agent task.";
export const EXPLAIN_OUTPUT_PROMPT = "Explain the recent terminal output and tell me what it means.";
export const SUGGEST_COMMANDS_PROMPT = "Suggest the next safe commands I should run in this terminal.";
export const WAKE_PROMPT =
  "User clicked Wake the AI up. This usually means inspect the latest terminal output, continue helping with the current task if there is one, and suggest the next useful step only if one is warranted.";
/** The `surface` of every usage event of the AI Help window. */
export const ASSISTANT_SURFACE = "assistant-window";

export interface AgentTask {
  taskId: string;
  originalGoal: string;
  executedSteps: number;
  maxSteps: number;
  lastActionPreview: string | null;
  lastSettleOutcome: SettleOutcome | null;
}

/** The tab an action belongs to: the one its reply was about. */
export type ActionTarget = { tabId: string | null; ptyId: number | null; tabTitle?: string };

export interface ReviewState {
  action: AssistantAction;
  target: ActionTarget | null;
  /** Set when the active tab is no longer the one the reply was about. */
  tabChanged: { from: string; to: string } | null;
  /** Text typed into the tab without Enter that submitting this action would run along with it. */
  pendingText: string | null;
}

export interface EngineView {
  status: string | null;
  agentTask: AgentTask | null;
  review: ReviewState | null;
}

export type NoticeColor = "red" | "blue";

export interface EngineDeps {
  assistantConfig(): AssistantConfig;
  mirror(): MirroredTab | null;
  mirrorText: TabTextReader;
  listenStream(requestId: string, handler: (event: AssistantStreamEvent) => void): () => void;
  streamCompletion(requestId: string, request: AssistantCompletionRequest): Promise<unknown>;
  cancelStream(requestId: string): Promise<unknown>;
  writeToPty(ptyId: number, data: string): Promise<unknown>;
  saveIncludeTerminalContext(include: boolean): void;
  notify(color: NoticeColor, message: string): void;
  track(name: string, props: UsageProps): void;
  clock?: SettleClock;
}

export interface AskOptions {
  retryMessageId?: string;
  agentTask?: AgentTask | null;
  agentContinuation?: boolean;
  skipUserMessage?: boolean;
  contextOverride?: AssistantTerminalContext;
}

const NO_DELTA = "(no new terminal output captured after the last approved action)";
const NO_OUTPUT = "(no terminal output captured after the last approved action)";

export type AssistantEngine = ReturnType<typeof createAssistantEngine>;

export function createAssistantEngine(deps: EngineDeps) {
  const conversation = useConversationStore;
  const view = create<EngineView>()(() => ({ status: null, agentTask: null, review: null }));
  let runningRequestId: string | null = null;
  const stoppedRequests = new Set<string>();
  // What this engine typed into each PTY without Enter since it last submitted a line there: it is
  // still on the shell's line, and the next Enter runs it together with whatever follows.
  const pendingLines = new Map<number, string>();
  let disposed = false;

  const setStatus = (status: string | null) => view.setState({ status });
  const agentTask = () => view.getState().agentTask;
  const setAgentTask = (task: AgentTask | null) => view.setState({ agentTask: task });
  const track = (name: string, props: UsageProps = {}) => deps.track(name, { surface: ASSISTANT_SURFACE, ...props });
  const endTask = (status: string | null) => view.setState({ agentTask: null, status });

  const contextOf = (tab: MirroredTab): AssistantTerminalContext => ({
    tabTitle: tab.title,
    shell: tab.shell,
    lastInput: tab.lastInput,
    lastInputAt: tab.lastInputAt,
    lastOutputAt: tab.lastOutputAt,
    capturedAt: Date.now(),
    recentOutput: lastLines(tab.plainTextTail, usedContextLineLimit(deps.assistantConfig())),
  });

  const conversationCopy = (messages: readonly ConversationEntry[]): ConversationMessage[] =>
    messages.map(({ role, text, mode, createdAt }) => ({ role, text, mode, createdAt }));

  async function ask(question: string, mode: string, options: AskOptions = {}): Promise<void> {
    const store = conversation.getState();
    const trimmed = question.trim();
    if (runningRequestId !== null || store.isLoading || trimmed === "") return;
    const tab = deps.mirror();
    if (!tab) {
      store.setError(t("assistantOverlay.noTerminalTarget"));
      return;
    }
    const config = deps.assistantConfig();

    let task: AgentTask | null;
    if (options.agentContinuation) {
      task = options.agentTask ?? null;
    } else if (mode === "chat" && config.agentModeEnabled) {
      task = {
        taskId: crypto.randomUUID(),
        originalGoal: trimmed,
        executedSteps: 0,
        maxSteps: usedAgentMaxSteps(config),
        lastActionPreview: null,
        lastSettleOutcome: null,
      };
      setStatus(t("assistantOverlay.agentPlanning"));
    } else if (options.retryMessageId) {
      task = agentTask();
    } else {
      task = null;
      setStatus(null);
    }
    setAgentTask(task);

    let userMessageId: string | null = null;
    if (!options.skipUserMessage) {
      if (options.retryMessageId) {
        userMessageId = options.retryMessageId;
        store.updateMessage(userMessageId, { requestError: undefined });
      } else {
        userMessageId = store.appendUserMessage(trimmed, mode);
      }
    }
    if (!options.retryMessageId) store.setDraft("");
    store.setLoading(true);
    store.setError(null);

    const messages = conversation.getState().messages;
    const sent = options.skipUserMessage
      ? [...conversationCopy(messages), { role: "user" as const, text: trimmed, mode, createdAt: Date.now() }]
      : conversationCopy(messages);
    const include = conversation.getState().includeTerminalContext;
    const built = buildAssistantRequest({
      mode,
      question: trimmed,
      config,
      includeTerminalContext: include,
      context: include ? (options.contextOverride ?? contextOf(tab)) : null,
      conversation: sent,
      agent: task ? { ...task, enabled: true, longerTaskModeEnabled: config.longerTaskModeEnabled } : null,
    });
    if (!built.ok) {
      if (userMessageId) store.updateMessage(userMessageId, { requestError: built.error });
      store.setError(built.error);
      deps.notify("red", built.error);
      if (task) endTask(built.error);
      store.setLoading(false);
      return;
    }

    const { request, debugSnapshot } = built;
    const requestId = debugSnapshot.requestId;
    const requestProps = { provider: config.provider, model: config.model, mode };
    const target: ActionTarget = { tabId: tab.tabId, ptyId: tab.ptyId, tabTitle: tab.title };
    const assistantMessageId = store.startAssistantMessage(mode, target);
    runningRequestId = requestId;
    // The debug views keep this key masked even after the settings move on to another.
    rememberSecret(request.apiKey);
    store.setDebugSnapshot(debugSnapshot);
    track("ai_request_sent", requestProps);

    let raw = "";
    let replyModel: string | null = null;
    const unlisten = deps.listenStream(requestId, (event) => {
      if (event.model) replyModel = event.model;
      if (event.eventType === "delta" && event.delta) {
        raw += event.delta;
        const rendered = assistantAnswerText(raw);
        conversation.getState().updateMessage(assistantMessageId, { text: rendered });
        conversation.getState().patchDebugSnapshot({ rawResponse: raw, renderedResponse: rendered, responseModel: replyModel });
      }
    });

    let autoRun: AssistantAction | null = null;
    try {
      await deps.streamCompletion(requestId, request);
      // A reply that ends just after Stop is dropped like one cut off by it.
      if (stoppedRequests.has(requestId)) throw new Error("stopped");
      const benchmark = benchmarkReplyProblem(raw, config.model);
      if (benchmark) throw new Error(benchmark);
      const parsed = parseAssistantReply({ content: raw, model: replyModel });
      let commands = parsed.commands;
      if (task) {
        // One step at a time; a named command runs, one guessed from prose is only typed.
        commands = commands.slice(0, 1).map((action) => (action.kind === "command" && !parsed.recovered ? { ...action, sendEnter: true } : action));
      }
      const current = conversation.getState();
      current.finalizeAssistantMessage(assistantMessageId, parsed.answer, commands);
      if (userMessageId) current.updateMessage(userMessageId, { requestError: undefined });
      current.patchDebugSnapshot({ renderedResponse: parsed.answer, responseModel: replyModel, error: null });

      if (task && agentTask()?.taskId === task.taskId) {
        const action = commands[0];
        const step = task.executedSteps + 1;
        if (!action) {
          endTask(t("assistantOverlay.agentCompleted"));
          track("ai_agent_task_completed", { stepCount: task.executedSteps });
        } else if (commandRefusal(action)) {
          endTask(t("assistantOverlay.controlCharactersRefused"));
          track("ai_agent_task_stopped", { stepCount: task.executedSteps });
        } else if (config.fullPermissionsMode) {
          const runs = action.kind === "control" || action.sendEnter;
          // A command guessed from prose is only typed, so the step still waits for the user.
          setStatus(t(runs ? "assistantOverlay.agentRunningStep" : "assistantOverlay.agentReviewStep", { step, maxSteps: task.maxSteps }));
          autoRun = action;
        } else {
          setStatus(t("assistantOverlay.agentReviewStep", { step, maxSteps: task.maxSteps }));
        }
      }
      track("ai_request_succeeded", { ...requestProps, model: replyModel ?? config.model });
    } catch (error) {
      const partial = assistantAnswerText(raw);
      const current = conversation.getState();
      if (partial) current.updateMessage(assistantMessageId, { text: partial, isStreaming: false });
      else current.removeMessage(assistantMessageId);
      if (stoppedRequests.has(requestId)) {
        if (task && agentTask()?.taskId === task.taskId) {
          endTask(t("assistantOverlay.agentStopped"));
          track("ai_agent_task_stopped", { stepCount: task.executedSteps });
        }
      } else {
        // The host rejects with its own error string; the interface's own failures are errors.
        const shown = error instanceof Error ? error.message : t("assistantOverlay.requestFailed");
        current.patchDebugSnapshot({ error: error instanceof Error ? error.message : String(error) });
        if (userMessageId) current.updateMessage(userMessageId, { requestError: shown });
        if (task && agentTask()?.taskId === task.taskId) endTask(shown);
        current.setError(shown);
        deps.notify("red", shown);
        track("ai_request_failed", { ...requestProps, errorKind: errorKindOf(error) });
      }
    } finally {
      unlisten();
      stoppedRequests.delete(requestId);
      if (runningRequestId === requestId) {
        runningRequestId = null;
        conversation.getState().setLoading(false);
      }
    }
    if (autoRun && !disposed) {
      const runs = autoRun.kind === "control" || autoRun.sendEnter;
      await runAction(autoRun, runs ? "run" : "type-only", target);
    }
  }

  const pendingFor = (action: AssistantAction, tab: MirroredTab | null): string | null =>
    tab && submitsLine(action) ? (pendingLines.get(tab.ptyId) ?? null) : null;

  function openReview(action: AssistantAction, target: ActionTarget | null) {
    const tab = deps.mirror();
    const changed = target !== null && tab !== null && (target.tabId !== tab.tabId || target.ptyId !== tab.ptyId);
    const tabChanged = changed ? { from: target.tabTitle ?? "another tab", to: tab.title } : null;
    view.setState({ review: { action, target, tabChanged, pendingText: pendingFor(action, tab) } });
  }

  async function runAction(action: AssistantAction, mode: "run" | "type-only", target: ActionTarget | null, confirmed = false): Promise<void> {
    const tab = deps.mirror();
    if (!tab) return;
    const switched = target !== null && (target.tabId !== tab.tabId || target.ptyId !== tab.ptyId);
    // A switched tab, or typed text that Enter would run along, needs the user's approval even in
    // full-permissions mode.
    if (!confirmed && (switched || pendingFor(action, tab) !== null)) {
      openReview(action, target);
      track("ai_command_review_opened");
      return;
    }
    if (commandRefusal(action)) {
      deps.notify("red", t("assistantOverlay.controlCharactersRefused"));
      return;
    }
    const text = actionWriteText(action);
    if (text === null) {
      deps.notify("red", t("assistantOverlay.noRunnableInput"));
      return;
    }
    const snapshot = outputSnapshot(deps.mirrorText);
    const event = mode === "type-only" ? "ai_command_type_only" : "ai_command_sent";
    try {
      await deps.writeToPty(tab.ptyId, text);
    } catch (error) {
      deps.notify("red", error instanceof Error ? error.message : typeof error === "string" && error ? error : t("assistantOverlay.actionSendFailed"));
      track(event, { mode, success: false });
      return;
    }
    if (submitsLine(action)) pendingLines.delete(tab.ptyId);
    else if (action.kind === "command") pendingLines.set(tab.ptyId, (pendingLines.get(tab.ptyId) ?? "") + text);
    const sent = t(
      action.kind === "control" ? "assistantOverlay.controlSent" : action.sendEnter ? "assistantOverlay.commandSent" : "assistantOverlay.commandTyped",
    );
    deps.notify("blue", sent);
    track(event, { mode, success: true });
    if (mode === "run" && agentTask()) await continueAgentTask(action, snapshot);
  }

  async function continueAgentTask(action: AssistantAction, snapshot: OutputSnapshot): Promise<void> {
    const task = agentTask();
    if (!task || !deps.mirror()) return;
    const config = deps.assistantConfig();
    const step = task.executedSteps + 1;
    if (step >= task.maxSteps) {
      endTask(t("assistantOverlay.agentStepLimit", { maxSteps: task.maxSteps }));
      track("ai_agent_task_stopped", { stepCount: step });
      return;
    }
    setStatus(t("assistantOverlay.agentWaitingSettle"));
    const outcome = await waitForOutputToSettle(deps.mirrorText, snapshot, deps.clock);
    const delta = outputSinceSnapshot(deps.mirrorText, snapshot, usedContextLineLimit(config));
    // The task may have been stopped or replaced while the output settled.
    if (disposed || agentTask()?.taskId !== task.taskId) return;
    const preview = actionPreview(action);
    const next: AgentTask = { ...task, executedSteps: step, lastActionPreview: preview, lastSettleOutcome: outcome };
    setAgentTask(next);
    if (outcome === "timeout") {
      setStatus(delta ? t("assistantOverlay.agentStillActive") : t("assistantOverlay.agentCommandSent"));
      return;
    }
    const tab = deps.mirror();
    let override: AssistantTerminalContext | undefined;
    if (tab && conversation.getState().includeTerminalContext) {
      const fresh = contextOf(tab);
      const now = Date.now();
      override = {
        ...fresh,
        lastInput: preview,
        lastInputAt: now,
        capturedAt: now,
        outputDeltaSinceLastAction: delta || NO_DELTA,
        lastActionPreview: preview,
        lastActionSettleOutcome: outcome,
        recentOutput: fresh.recentOutput || delta || NO_OUTPUT,
      };
    }
    setStatus(t("assistantOverlay.agentAskingNext"));
    track("ai_agent_step_requested", { stepCount: step });
    await ask(AGENT_CONTINUATION_PROMPT, "chat", { agentTask: next, agentContinuation: true, skipUserMessage: true, contextOverride: override });
  }

  function stop() {
    if (runningRequestId !== null) {
      const id = runningRequestId;
      stoppedRequests.add(id);
      runningRequestId = null;
      deps.cancelStream(id).catch(() => {});
    }
    conversation.getState().setLoading(false);
    conversation.getState().setError(null);
  }

  return {
    view,
    ask,
    stop,
    /** Clicking an action's button: review first when it needs approval. */
    clickAction(action: AssistantAction, message: ConversationEntry) {
      const target: ActionTarget = { tabId: message.tabId ?? null, ptyId: message.ptyId ?? null, tabTitle: message.tabTitle };
      if (commandRefusal(action)) {
        deps.notify("red", t("assistantOverlay.controlCharactersRefused"));
        return Promise.resolve();
      }
      if (actionNeedsApproval(action, deps.assistantConfig().fullPermissionsMode)) {
        openReview(action, target);
        track("ai_command_review_opened");
        return Promise.resolve();
      }
      const runs = action.kind === "control" || action.sendEnter;
      return runAction(action, runs ? "run" : "type-only", target);
    },
    confirmReview() {
      const review = view.getState().review;
      if (!review) return Promise.resolve();
      view.setState({ review: null });
      return runAction(review.action, "run", review.target, true);
    },
    typeOnlyReview() {
      const review = view.getState().review;
      if (!review || review.action.kind !== "command") return Promise.resolve();
      view.setState({ review: null });
      return runAction({ ...review.action, sendEnter: false }, "type-only", review.target, true);
    },
    cancelReview() {
      view.setState({ review: null });
      track("ai_command_review_cancelled");
    },
    retry(message: ConversationEntry) {
      track("ai_retry_clicked");
      return ask(message.text, message.mode, { retryMessageId: message.id });
    },
    setIncludeTerminalContext(include: boolean) {
      conversation.getState().setIncludeTerminalContext(include);
      deps.saveIncludeTerminalContext(include);
    },
    clear() {
      stop();
      view.setState({ review: null, agentTask: null, status: null });
      conversation.getState().clearConversation();
    },
    dispose() {
      stop();
      disposed = true;
    },
  };
}
