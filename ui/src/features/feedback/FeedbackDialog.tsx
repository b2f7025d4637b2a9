// The feedback form: a category, an optional reply address and a message, posted to the site.
import { Button, Group, Modal, Select, Stack, Text, TextInput, Textarea } from "@mantine/core";
import { useEffect, useState } from "react";
import { notify } from "../../lib/notify";
import { trackEvent } from "../../lib/usage";
import { useLabel } from "../../lib/useLabel";
import { replyEmail } from "./contactPreferences";
import { DEFAULT_FEEDBACK_CATEGORY, FEEDBACK_CATEGORIES, feedbackEndpointBase, sendFeedback, type FeedbackCategory } from "./feedback";

export const SAMPLE_EMAIL = "you@example.com";

/** The failure's kind for the usage event: its name, never its message. */
function errorKindOf(error: unknown): string {
  if (!(error instanceof Error)) return "unknown";
  return error.name || "error";
}

export interface FeedbackDialogProps {
  isOpen: boolean;
  onClose(): void;
  feedbackBaseUrl: string;
  surface: string;
}

export function FeedbackDialog({ isOpen, onClose, feedbackBaseUrl, surface }: FeedbackDialogProps) {
  const label = useLabel();
  const [category, setCategory] = useState<FeedbackCategory>(DEFAULT_FEEDBACK_CATEGORY);
  const [contact, setContact] = useState("");
  const [message, setMessage] = useState("");
  const [sending, setSending] = useState(false);
  const configured = feedbackEndpointBase(feedbackBaseUrl) !== "";

  useEffect(() => {
    if (isOpen) setContact(replyEmail());
  }, [isOpen]);

  useEffect(() => {
    if (isOpen) trackEvent("feedback_dialog_opened", { surface, panelName: category });
  }, [isOpen, category, surface]);

  const close = () => {
    if (!sending) onClose();
  };

  const send = async () => {
    setSending(true);
    try {
      await sendFeedback(feedbackBaseUrl, { category, contact, message });
      trackEvent("feedback_submitted", { surface, panelName: category, success: true });
      notify("teal", label("feedbackDialog.sent", "Feedback sent. Thanks for the report or idea."));
      setCategory(DEFAULT_FEEDBACK_CATEGORY);
      setContact("");
      setMessage("");
      setSending(false);
      onClose();
    } catch (error) {
      trackEvent("feedback_submit_failed", { surface, panelName: category, success: false, errorKind: errorKindOf(error) });
      const reason = error instanceof Error && error.message ? error.message : label("feedbackDialog.sendFailed", "Could not send feedback right now.");
      notify("red", reason);
      setSending(false);
    }
  };

  const canSend = !sending && message.trim() !== "" && configured;
  const categories = FEEDBACK_CATEGORIES.map((entry) => ({ value: entry.value, label: label(`feedbackDialog.categories.${entry.key}`, entry.label) }));

  return (
    <Modal opened={isOpen} onClose={close} centered size="lg" title={label("feedbackDialog.title", "Send Feedback")} data-testid="feedback-dialog">
      <Stack gap="sm" data-testid="feedback-dialog-body">
        <Text size="sm" c="dimmed">
          {label(
            "feedbackDialog.note",
            "Send a bug report, complaint, idea, or feature request. This form does not attach terminal contents, commands, clipboard text, file paths, or secrets automatically. It only sends what you type here plus anonymous app metadata like version, OS, and locale. If you already shared a reply email on first run, it is used here as the default contact.",
          )}
        </Text>
        <Select
          label={label("common.category", "Category")}
          data={categories}
          value={category}
          onChange={(next) => next && setCategory(next as FeedbackCategory)}
          allowDeselect={false}
          comboboxProps={{ withinPortal: true }}
          data-testid="feedback-category"
        />
        <TextInput
          type="email"
          label={label("common.replyEmail", "Reply email")}
          placeholder={SAMPLE_EMAIL}
          value={contact}
          onChange={(event) => setContact(event.currentTarget.value)}
          data-testid="feedback-contact"
        />
        <Textarea
          label={label("common.message", "Message")}
          placeholder={label("feedbackDialog.messagePlaceholder", "Tell me what went wrong, what you wish existed, or what you want changed.")}
          autosize
          minRows={5}
          value={message}
          onChange={(event) => setMessage(event.currentTarget.value)}
          data-testid="feedback-message"
        />
        {!configured && (
          <Text size="sm" c="yellow" data-testid="feedback-unavailable">
            {label("feedbackDialog.unavailable", "Feedback is temporarily unavailable because the feedback endpoint is not configured.")}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={close} disabled={sending} data-testid="feedback-cancel">
            {label("common.cancel", "Cancel")}
          </Button>
          <Button onClick={() => void send()} disabled={!canSend} loading={sending} data-testid="feedback-send">
            {label("common.send", "Send")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
