// Shown in place of the AI Help panel while no API key is set: what a key is, how to keep it
// private, and where to create one.
import { Button, Group, Paper, Stack, Text, Title } from "@mantine/core";
import { openUrl } from "../../host/commands";
import { notify } from "../../lib/notify";
import { useLabel } from "../../lib/useLabel";
import { COOL_STUFF_LINKS } from "../app/coolStuffLinks";

// That page is about sharing data with OpenAI for free tokens, not about creating a key.
const NOT_A_KEY_PAGE = "cool-stuff-ai-openai-sharing";
export const KEY_GUIDE_LINKS = COOL_STUFF_LINKS.filter((link) => link.id !== NOT_A_KEY_PAGE);

export function ApiKeyGuide({ onContinue }: { onContinue(): void }) {
  const label = useLabel();
  return (
    <section className="assistant-key-guide" data-testid="assistant-key-guide">
      <Paper withBorder p="lg" maw={640}>
        <Stack gap="sm">
          <Text size="xs" fw={700} c="dimmed">{label("apiKeyGuide.oneTimeSetup", "ONE-TIME SETUP")}</Text>
          <Title order={3}>{label("apiKeyGuide.title", "Connect AI Help")}</Title>
          <Text size="sm">
            {label(
              "apiKeyGuide.intro",
              "AI Help needs an account with an AI provider. Marrowlark sends requests to the provider you choose; it does not include a shared public key yet.",
            )}
          </Text>
          <Text size="sm">
            {label(
              "apiKeyGuide.whatIsKey",
              "An API key is a private password that lets an app use your provider account. Create one on the provider's website, copy it once, then paste it into AI Help settings.",
            )}
          </Text>
          <Text size="sm">
            {label(
              "apiKeyGuide.keepPrivate",
              "Keep API keys private. Do not paste them into terminal output, screenshots, feedback, chat messages, or public files. You can revoke a key from the provider if it is ever exposed.",
            )}
          </Text>
          <Title order={5}>{label("apiKeyGuide.chooseProvider", "Choose a provider to create a key")}</Title>
          <Text size="xs" c="dimmed">
            {label(
              "apiKeyGuide.hint",
              "Mistral and Groq are good fast starting points. OpenRouter offers many models behind one key. Free limits and signup requirements can change.",
            )}
          </Text>
          <Group gap="xs">
            {KEY_GUIDE_LINKS.map((link) => (
              <Button
                key={link.id}
                size="xs"
                variant="light"
                onClick={() => openUrl(link.url).catch(() => notify("red", `Could not open ${link.label}.`))}
              >
                {`${link.label} ↗`}
              </Button>
            ))}
          </Group>
          <Group>
            <Button data-testid="assistant-key-guide-continue" onClick={onContinue}>
              {label("apiKeyGuide.continue", "I have a key - open setup")}
            </Button>
          </Group>
        </Stack>
      </Paper>
    </section>
  );
}
