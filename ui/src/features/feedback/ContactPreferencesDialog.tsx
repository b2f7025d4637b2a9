// The question asked once, when the first tab of a fresh install exists: may a reply e-mail be
// kept for feedback and the vote page?
import { Button, Group, Modal, Radio, Stack, Text, TextInput } from "@mantine/core";
import { useEffect, useState } from "react";
import { notify } from "../../lib/notify";
import { useTranslation } from "react-i18next";
import { SAMPLE_EMAIL } from "./FeedbackDialog";
import { isValidEmail, readContactPreferences, updateContactPreferences, type ContactPreference } from "./contactPreferences";

// The three answers in the order shown; each one's label and description are under its key.
const CHOICES: { value: ContactPreference; key: string }[] = [
  { value: "important-only", key: "importantOnly" },
  { value: "occasional-updates", key: "occasionalUpdates" },
  { value: "do-not-share", key: "doNotShare" },
];

export function ContactPreferencesDialog({ isOpen }: { isOpen: boolean }) {
  const { t } = useTranslation();
  const [preference, setPreference] = useState<ContactPreference>("do-not-share");
  const [email, setEmail] = useState("");

  useEffect(() => {
    if (!isOpen) return;
    const stored = readContactPreferences();
    setPreference(stored.preference);
    setEmail(stored.email);
  }, [isOpen]);

  const sharing = preference !== "do-not-share";
  const invalidEntry = sharing && email.trim() !== "" && !isValidEmail(email);

  const save = () => {
    if (sharing && !isValidEmail(email)) {
      notify("yellow", t("contactPreferences.invalidEmailNotice"));
      return;
    }
    updateContactPreferences({ preference, email: sharing ? email : "", onboardingComplete: true });
    notify("teal", t("contactPreferences.saved"));
  };

  const skip = () => {
    setPreference("do-not-share");
    setEmail("");
    updateContactPreferences({ preference: "do-not-share", email: "", onboardingComplete: true });
  };

  let hint: string;
  if (!sharing) hint = t("contactPreferences.noEmailHint");
  else if (invalidEntry) hint = t("contactPreferences.invalidEmailHint");
  else hint = t("contactPreferences.emailHint");

  return (
    <Modal
      opened={isOpen}
      onClose={() => {}}
      withCloseButton={false}
      closeOnEscape={false}
      closeOnClickOutside={false}
      centered
      size="lg"
      title={t("contactPreferences.title")}
      data-testid="contact-preferences-dialog"
    >
      <Stack gap="sm">
        <Text size="sm">{t("contactPreferences.intro")}</Text>
        <Radio.Group value={preference} onChange={(next) => setPreference(next as ContactPreference)}>
          <Stack gap="xs">
            {CHOICES.map((choice) => (
              <Radio
                key={choice.value}
                value={choice.value}
                label={t(`contactPreferences.${choice.key}`)}
                description={t(`contactPreferences.${choice.key}Description`)}
                data-testid={`contact-preference-${choice.value}`}
              />
            ))}
          </Stack>
        </Radio.Group>
        <TextInput
          type="email"
          label={t("common.replyEmail")}
          placeholder={SAMPLE_EMAIL}
          value={email}
          disabled={!sharing}
          onChange={(event) => setEmail(event.currentTarget.value)}
          data-testid="contact-preferences-email"
        />
        <Text size="xs" c={invalidEntry ? "red" : "dimmed"} data-testid="contact-preferences-hint">
          {hint}
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={skip} data-testid="contact-preferences-skip">
            {t("contactPreferences.skip")}
          </Button>
          <Button onClick={save} data-testid="contact-preferences-save">
            {t("contactPreferences.savePreference")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** The main window asks once: while the answer is missing and the window says it may ask now. */
