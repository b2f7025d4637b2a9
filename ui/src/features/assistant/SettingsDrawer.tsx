// The AI Help window's quick settings: provider, model with the discovered ids, endpoint and key,
// context and agent switches, the connection test and the model refresh. Every change is saved at
// once; the settings window's AI tab holds the rest.
import { useEffect, useRef, useState } from "react";
import { Button, Checkbox, Group, NativeSelect, Stack, Switch, Text, TextInput } from "@mantine/core";
import { useStore } from "zustand";
import type { AssistantConfig } from "../../config/schema";
import { showSettings } from "../windows/openWindows";
import { useConfigStore } from "../../stores/configStore";
import { useTranslation } from "react-i18next";
import type { AssistantDrawer } from "./assistantDrawer";
import { AGENT_STEPS, CONTEXT_LINES, matchingModels, modelChoices } from "./assistantSettings";
import { ApiKeyInput, useSecretMask } from "./secretViews";
import { FullPermissionsDialog } from "./FullPermissionsDialog";
import { SavedNumberField } from "./SavedNumberField";

const saveAssistant = (partial: Partial<AssistantConfig>) => useConfigStore.getState().updateConfig({ assistant: partial });

/** "Detected models": a search over the model choices; choosing one makes it the model. */
function ModelSearch({ choices, onChoose }: { choices: string[]; onChoose(id: string): void }) {
  const { t } = useTranslation();
  const [search, setSearch] = useState("");
  const [open, setOpen] = useState(false);
  const box = useRef<HTMLDivElement>(null);

  useEffect(() => {
    if (!open) return;
    const closeOutside = (event: MouseEvent) => {
      if (box.current && !box.current.contains(event.target as Node)) setOpen(false);
    };
    document.addEventListener("mousedown", closeOutside);
    return () => document.removeEventListener("mousedown", closeOutside);
  }, [open]);

  const shown = matchingModels(choices, search);
  const placeholder = choices.length > 0 ? t("assistantOverlay.searchModels", { count: choices.length }) : t("assistantOverlay.noDiscoveredModels");
  return (
    <div ref={box} className="assistant-model-search">
      <TextInput
        size="xs"
        label={t("assistantOverlay.detectedModels")}
        placeholder={placeholder}
        value={search}
        data-testid="assistant-model-search"
        onFocus={() => setOpen(true)}
        onChange={(event) => {
          setSearch(event.currentTarget.value);
          setOpen(true);
        }}
      />
      {open && shown.length > 0 ? (
        <div className="assistant-model-list" role="listbox" data-testid="assistant-model-list">
          {shown.map((id) => (
            <button
              type="button"
              role="option"
              aria-selected={false}
              key={id}
              className="assistant-model-choice"
              onClick={() => {
                onChoose(id);
                setSearch("");
                setOpen(false);
              }}
            >
              {id}
            </button>
          ))}
        </div>
      ) : null}
    </div>
  );
}

export function SettingsDrawer({ drawer }: { drawer: AssistantDrawer }) {
  const { t } = useTranslation();
  const mask = useSecretMask();
  const assistant = useConfigStore((state) => state.config.assistant);
  const { connectionStatus, testing } = useStore(drawer.view);
  const { models, status: modelStatus, loading } = useStore(drawer.models.state);

  useEffect(() => drawer.open(), [drawer]);

  const providers = assistant.namedProviders;
  const agentOn = assistant.agentModeEnabled;
  return (
    <aside className="assistant-drawer" data-testid="assistant-drawer">
      <Stack gap="xs">
        <Group gap={6}>
          <Button size="xs" variant="light" loading={testing} data-testid="assistant-test-connection" onClick={() => void drawer.testConnection()}>
            {t("assistantOverlay.testConnection")}
          </Button>
          <Button size="xs" variant="light" loading={loading} data-testid="assistant-refresh-models" onClick={() => void drawer.refreshModels()}>
            {t("assistantOverlay.refreshModels")}
          </Button>
          <Button size="xs" variant="default" onClick={() => showSettings("assistant")}>
            {t("assistantOverlay.openFullSettings")}
          </Button>
        </Group>
        <NativeSelect
          size="xs"
          label={t("assistantOverlay.provider")}
          data-testid="assistant-provider"
          value={providers.some((provider) => provider.id === assistant.activeProviderId) ? assistant.activeProviderId : ""}
          onChange={(event) => drawer.chooseProvider(event.currentTarget.value)}
        >
          {providers.length === 0 ? (
            <option value="">{t("assistantOverlay.noProviders")}</option>
          ) : (
            <>
              {providers.some((provider) => provider.id === assistant.activeProviderId) ? null : <option value="" disabled />}
              {providers.map((provider, index) => (
                <option key={`${provider.id}-${index}`} value={provider.id}>
                  {provider.name}
                </option>
              ))}
            </>
          )}
        </NativeSelect>
        <TextInput
          size="xs"
          label={t("assistantOverlay.model")}
          value={assistant.model}
          data-testid="assistant-model"
          onChange={(event) => drawer.editActive({ model: event.currentTarget.value })}
        />
        <ModelSearch choices={modelChoices(assistant.model, models)} onChoose={(id) => drawer.editActive({ model: id })} />
        <TextInput
          size="xs"
          label={t("assistantOverlay.endpoint")}
          value={assistant.endpoint}
          data-testid="assistant-endpoint"
          onChange={(event) => drawer.editActive({ endpoint: event.currentTarget.value })}
          onBlur={() => drawer.models.endpointCommitted()}
        />
        <ApiKeyInput
          label={t("assistantOverlay.apiKey")}
          value={assistant.apiKey}
          testId="assistant-api-key"
          onChange={(apiKey) => drawer.editActive({ apiKey })}
        />
        <Checkbox
          size="xs"
          label={t("assistantOverlay.includeContextDefault")}
          checked={assistant.includeTerminalContext}
          onChange={(event) => drawer.setIncludeTerminalContext(event.currentTarget.checked)}
        />
        <SavedNumberField
          label={t("assistantOverlay.contextLines")}
          value={assistant.contextLineLimit}
          min={CONTEXT_LINES.min}
          max={CONTEXT_LINES.max}
          testId="assistant-context-lines"
          onSave={(entry) => drawer.setContextLines(entry)}
        />
        <Checkbox
          size="xs"
          label={t("assistantOverlay.agentMode")}
          checked={agentOn}
          data-testid="assistant-agent-mode"
          onChange={(event) => drawer.setAgentMode(event.currentTarget.checked)}
        />
        <SavedNumberField
          label={t("assistantOverlay.maxSteps")}
          value={assistant.agentModeMaxSteps}
          min={AGENT_STEPS.min}
          max={AGENT_STEPS.max}
          disabled={!agentOn}
          testId="assistant-max-steps"
          onSave={(entry) => drawer.setMaxSteps(entry)}
        />
        <Switch
          size="xs"
          label={t("assistantOverlay.longerTaskMode")}
          checked={assistant.longerTaskModeEnabled}
          disabled={!agentOn}
          onChange={(event) => saveAssistant({ longerTaskModeEnabled: event.currentTarget.checked })}
        />
        <Switch
          size="xs"
          color="red"
          label={t("assistantOverlay.fullPermissions")}
          checked={assistant.fullPermissionsMode}
          data-testid="assistant-full-permissions-switch"
          onChange={(event) => drawer.setFullPermissions(event.currentTarget.checked)}
        />
        <Text size="xs" c="dimmed">
          {t("assistantOverlay.modesNote")}
        </Text>
        <Text size="xs" c="dimmed">
          {t("assistantOverlay.providerNote")}
        </Text>
        {connectionStatus ? (
          <Text size="xs" data-testid="assistant-connection-status">
            {mask(connectionStatus)}
          </Text>
        ) : null}
        {modelStatus ? (
          <Text size="xs" data-testid="assistant-model-status">
            {mask(modelStatus)}
          </Text>
        ) : null}
      </Stack>
      <FullPermissionsDialog drawer={drawer} />
    </aside>
  );
}
