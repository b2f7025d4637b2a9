// The AI Help panel: the conversation with streamed answers, the proposed actions with their risk,
// the review dialog, the agent's status line and the input with Stop and the quick actions.
import { useEffect, useRef } from "react";
import { Alert, Badge, Button, Checkbox, Code, Group, Modal, Paper, Stack, Text, Textarea } from "@mantine/core";
import { useStore } from "zustand";
import { useConfigStore } from "../../stores/configStore";
import { useTranslation } from "react-i18next";
import type { TFunction } from "i18next";
import { actionPreview, reviewAction, actionNeedsApproval, commandRefusal, pendingLine, reviewWithPendingLine, type RiskLevel } from "./actionReview";
import type { AssistantAction } from "./assistantReply";
import { EXPLAIN_OUTPUT_PROMPT, SUGGEST_COMMANDS_PROMPT, WAKE_PROMPT, type AssistantEngine } from "./assistantEngine";
import { useConversationStore, type ConversationEntry } from "./conversationStore";
import { useTerminalMirror } from "./terminalMirror";
import { AssistantHeaderButtons } from "./AssistantHeaderButtons";
import { useSecretMask } from "./secretViews";
import "./assistant.css";

const RISK_COLORS: Record<RiskLevel, string> = { safe: "green", caution: "yellow", danger: "red" };

function actionButtonLabel(t: TFunction, action: AssistantAction, needsApproval: boolean, fullPermissions: boolean): string {
  if (action.kind === "control") return needsApproval ? t("assistantOverlay.review") : t("assistantOverlay.trigger");
  if (action.sendEnter) return fullPermissions ? t("assistantOverlay.runNow") : t("assistantOverlay.reviewAndRun");
  return t("common.send");
}

function ActionCard({
  action,
  message,
  engine,
  fullPermissions,
}: {
  action: AssistantAction;
  message: ConversationEntry;
  engine: AssistantEngine;
  fullPermissions: boolean;
}) {
  const { t } = useTranslation();
  const mask = useSecretMask();
  const review = reviewAction(action);
  const needsApproval = actionNeedsApproval(action, fullPermissions);
  const refused = commandRefusal(action) !== null;
  return (
    <Paper withBorder p="xs" className="assistant-action" data-testid="assistant-action" data-risk={review.level}>
      <Group justify="space-between" wrap="nowrap">
        <Text fw={600} size="sm">
          {mask(action.label)}
        </Text>
        <Badge color={RISK_COLORS[review.level]} variant="light" data-testid="assistant-action-risk">
          {review.level}
        </Badge>
      </Group>
      {action.description ? <Text size="sm">{mask(action.description)}</Text> : null}
      <Code block data-testid="assistant-action-preview">
        {mask(actionPreview(action))}
      </Code>
      {refused ? (
        <Text size="sm" c="red" data-testid="assistant-action-refused">
          {t("assistantOverlay.controlCharactersRefused")}
        </Text>
      ) : null}
      <Button size="xs" mt={6} data-testid="assistant-action-button" disabled={refused} onClick={() => void engine.clickAction(action, message)}>
        {actionButtonLabel(t, action, needsApproval, fullPermissions)}
      </Button>
    </Paper>
  );
}

function MessageView({ message, engine, fullPermissions }: { message: ConversationEntry; engine: AssistantEngine; fullPermissions: boolean }) {
  const { t } = useTranslation();
  const mask = useSecretMask();
  const isUser = message.role === "user";
  return (
    <div
      className={`assistant-message assistant-message-${message.role}`}
      data-testid="assistant-message"
      data-role={message.role}
      data-streaming={message.isStreaming ? "true" : "false"}
    >
      <Group gap={6}>
        <Text size="xs" fw={700}>
          {isUser ? t("assistantOverlay.you") : t("assistantOverlay.title")}
        </Text>
        {message.isStreaming ? (
          <Text size="xs" c="dimmed">
            {message.text ? t("assistantOverlay.streaming") : t("assistantOverlay.waitingForModel")}
          </Text>
        ) : null}
      </Group>
      <Text size="sm" className="assistant-message-text" data-testid="assistant-message-text">
        {mask(message.text)}
      </Text>
      {isUser && message.requestError ? (
        <Group gap={6}>
          <Text size="sm" c="red" data-testid="assistant-request-error">
            {mask(message.requestError)}
          </Text>
          <Button size="compact-xs" variant="light" onClick={() => void engine.retry(message)}>
            {t("assistantOverlay.retry")}
          </Button>
        </Group>
      ) : null}
      {(message.commands ?? []).map((action, index) => (
        <ActionCard key={index} action={action} message={message} engine={engine} fullPermissions={fullPermissions} />
      ))}
    </div>
  );
}

function ReviewDialog({ engine }: { engine: AssistantEngine }) {
  const { t } = useTranslation();
  const mask = useSecretMask();
  const review = useStore(engine.view, (state) => state.review);
  if (!review) return null;
  const { action, pendingText } = review;
  const risk = reviewWithPendingLine(action, pendingText);
  return (
    <Modal opened onClose={() => engine.cancelReview()} title={t("assistantOverlay.reviewTitle")} data-testid="assistant-review">
      <Stack gap="xs" data-testid="assistant-review-body">
        <Group gap={6}>
          <Badge color={RISK_COLORS[risk.level]} data-testid="assistant-review-risk">
            {risk.level}
          </Badge>
          <Text size="sm" data-testid="assistant-review-summary">
            {risk.summary}
          </Text>
        </Group>
        {review.tabChanged ? (
          <Alert color="yellow" data-testid="assistant-review-tab-changed">
            {t("assistantOverlay.tabChanged", review.tabChanged)}
          </Alert>
        ) : null}
        <Text size="xs" fw={700}>
          {t("assistantOverlay.aiReason")}
        </Text>
        <Text size="sm">{mask(action.description ?? "")}</Text>
        <Text size="xs" fw={700}>
          {t("assistantOverlay.action")}
        </Text>
        {pendingText ? (
          <Alert color="yellow" data-testid="assistant-review-pending">
            {t("assistantOverlay.pendingLine")}
          </Alert>
        ) : null}
        <Code block data-testid="assistant-review-line">
          {mask(pendingText ? pendingLine(action, pendingText) : actionPreview(action))}
        </Code>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => engine.cancelReview()}>
            {t("common.cancel")}
          </Button>
          {action.kind === "command" ? (
            <Button variant="light" onClick={() => void engine.typeOnlyReview()}>
              {t("assistantOverlay.typeOnly")}
            </Button>
          ) : null}
          <Button color={risk.level === "danger" ? "red" : undefined} data-testid="assistant-review-run" onClick={() => void engine.confirmReview()}>
            {action.kind === "command" ? t("assistantOverlay.runNow") : t("assistantOverlay.sendControl")}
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
  const { t } = useTranslation();
  const mask = useSecretMask();
  const assistant = t("windowTitle.assistant");

  useEffect(() => {
    listEnd.current?.scrollIntoView?.({ block: "end" });
  }, [messages]);

  const last = messages[messages.length - 1];
  const streamingText = last?.role === "assistant" && last.isStreaming && last.text !== "";
  const ask = (text: string, mode: string) => void engine.ask(text, mode);

  return (
    <section className="assistant-panel" data-testid="assistant-panel">
      <header className="assistant-header">
        <Text fw={700}>{t("assistantOverlay.title")}</Text>
        <Text size="sm" c="dimmed" data-testid="assistant-terminal">
          {tab ? `${tab.title} · ${tab.shell}` : t("assistantOverlay.noTerminal")}
        </Text>
        <AssistantHeaderButtons engine={engine} />
      </header>
      {fullPermissions ? (
        <Alert color="red" variant="filled" className="assistant-full-permissions" data-testid="assistant-full-permissions">
          {t("assistantOverlay.fullPermissionsOn")}
        </Alert>
      ) : null}
      <div className="assistant-messages" data-testid="assistant-messages">
        {messages.length === 0 ? (
          <Stack gap="xs">
            <Text size="sm">{t("assistantOverlay.emptyHint")}</Text>
            <Group gap="xs">
              <Button size="xs" variant="light" disabled={isLoading} onClick={() => ask(EXPLAIN_OUTPUT_PROMPT, "explain-output")}>
                {t("assistantOverlay.explainOutput")}
              </Button>
              <Button size="xs" variant="light" disabled={isLoading} onClick={() => ask(SUGGEST_COMMANDS_PROMPT, "suggest-commands")}>
                {t("assistantOverlay.suggestCommands")}
              </Button>
            </Group>
          </Stack>
        ) : (
          messages.map((message) => <MessageView key={message.id} message={message} engine={engine} fullPermissions={fullPermissions} />)
        )}
        <div ref={listEnd} />
      </div>
      {isLoading ? (
        <Text size="xs" c="dimmed" data-testid="assistant-busy">
          {streamingText ? t("assistantOverlay.streamingReply", { assistant }) : t("assistantOverlay.waitingReply", { assistant })}
        </Text>
      ) : null}
      {status ? (
        <Text size="xs" data-testid="assistant-status">
          {agentTask
            ? `${mask(status)} (${t("assistantOverlay.stepsUsed", { executedSteps: agentTask.executedSteps, maxSteps: agentTask.maxSteps })})`
            : mask(status)}
        </Text>
      ) : null}
      <Checkbox
        size="xs"
        label={t("assistantOverlay.includeContext")}
        checked={includeTerminalContext}
        onChange={(event) => engine.setIncludeTerminalContext(event.currentTarget.checked)}
      />
      <Textarea
        data-testid="assistant-input"
        placeholder={t("assistantOverlay.placeholder")}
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
      {error ? (
        <Text size="sm" c="red" data-testid="assistant-error">
          {mask(error)}
        </Text>
      ) : null}
      {/* On the left: the window's notifications appear in the bottom right corner. */}
      <Group gap="xs" justify="flex-start">
        <Button size="xs" data-testid="assistant-ask" onClick={() => ask(draft, "chat")}>
          {t("assistantOverlay.ask")}
        </Button>
        {isLoading ? (
          <Button color="red" size="xs" data-testid="assistant-stop" onClick={() => engine.stop()}>
            {t("assistantOverlay.stop")}
          </Button>
        ) : null}
        <Button variant="default" size="xs" disabled={isLoading} onClick={() => ask(WAKE_PROMPT, "chat")}>
          {t("assistantOverlay.wake")}
        </Button>
      </Group>
      <ReviewDialog engine={engine} />
    </section>
  );
}
