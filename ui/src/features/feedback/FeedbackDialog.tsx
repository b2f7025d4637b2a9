// The feedback form: a category, an optional reply address and a message, posted to the site.
import { Button, Group, Modal, Select, Stack, Text, TextInput, Textarea } from "@mantine/core";
import { useEffect, useState } from "react";
import { notify } from "../../lib/notify";
import { trackEvent } from "../../lib/usage";
import { useTranslation } from "react-i18next";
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
  const { t } = useTranslation();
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
      notify("teal", t("feedbackDialog.sent"));
      setCategory(DEFAULT_FEEDBACK_CATEGORY);
      setContact("");
      setMessage("");
      setSending(false);
      onClose();
    } catch (error) {
      trackEvent("feedback_submit_failed", { surface, panelName: category, success: false, errorKind: errorKindOf(error) });
      const reason = error instanceof Error && error.message ? error.message : t("feedbackDialog.sendFailed");
      notify("red", reason);
      setSending(false);
    }
  };

  const canSend = !sending && message.trim() !== "" && configured;
  const categories = FEEDBACK_CATEGORIES.map((entry) => ({ value: entry.value, label: t(`feedbackDialog.categories.${entry.key}`) }));

  return (
    <Modal opened={isOpen} onClose={close} centered size="lg" title={t("feedbackDialog.title")} data-testid="feedback-dialog">
      <Stack gap="sm" data-testid="feedback-dialog-body">
        <Text size="sm" c="dimmed">
          {t("feedbackDialog.note")}
        </Text>
        <Select
          label={t("common.category")}
          data={categories}
          value={category}
          onChange={(next) => next && setCategory(next as FeedbackCategory)}
          allowDeselect={false}
          comboboxProps={{ withinPortal: true }}
          data-testid="feedback-category"
        />
        <TextInput
          type="email"
          label={t("common.replyEmail")}
          placeholder={SAMPLE_EMAIL}
          value={contact}
          onChange={(event) => setContact(event.currentTarget.value)}
          data-testid="feedback-contact"
        />
        <Textarea
          label={t("common.message")}
          placeholder={t("feedbackDialog.messagePlaceholder")}
          autosize
          minRows={5}
          value={message}
          onChange={(event) => setMessage(event.currentTarget.value)}
          data-testid="feedback-message"
        />
        {!configured && (
          <Text size="sm" c="yellow" data-testid="feedback-unavailable">
            {t("feedbackDialog.unavailable")}
          </Text>
        )}
        <Group justify="flex-end">
          <Button variant="default" onClick={close} disabled={sending} data-testid="feedback-cancel">
            {t("common.cancel")}
          </Button>
          <Button onClick={() => void send()} disabled={!canSend} loading={sending} data-testid="feedback-send">
            {t("common.send")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
