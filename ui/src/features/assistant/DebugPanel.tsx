// The AI debug panel: what the last request sent and what came back, API keys masked.
import { Code, Stack, Text } from "@mantine/core";
import { knownSecrets } from "../../lib/secretMask";
import { useTranslation } from "react-i18next";
import { useConversationStore } from "./conversationStore";
import { debugPanelSections } from "./debugPanelText";
import { useSecretMask } from "./secretViews";

export function DebugPanel() {
  const { t } = useTranslation();
  const snapshot = useConversationStore((state) => state.debugSnapshot);
  // Subscribed to the keys, so a changed key is masked at once.
  useSecretMask();
  const sections = debugPanelSections(snapshot, knownSecrets());
  return (
    <aside className="assistant-debug" data-testid="assistant-debug">
      <Text fw={700}>{t("assistantOverlay.debugTitle")}</Text>
      <Text size="xs" c="dimmed">
        {t("assistantOverlay.debugSubtitle")}
      </Text>
      <Stack gap="xs" mt="xs">
        {sections.map((section) => (
          <div key={section.title} className="assistant-debug-section" data-testid="assistant-debug-section">
            <Text size="xs" fw={700}>
              {section.title}
            </Text>
            {section.note ? (
              <Text size="xs" c="dimmed">
                {section.note}
              </Text>
            ) : null}
            <Code block className="assistant-debug-text">
              {section.text}
            </Code>
          </div>
        ))}
      </Stack>
    </aside>
  );
}
