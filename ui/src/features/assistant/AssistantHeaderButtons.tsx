// The AI Help header's buttons: text zoom, the debug panel, the settings drawer, clearing the
// conversation and closing the window.
import type { ReactNode } from "react";
import { ActionIcon, Group, Text } from "@mantine/core";
import { IconAdjustmentsHorizontal, IconBug, IconTrash, IconX, IconZoomIn, IconZoomOut } from "@tabler/icons-react";
import { closeCurrentWindow } from "../../host/windows";
import { useConfigStore } from "../../stores/configStore";
import { trackEvent } from "../../lib/usage";
import { useTranslation } from "react-i18next";
import { ASSISTANT_SURFACE, type AssistantEngine } from "./assistantEngine";
import { ASSISTANT_FONT_SIZE, clampToRange } from "./assistantSettings";
import { useConversationStore } from "./conversationStore";

/** The AI Help text size after one zoom step, within its range. */
export function zoomedAssistantFontSize(current: unknown, step: 1 | -1): number {
  return clampToRange(Math.round(clampToRange(current, ASSISTANT_FONT_SIZE)) + step, ASSISTANT_FONT_SIZE);
}

export function toggleAssistantDebugPanel(): void {
  const store = useConfigStore.getState();
  const enabled = !store.config.features.assistantDebugPanel;
  store.updateConfig({ features: { assistantDebugPanel: enabled } });
  const { provider, model } = store.config.assistant;
  trackEvent("ai_debug_panel_toggled", { surface: ASSISTANT_SURFACE, provider, model, featureFlag: enabled ? "enabled" : "disabled" });
}

function Toggle(props: { on: boolean; label: string; testId: string; onClick(): void; children: ReactNode }) {
  return (
    <ActionIcon variant={props.on ? "filled" : "subtle"} aria-label={props.label} aria-pressed={props.on} data-testid={props.testId} onClick={props.onClick}>
      {props.children}
    </ActionIcon>
  );
}

export function AssistantHeaderButtons({ engine }: { engine: AssistantEngine }) {
  const { t } = useTranslation();
  const fontSize = useConfigStore((state) => Math.round(clampToRange(state.config.theme.typography.assistant.fontSize, ASSISTANT_FONT_SIZE)));
  const debugOn = useConfigStore((state) => state.config.features.assistantDebugPanel);
  const showSettings = useConversationStore((state) => state.showSettings);
  const zoom = (step: 1 | -1) => {
    const store = useConfigStore.getState();
    store.updateTypography({ assistant: { fontSize: zoomedAssistantFontSize(store.config.theme.typography.assistant.fontSize, step) } });
  };
  return (
    <Group gap={4} wrap="nowrap" className="assistant-header-buttons">
      <ActionIcon variant="subtle" aria-label={t("assistantOverlay.zoomOut")} onClick={() => zoom(-1)}>
        <IconZoomOut size={16} />
      </ActionIcon>
      <Text size="xs" data-testid="assistant-font-size">{`${fontSize}px`}</Text>
      <ActionIcon variant="subtle" aria-label={t("assistantOverlay.zoomIn")} onClick={() => zoom(1)}>
        <IconZoomIn size={16} />
      </ActionIcon>
      <Toggle on={debugOn} label={t("assistantOverlay.toggleDebug")} testId="assistant-toggle-debug" onClick={toggleAssistantDebugPanel}>
        <IconBug size={16} />
      </Toggle>
      <Toggle
        on={showSettings}
        label={t("assistantOverlay.toggleSettings")}
        testId="assistant-toggle-settings"
        onClick={() => useConversationStore.getState().setShowSettings(!showSettings)}
      >
        <IconAdjustmentsHorizontal size={16} />
      </Toggle>
      <ActionIcon variant="subtle" aria-label={t("assistantOverlay.clear")} onClick={() => engine.clear()}>
        <IconTrash size={16} />
      </ActionIcon>
      <ActionIcon variant="subtle" aria-label={t("assistantOverlay.close")} onClick={() => void closeCurrentWindow().catch(() => {})}>
        <IconX size={16} />
      </ActionIcon>
    </Group>
  );
}
