// The question a fresh profile asks once: follow the system language or pin one.
import { Button, Modal, Select, Stack, Text } from "@mantine/core";
import { useEffect, useState } from "react";
import { resolveLocaleCode } from "../../config/localization";
import { getSystemLocale } from "../../host/commands";
import { useConfigStore } from "../../stores/configStore";
import type { LanguageChoice } from "../app/startup";
import { formatLanguageLabel, LANGUAGES } from "./languages";

const SYSTEM_VALUE = "system";

export function FirstRunLanguageDialog({
  isSubmitting,
  onContinue,
}: {
  isSubmitting: boolean;
  onContinue(choice: LanguageChoice): void;
}) {
  const localization = useConfigStore((state) => state.config.localization);
  const [value, setValue] = useState<string>(localization.mode === "manual" ? localization.manualLocale : SYSTEM_VALUE);
  const [systemLabel, setSystemLabel] = useState(formatLanguageLabel("en"));

  useEffect(() => {
    let alive = true;
    getSystemLocale().then(
      (locale) => alive && setSystemLabel(formatLanguageLabel(resolveLocaleCode(locale))),
      () => {},
    );
    return () => {
      alive = false;
    };
  }, []);

  const options = [
    { value: SYSTEM_VALUE, label: `System default (${systemLabel})` },
    ...LANGUAGES.map((language) => ({ value: language.code, label: formatLanguageLabel(language.code) })),
  ];

  const submit = () => {
    if (value === SYSTEM_VALUE) onContinue({ mode: "system", manualLocale: localization.manualLocale });
    else onContinue({ mode: "manual", manualLocale: resolveLocaleCode(value) });
  };

  return (
    <Modal opened onClose={() => {}} withCloseButton={false} closeOnEscape={false} closeOnClickOutside={false} centered title="Choose your app language">
      <Stack className="first-run-language-dialog">
        <Text size="sm">
          Marrowlark can follow your system language or stay pinned to a specific language. You can change this later in Settings.
        </Text>
        <Text size="sm">Detected from your system: {systemLabel}</Text>
        <Select label="Display language" data={options} value={value} onChange={(next) => next && setValue(next)} allowDeselect={false} />
        <Button onClick={submit} disabled={isSubmitting}>
          Continue
        </Button>
      </Stack>
    </Modal>
  );
}
