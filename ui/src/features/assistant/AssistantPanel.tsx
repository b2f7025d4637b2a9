// The AI Help panel: the conversation with streamed answers, the proposed actions with their risk,
// the review dialog, the agent's status line and the input with Stop and the quick actions.
import { useEffect, useRef } from "react";
import { Alert, Badge, Button, Checkbox, Code, Group, Modal, Paper, Stack, Text, Textarea } from "@mantine/core";
import { useStore } from "zustand";
import { useConfigStore } from "../../stores/configStore";
import { actionPreview, reviewAction, actionNeedsApproval, type RiskLevel } from "./actionReview";
import type { AssistantAction } from "./assistantReply";
import {
  EXPLAIN_OUTPUT_PROMPT,
  SUGGEST_COMMANDS_PROMPT,
  WAKE_PROMPT,
  type AssistantEngine,
} from "./assistantEngine";
import { useConversationStore, type ConversationEntry } from "./conversationStore";
import { useTerminalMirror } from "./terminalMirror";
import "./assistant.css";

const RISK_COLORS: Record<RiskLevel, string> = { safe: "green", caution: "yellow", danger: "red" };
const ASSISTANT_NAME = "AI Help";

function actionButtonLabel(action: AssistantAction, needsApproval: boolean, fullPermissions: boolean): string {
  if (action.kind === "control") return needsApproval ? "Review" : "Trigger";
  if (action.sendEnter) return fullPermissions ? "Run now" : "Review & Run";
  return "Send";
}

function ActionCard({ action, message, engine, fullPermissions }: { action: AssistantAction; message: ConversationEntry; engine: AssistantEngine; fullPermissions: boolean }) {
  const review = reviewAction(action);
  const needsApproval = actionNeedsApproval(action, fullPermissions);
  return (
    <Paper withBorder p="xs" className="assistant-action" data-testid="assistant-action" data-risk={review.level}>
      <Group justify="space-between" wrap="nowrap">
        <Text fw={600} size="sm">{action.label}</Text>
        <Badge color={RISK_COLORS[review.level]} variant="light" data-testid="assistant-action-risk">{review.level}</Badge>
      </Group>
      {action.description ? <Text size="sm">{action.description}</Text> : null}
      <Code block data-testid="assistant-action-preview">{actionPreview(action)}</Code>
      <Button size="xs" mt={6} data-testid="assistant-action-button" onClick={() => void engine.clickAction(action, message)}>
        {actionButtonLabel(action, needsApproval, fullPermissions)}
      </Button>
    </Paper>
  );
}

function MessageView({ message, engine, fullPermissions }: { message: ConversationEntry; engine: AssistantEngine; fullPermissions: boolean }) {
  const isUser = message.role === "user";
  return (
    <div className={`assistant-message assistant-message-${message.role}`} data-testid="assistant-message" data-role={message.role} data-streaming={message.isStreaming ? "true" : "false"}>
      <Group gap={6}>
        <Text size="xs" fw={700}>{isUser ? "You" : ASSISTANT_NAME}</Text>
        {message.isStreaming ? <Text size="xs" c="dimmed">{message.text ? "Streaming..." : "Waiting for model..."}</Text> : null}
      </Group>
      <Text size="sm" className="assistant-message-text" data-testid="assistant-message-text">{message.text}</Text>
      {isUser && message.requestError ? (
        <Group gap={6}>
          <Text size="sm" c="red" data-testid="assistant-request-error">{message.requestError}</Text>
          <Button size="compact-xs" variant="light" onClick={() => void engine.retry(message)}>Retry</Button>
        </Group>
      ) : null}
      {(message.commands ?? []).map((action, index) => (
        <ActionCard key={index} action={action} message={message} engine={engine} fullPermissions={fullPermissions} />
      ))}
    </div>
  );
}

function ReviewDialog({ engine }: { engine: AssistantEngine }) {
  const review = useStore(engine.view, (state) => state.review);
  if (!review) return null;
  const { action } = review;
  const risk = reviewAction(action);
  return (
    <Modal opened onClose={() => engine.cancelReview()} title="Review AI action" data-testid="assistant-review">
      <Stack gap="xs" data-testid="assistant-review-body">
        <Group gap={6}>
          <Badge color={RISK_COLORS[risk.level]} data-testid="assistant-review-risk">{risk.level}</Badge>
          <Text size="sm" data-testid="assistant-review-summary">{risk.summary}</Text>
        </Group>
        {review.tabChanged ? (
          <Alert color="yellow" data-testid="assistant-review-tab-changed">
            {`This action was proposed for the tab "${review.tabChanged.from}". The active tab is now "${review.tabChanged.to}".`}
          </Alert>
        ) : null}
        <Text size="xs" fw={700}>AI reason</Text>
        <Text size="sm">{action.description ?? ""}</Text>
        <Text size="xs" fw={700}>Action</Text>
        <Code block>{actionPreview(action)}</Code>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => engine.cancelReview()}>Cancel</Button>
          {action.kind === "command" ? (
            <Button variant="light" onClick={() => void engine.typeOnlyReview()}>Type only</Button>
          ) : null}
          <Button color={risk.level === "danger" ? "red" : undefined} data-testid="assistant-review-run" onClick={() => void engine.confirmReview()}>
            {action.kind === "command" ? "Run now" : "Send control"}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

export function AssistantPanel({ engine }: { engine: AssistantEngine }) {
  const { messages, isLoading, error, draft, includeTerminalContext, setDraft } = useConversationStore();
  const status = useStore(engine.view, (state) => state.status);
  const agentTask = useStore(engine.view, (state) => state.agentTask);
  const tab = useTerminalMirror((state) => state.tab);
  const fullPermissions = useConfigStore((state) => state.config.assistant.fullPermissionsMode);
  const listEnd = useRef<HTMLDivElement>(null);

  useEffect(() => {
    listEnd.current?.scrollIntoView?.({ block: "end" });
  }, [messages]);

  const last = messages[messages.length - 1];
  const streamingText = last?.role === "assistant" && last.isStreaming && last.text !== "";
  const ask = (text: string, mode: string) => void engine.ask(text, mode);

  return (
    <section className="assistant-panel" data-testid="assistant-panel">
      <header className="assistant-header">
        <Text fw={700}>AI Help</Text>
        <Text size="sm" c="dimmed" data-testid="assistant-terminal">{tab ? `${tab.title} · ${tab.shell}` : "No terminal selected"}</Text>
      </header>
      {fullPermissions ? (
        <Alert color="red" variant="filled" className="assistant-full-permissions" data-testid="assistant-full-permissions">
          FULL PERMISSIONS MODE is on: suggested commands and control keys run without the review dialog.
        </Alert>
      ) : null}
      <div className="assistant-messages" data-testid="assistant-messages">
        {messages.length === 0 ? (
          <Stack gap="xs">
            <Text size="sm">Ask about the active terminal, or use a quick action to explain the latest output and get command suggestions.</Text>
            <Group gap="xs">
              <Button size="xs" variant="light" disabled={isLoading} onClick={() => ask(EXPLAIN_OUTPUT_PROMPT, "explain-output")}>Explain current output</Button>
              <Button size="xs" variant="light" disabled={isLoading} onClick={() => ask(SUGGEST_COMMANDS_PROMPT, "suggest-commands")}>Suggest commands</Button>
            </Group>
          </Stack>
        ) : (
          messages.map((message) => <MessageView key={message.id} message={message} engine={engine} fullPermissions={fullPermissions} />)
        )}
        <div ref={listEnd} />
      </div>
      {isLoading ? (
        <Text size="xs" c="dimmed" data-testid="assistant-busy">
          {streamingText ? `${ASSISTANT_NAME} is streaming a reply...` : `${ASSISTANT_NAME} is waiting for the model...`}
        </Text>
      ) : null}
      {status ? (
        <Text size="xs" data-testid="assistant-status">
          {agentTask ? `${status} (${agentTask.executedSteps}/${agentTask.maxSteps} approved steps used)` : status}
        </Text>
      ) : null}
      <Checkbox
        size="xs"
        label="Include terminal context"
        checked={includeTerminalContext}
        onChange={(event) => engine.setIncludeTerminalContext(event.currentTarget.checked)}
      />
      <Textarea
        data-testid="assistant-input"
        placeholder="Ask about the active terminal, output, commands, or next steps..."
        value={draft}
        autosize
        minRows={2}
        maxRows={8}
        onChange={(event) => setDraft(event.currentTarget.value)}
        onKeyDown={(event) => {
          if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
            event.preventDefault();
            ask(draft, "chat");
          }
        }}
      />
      {error ? <Text size="sm" c="red" data-testid="assistant-error">{error}</Text> : null}
      {/* On the left: the window's notifications appear in the bottom right corner. */}
      <Group gap="xs" justify="flex-start">
        <Button size="xs" data-testid="assistant-ask" onClick={() => ask(draft, "chat")}>Ask AI Help</Button>
        {isLoading ? <Button color="red" size="xs" data-testid="assistant-stop" onClick={() => engine.stop()}>Stop</Button> : null}
        <Button variant="default" size="xs" disabled={isLoading} onClick={() => ask(WAKE_PROMPT, "chat")}>Wake the AI up</Button>
      </Group>
      <ReviewDialog engine={engine} />
    </section>
  );
}
