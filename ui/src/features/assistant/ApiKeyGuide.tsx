// Shown in place of the AI Help panel while no API key is set: what a key is, how to keep it
// private, and where to create one.
import { Button, Group, Paper, Stack, Text, Title } from "@mantine/core";
import { openExternalLink } from "../../host/commands";
import { notify } from "../../lib/notify";
import { useTranslation } from "react-i18next";
import { COOL_STUFF_LINKS } from "../../config/coolStuffLinks";

// That page is about sharing data with OpenAI for free tokens, not about creating a key.
const NOT_A_KEY_PAGE = "cool-stuff-ai-openai-sharing";
export const KEY_GUIDE_LINKS = COOL_STUFF_LINKS.filter((link) => link.id !== NOT_A_KEY_PAGE);

export function ApiKeyGuide({ onContinue }: { onContinue(): void }) {
  const { t } = useTranslation();
  return (
    <section className="assistant-key-guide" data-testid="assistant-key-guide">
      <Paper withBorder p="lg" maw={640}>
        <Stack gap="sm">
          <Text size="xs" fw={700} c="dimmed">
            {t("apiKeyGuide.oneTimeSetup")}
          </Text>
          <Title order={3}>{t("apiKeyGuide.title")}</Title>
          <Text size="sm">{t("apiKeyGuide.intro")}</Text>
          <Text size="sm">{t("apiKeyGuide.whatIsKey")}</Text>
          <Text size="sm">{t("apiKeyGuide.keepPrivate")}</Text>
          <Title order={5}>{t("apiKeyGuide.chooseProvider")}</Title>
          <Text size="xs" c="dimmed">
            {t("apiKeyGuide.hint")}
          </Text>
          <Group gap="xs">
            {KEY_GUIDE_LINKS.map((link) => (
              <Button
                key={link.id}
                size="xs"
                variant="light"
                onClick={() => openExternalLink(link.url).catch(() => notify("red", `Could not open ${link.label}.`))}
              >
                {`${link.label} ↗`}
              </Button>
            ))}
          </Group>
          <Group>
            <Button data-testid="assistant-key-guide-continue" onClick={onContinue}>
              {t("apiKeyGuide.continue")}
            </Button>
          </Group>
        </Stack>
      </Paper>
    </section>
  );
}
