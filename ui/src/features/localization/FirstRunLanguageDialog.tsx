// The question a fresh profile asks once: follow the system language or pin one.
import { Button, Modal, Select, Stack, Text } from "@mantine/core";
import { useState } from "react";
import { useTranslation } from "react-i18next";
import { resolveLocaleCode } from "../../config/localization";
import type { LocalizationConfig } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { useAppLocalization } from "./AppLocalizationProvider";
import { languageSelectOptions, languageSelectValue, SYSTEM_LANGUAGE_VALUE } from "./languages";

/** The user's answer: follow the system language, or the one picked. */
export type LanguageChoice = Pick<LocalizationConfig, "mode" | "manualLocale">;

export function FirstRunLanguageDialog({ isSubmitting, onContinue }: { isSubmitting: boolean; onContinue(choice: LanguageChoice): void }) {
  const { t } = useTranslation();
  const { systemLocaleLabel } = useAppLocalization();
  const localization = useConfigStore((state) => state.config.localization);
  const [value, setValue] = useState<string>(() => languageSelectValue(localization));

  const submit = () => {
    if (value === SYSTEM_LANGUAGE_VALUE) onContinue({ mode: "system", manualLocale: localization.manualLocale });
    else onContinue({ mode: "manual", manualLocale: resolveLocaleCode(value) });
  };

  return (
    <Modal opened onClose={() => {}} withCloseButton={false} closeOnEscape={false} closeOnClickOutside={false} centered title={t("onboarding.title")}>
      <Stack className="first-run-language-dialog" data-testid="first-run-language-dialog">
        <Text size="sm">{t("onboarding.body")}</Text>
        <Text size="sm">{t("onboarding.detected", { language: systemLocaleLabel })}</Text>
        <Select
          label={t("settings.localization.displayLanguage")}
          data={languageSelectOptions(t("common.systemDefault"), systemLocaleLabel)}
          value={value}
          onChange={(next) => next && setValue(next)}
          allowDeselect={false}
          data-testid="first-run-language-select"
        />
        <Button onClick={submit} disabled={isSubmitting} data-testid="first-run-language-continue">
          {t("common.continue")}
        </Button>
      </Stack>
    </Modal>
  );
}
