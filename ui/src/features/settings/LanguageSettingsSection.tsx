// The Advanced tab's first section: which language the interface shows.
import { Select, Stack, Text } from "@mantine/core";
import { useTranslation } from "react-i18next";
import { resolveLocaleCode } from "../../config/localization";
import type { LocalizationConfig } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { useAppLocalization } from "../localization/AppLocalizationProvider";
import { formatLanguageLabel, languageSelectOptions, languageSelectValue, SYSTEM_LANGUAGE_VALUE } from "../localization/languages";
import { SettingsGroup } from "./controls";

/** The change of the `localization` section for a choice of the select. */
export function languageChoiceUpdate(value: string): Partial<LocalizationConfig> {
  // Choosing "system" keeps the pinned language stored for a later switch back.
  if (value === SYSTEM_LANGUAGE_VALUE) return { mode: "system", firstRunLanguageConfirmed: true };
  return { mode: "manual", manualLocale: resolveLocaleCode(value), firstRunLanguageConfirmed: true };
}

export function LanguageSettingsSection() {
  const { t } = useTranslation();
  const { locale, systemLocaleLabel } = useAppLocalization();
  const localization = useConfigStore((state) => state.config.localization);

  const choose = (value: string | null) => {
    if (value === null) return;
    useConfigStore.getState().updateConfig({ localization: languageChoiceUpdate(value) });
  };

  return (
    <SettingsGroup title={t("settings.localization.title")} note={t("settings.localization.note")} testId="settings-language-section">
      <Select
        label={t("settings.localization.displayLanguage")}
        data={languageSelectOptions(t("common.systemDefault"), systemLocaleLabel)}
        value={languageSelectValue(localization)}
        onChange={choose}
        allowDeselect={false}
        data-testid="settings-language-select"
      />
      <Stack gap={2}>
        <Text size="xs" c="dimmed" data-testid="settings-language-current">
          {t("settings.localization.currentLanguage", { language: formatLanguageLabel(locale) })}
        </Text>
        <Text size="xs" c="dimmed">
          {t("settings.localization.detectedLanguage", { language: systemLocaleLabel })}
        </Text>
        <Text size="xs" c="dimmed">
          {t("settings.localization.appliesImmediately")}
        </Text>
      </Stack>
    </SettingsGroup>
  );
}
