// The question asked once, when the first tab of a fresh install exists: may a reply e-mail be
// kept for feedback and the vote page?
import { Button, Group, Modal, Radio, Stack, Text, TextInput } from "@mantine/core";
import { useEffect, useState } from "react";
import { notify } from "../../lib/notify";
import { useLabel } from "../../lib/useLabel";
import { SAMPLE_EMAIL } from "./FeedbackDialog";
import {
  isValidEmail,
  readContactPreferences,
  updateContactPreferences,
  useContactPreferences,
  type ContactPreference,
} from "./contactPreferences";

const CHOICES: { value: ContactPreference; key: string; label: string; description: string }[] = [
  {
    value: "important-only",
    key: "importantOnly",
    label: "Super important only",
    description: "Use my email only for replies to feedback or votes, account-critical issues, or rare product notices that actually matter.",
  },
  {
    value: "occasional-updates",
    key: "occasionalUpdates",
    label: "Occasional Marrowlark updates are fine",
    description: "You can reply about feedback and votes, and it is also okay to send occasional product or launch email when there is a good reason.",
  },
  {
    value: "do-not-share",
    key: "doNotShare",
    label: "Do not share email address",
    description: "Skip email completely. You may miss future vote follow-ups, clarification questions about feedback, or rare release access notes.",
  },
];

export function ContactPreferencesDialog({ isOpen }: { isOpen: boolean }) {
  const label = useLabel();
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
      notify("yellow", label("contactPreferences.invalidEmailNotice", "Add a valid reply email, or choose Do not share email address if you want to skip this."));
      return;
    }
    updateContactPreferences({ preference, email: sharing ? email : "", onboardingComplete: true });
    notify("teal", label("contactPreferences.saved", "Contact preference saved for this install."));
  };

  const skip = () => {
    setPreference("do-not-share");
    setEmail("");
    updateContactPreferences({ preference: "do-not-share", email: "", onboardingComplete: true });
  };

  let hint: string;
  if (!sharing) hint = label("contactPreferences.noEmailHint", "No email will be stored. That keeps things private, but you may miss future vote replies, clarification questions, or rare release notes.");
  else if (invalidEntry) hint = label("contactPreferences.invalidEmailHint", "Enter a valid email address or choose Do not share email address.");
  else hint = label("contactPreferences.emailHint", "This email can be forwarded into future Marrowlark-hosted vote pages and used as the default reply address in feedback.");

  return (
    <Modal
      opened={isOpen}
      onClose={() => {}}
      withCloseButton={false}
      closeOnEscape={false}
      closeOnClickOutside={false}
      centered
      size="lg"
      title={label("contactPreferences.title", "Optional reply email")}
      data-testid="contact-preferences-dialog"
    >
      <Stack gap="sm">
        <Text size="sm">
          {label(
            "contactPreferences.intro",
            "This is optional. A saved email lets Marrowlark reply to feature votes, follow up on feedback when something is unclear, or contact you about something genuinely important. The intent is not spam.",
          )}
        </Text>
        <Radio.Group value={preference} onChange={(next) => setPreference(next as ContactPreference)}>
          <Stack gap="xs">
            {CHOICES.map((choice) => (
              <Radio
                key={choice.value}
                value={choice.value}
                label={label(`contactPreferences.${choice.key}`, choice.label)}
                description={label(`contactPreferences.${choice.key}Description`, choice.description)}
                data-testid={`contact-preference-${choice.value}`}
              />
            ))}
          </Stack>
        </Radio.Group>
        <TextInput
          type="email"
          label={label("common.replyEmail", "Reply email")}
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
            {label("contactPreferences.skip", "Do not share email")}
          </Button>
          <Button onClick={save} data-testid="contact-preferences-save">
            {label("contactPreferences.savePreference", "Save preference")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}

/** The main window asks once: while the answer is missing and at least one tab is open. */
export function ContactPreferenceGate({ hasTabs }: { hasTabs: boolean }) {
  const { onboardingComplete } = useContactPreferences();
  return <ContactPreferencesDialog isOpen={hasTabs && !onboardingComplete} />;
}
