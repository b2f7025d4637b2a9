// The AI Help tab: the named providers with the active model and the discovered ids, context and
// tuning, agent mode, stall recovery, the AI Help window's colours, and the connection check.
// Every change saves the whole `assistant` block at once.
import { useEffect, useState } from "react";
import { ActionIcon, Autocomplete, Button, Checkbox, Group, NativeSelect, Radio, Text, TextInput, Title, Tooltip } from "@mantine/core";
import type { AppTheme, AssistantConfig, NamedProvider } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import { trackEvent } from "../../lib/usage";
import { resolveProviderSlot, testAssistantConnection } from "../../features/assistant/assistantService";
import {
  AGENT_STEPS,
  CONTEXT_LINES,
  IDLE_CONTEXT_LINES,
  IDLE_SECONDS,
  TEMPERATURE,
  VISION_INTERVAL_SECONDS,
  connectionTestStatus,
  errorKindOf,
  modelChoices,
  numberOr,
  wholeNumberOr,
  type NumberRange,
} from "../../features/assistant/assistantSettings";
import {
  CUSTOM_PROVIDER,
  ENDPOINT_PLACEHOLDER,
  PROVIDER_PRESETS,
  addProvider,
  editProvider,
  removeProvider,
  selectProvider,
  setActiveModel,
} from "../../features/assistant/providerTable";
import { ApiKeyInput, useSecretMask } from "../../features/assistant/secretViews";
import { SavedNumberField } from "../../features/assistant/SavedNumberField";
import { useModelDiscovery } from "../../features/assistant/useModelDiscovery";
import { ColorField, SettingsGroup } from "./controls";
import { SETTINGS_SURFACE } from "./settingsPanel";

export const CONNECTION_TEST_FAILED = "Could not verify the AI provider connection.";
/** The connection status shows this much of the reply. */
export const CONNECTION_PREVIEW_CHARS = 140;
export const STALL_PROVIDER_MISSING = "Select a stall recovery provider before loading models.";
export const STALL_MODELS_FAILED = "Could not load model ids for stall recovery.";
const NO_OVERRIDE_PLACEHOLDER = "Falls back to the selected provider model";
/** Temperature is offered in tenths. */
const TEMPERATURE_STEP = 0.1;

const assistantNow = () => useConfigStore.getState().config.assistant;
const saveAssistant = (assistant: AssistantConfig) => useConfigStore.getState().updateConfig({ assistant });
const savePart = (partial: Partial<AssistantConfig>) => saveAssistant({ ...assistantNow(), ...partial });
const saveIdle = (partial: Partial<AssistantConfig["idleDetection"]>) => savePart({ idleDetection: { ...assistantNow().idleDetection, ...partial } });
const track = (name: string, props: Record<string, string | boolean> = {}) => trackEvent(name, { surface: SETTINGS_SURFACE, ...props });

const loadedText = (count: number, url: string) => `Loaded ${count} model ids from ${url}`;

/** A number field saving a whole number, or the range's fallback for an entry that reads as none or 0. */
function WholeNumberField(props: { label: string; value: number; range: NumberRange; disabled?: boolean; testId: string; onSave(value: number): void }) {
  const { range } = props;
  return (
    <SavedNumberField
      label={props.label}
      value={props.value}
      min={range.min}
      max={range.max}
      disabled={props.disabled}
      testId={props.testId}
      onSave={(entry) => props.onSave(wholeNumberOr(entry, range.fallback))}
    />
  );
}

/** A list of model choices headed by an empty entry; choosing one hands it on. */
function DetectedModels(props: { label: string; choices: string[]; testId: string; onChoose(id: string): void }) {
  return (
    <NativeSelect
      size="xs"
      label={props.label}
      value=""
      data-testid={props.testId}
      onChange={(event) => event.currentTarget.value && props.onChoose(event.currentTarget.value)}
    >
      <option value="">{props.choices.length > 0 ? "Choose a discovered model..." : "No discovered models yet"}</option>
      {props.choices.map((id) => (
        <option key={id} value={id}>
          {id}
        </option>
      ))}
    </NativeSelect>
  );
}

/** Named providers as a select of their names, keyed by id. */
function ProviderSelect(props: { label: string; value: string; providers: NamedProvider[]; testId: string; onChoose(id: string): void }) {
  const known = props.providers.some((provider) => provider.id === props.value);
  return (
    <NativeSelect
      size="xs"
      label={props.label}
      value={known ? props.value : ""}
      data-testid={props.testId}
      onChange={(event) => props.onChoose(event.currentTarget.value)}
    >
      {known ? null : <option value="" disabled />}
      {props.providers.map((provider, index) => (
        <option key={`${provider.id}-${index}`} value={provider.id}>
          {provider.name}
        </option>
      ))}
    </NativeSelect>
  );
}

function ProviderRow(props: { provider: NamedProvider; index: number; active: boolean; onlyOne: boolean; onEndpointLeft(): void }) {
  const { provider, index } = props;
  const edit = (change: Partial<Omit<NamedProvider, "id">>) => saveAssistant(editProvider(assistantNow(), index, change));
  return (
    <div className={`settings-provider-row${props.active ? " is-active" : ""}`} data-testid="assistant-provider-row" data-active={props.active}>
      <Tooltip label="Select this provider">
        <Radio aria-label="Select this provider" checked={props.active} onChange={() => saveAssistant(selectProvider(assistantNow(), provider))} />
      </Tooltip>
      <TextInput size="xs" label="Name" value={provider.name} onChange={(event) => edit({ name: event.currentTarget.value })} />
      <TextInput
        size="xs"
        label="Endpoint"
        placeholder={ENDPOINT_PLACEHOLDER}
        value={provider.endpoint}
        spellCheck={false}
        data-testid="assistant-provider-endpoint"
        onChange={(event) => edit({ endpoint: event.currentTarget.value })}
        onBlur={props.onEndpointLeft}
      />
      <ApiKeyInput label="API Key" value={provider.apiKey} testId="assistant-provider-key" onChange={(apiKey) => edit({ apiKey })} />
      <TextInput size="xs" label="Default model" value={provider.model} onChange={(event) => edit({ model: event.currentTarget.value })} />
      <Tooltip label="Remove provider">
        <ActionIcon
          variant="subtle"
          color="red"
          aria-label="Remove provider"
          disabled={props.onlyOne}
          onClick={() => saveAssistant(removeProvider(assistantNow(), index))}
        >
          ✕
        </ActionIcon>
      </Tooltip>
    </div>
  );
}

type Discovery = ReturnType<typeof useModelDiscovery>;

function ProvidersSection({ assistant, models }: { assistant: AssistantConfig; models: Discovery }) {
  const mask = useSecretMask();
  const { discovery, status } = models;
  const providers = assistant.namedProviders;
  const add = (template: { name: string; endpoint: string; model: string }) => saveAssistant(addProvider(assistantNow(), template, crypto.randomUUID()));
  return (
    <SettingsGroup title="Providers" testId="assistant-providers">
      {providers.map((provider, index) => (
        <ProviderRow
          key={`${provider.id}-${index}`}
          provider={provider}
          index={index}
          active={provider.id === assistant.activeProviderId}
          onlyOne={providers.length <= 1}
          onEndpointLeft={() => discovery.endpointCommitted()}
        />
      ))}
      <Group gap={6} className="settings-provider-add">
        <Text size="xs">Add:</Text>
        <Button size="compact-xs" variant="light" onClick={() => add(CUSTOM_PROVIDER)}>
          + Custom
        </Button>
        {PROVIDER_PRESETS.map((preset) => (
          <Button key={preset.id} size="compact-xs" variant="default" onClick={() => add(preset)}>
            {`+ ${preset.name}`}
          </Button>
        ))}
      </Group>
      <Autocomplete
        size="xs"
        label="Model (active)"
        value={assistant.model}
        data={modelChoices("", models.models)}
        data-testid="assistant-active-model"
        onChange={(model) => saveAssistant(setActiveModel(assistantNow(), model))}
      />
      <DetectedModels
        label="Detected models"
        choices={modelChoices(assistant.model, models.models)}
        testId="assistant-detected-models"
        onChoose={(id) => saveAssistant(setActiveModel(assistantNow(), id))}
      />
      <Text size="xs" c="dimmed">
        Requests go through the native host, which makes the actual OpenAI-compatible HTTP call for the assistant. Click the dot on the left to select a
        provider. All providers are OpenAI-compatible (endpoint URL ending in /v1/chat/completions).
      </Text>
      {status ? (
        <Text size="xs" data-testid="assistant-settings-model-status">
          {mask(status)}
        </Text>
      ) : null}
    </SettingsGroup>
  );
}

function ContextSection({ assistant }: { assistant: AssistantConfig }) {
  const debugPanel = useConfigStore((state) => state.config.features.assistantDebugPanel);
  return (
    <SettingsGroup title="Context and Response Tuning">
      <Checkbox
        size="xs"
        label="Include recent terminal output by default"
        checked={assistant.includeTerminalContext}
        onChange={(event) => savePart({ includeTerminalContext: event.currentTarget.checked })}
      />
      <div className="settings-grid">
        <WholeNumberField
          label="Context lines"
          value={assistant.contextLineLimit}
          range={CONTEXT_LINES}
          testId="assistant-settings-context-lines"
          onSave={(contextLineLimit) => savePart({ contextLineLimit })}
        />
        <SavedNumberField
          label="Temperature"
          value={assistant.temperature}
          min={TEMPERATURE.min}
          max={TEMPERATURE.max}
          step={TEMPERATURE_STEP}
          decimal
          testId="assistant-settings-temperature"
          onSave={(entry) => savePart({ temperature: numberOr(entry, 0) })}
        />
      </div>
      <Checkbox
        size="xs"
        label="Show AI debug panel in chat overlay"
        checked={debugPanel}
        onChange={(event) => {
          const enabled = event.currentTarget.checked;
          useConfigStore.getState().updateConfig({ features: { assistantDebugPanel: enabled } });
          track("ai_debug_panel_toggled", { featureFlag: enabled ? "enabled" : "disabled" });
        }}
      />
    </SettingsGroup>
  );
}

function AgentSection({ assistant }: { assistant: AssistantConfig }) {
  const on = assistant.agentModeEnabled;
  return (
    <SettingsGroup title="Agent Mode">
      <Checkbox
        size="xs"
        label="Enable multi-step agent mode"
        checked={on}
        onChange={(event) => {
          const enabled = event.currentTarget.checked;
          savePart({ agentModeEnabled: enabled });
          track("ai_agent_mode_toggled", { featureKey: "agenticMode", accessState: enabled ? "enabled" : "disabled" });
        }}
      />
      <WholeNumberField
        label="Max approved steps"
        value={assistant.agentModeMaxSteps}
        range={AGENT_STEPS}
        disabled={!on}
        testId="assistant-settings-max-steps"
        onSave={(agentModeMaxSteps) => savePart({ agentModeMaxSteps })}
      />
      <Text size="xs" c="dimmed">
        Agent mode keeps AI Help in a short multi-turn loop, proposing one next runnable step at a time and waiting for review before each command.
      </Text>
    </SettingsGroup>
  );
}

function StallSection({ assistant }: { assistant: AssistantConfig }) {
  const mask = useSecretMask();
  const idle = assistant.idleDetection;
  const textSlot = resolveProviderSlot(assistant, { providerId: idle.providerId, modelOverride: idle.model });
  const slotModel = (providerId: string) => resolveProviderSlot(assistant, { providerId })?.model.trim() ?? "";
  const [note, setNote] = useState<string | null>(null);
  const { discovery, models, status } = useModelDiscovery({
    select: (config) => resolveProviderSlot(config, { providerId: config.idleDetection.providerId, modelOverride: config.idleDetection.model }),
    texts: { loaded: loadedText, empty: (url) => `Checked ${url}, but it did not return any model ids.`, failed: () => STALL_MODELS_FAILED },
    clearOnFailure: true,
    autoLoad: false,
  });
  const load = () => {
    if (!resolveProviderSlot(assistantNow(), { providerId: assistantNow().idleDetection.providerId })) {
      setNote(STALL_PROVIDER_MISSING);
      return;
    }
    setNote(null);
    void discovery.refresh();
  };
  const providers = assistant.namedProviders;
  const vision = idle.mode === "vision";
  const textPlaceholder = slotModel(idle.providerId) || NO_OVERRIDE_PLACEHOLDER;
  const visionPlaceholder = slotModel(idle.visionProviderId) || NO_OVERRIDE_PLACEHOLDER;
  const shownStatus = note ?? status;
  return (
    <SettingsGroup title="Stall Recovery" testId="assistant-stall-recovery">
      <Checkbox
        size="xs"
        label="Enable stall recovery globally"
        checked={idle.enabled}
        onChange={(event) => saveIdle({ enabled: event.currentTarget.checked })}
      />
      <Radio.Group size="xs" label="Mode" value={idle.mode} onChange={(mode) => saveIdle({ mode: mode === "vision" ? "vision" : "text" })}>
        <Group gap="md">
          <Radio value="text" label="Recent terminal text" />
          <Radio value="vision" label="Compare terminal screenshots" />
        </Group>
      </Radio.Group>
      <div className="settings-grid">
        <ProviderSelect
          label="Text provider"
          value={idle.providerId}
          providers={providers}
          testId="assistant-stall-provider"
          onChoose={(id) => saveIdle({ providerId: id, model: "" })}
        />
        <Autocomplete
          size="xs"
          label="Text model override"
          placeholder={textPlaceholder}
          value={idle.model}
          data={modelChoices("", models)}
          onChange={(model) => saveIdle({ model })}
        />
        <DetectedModels
          label="Detected text models"
          choices={modelChoices(textSlot?.model ?? idle.model, models)}
          testId="assistant-stall-detected-models"
          onChoose={(model) => saveIdle({ model })}
        />
        <WholeNumberField
          label="Idle seconds before checking"
          value={idle.idleSeconds}
          range={IDLE_SECONDS}
          testId="assistant-stall-idle-seconds"
          onSave={(idleSeconds) => saveIdle({ idleSeconds })}
        />
        <WholeNumberField
          label="Text context lines"
          value={idle.contextLineLimit}
          range={IDLE_CONTEXT_LINES}
          testId="assistant-stall-context-lines"
          onSave={(contextLineLimit) => saveIdle({ contextLineLimit })}
        />
        {vision ? (
          <>
            <ProviderSelect
              label="Vision provider"
              value={idle.visionProviderId}
              providers={providers}
              testId="assistant-stall-vision-provider"
              onChoose={(id) => saveIdle({ visionProviderId: id, visionModel: "" })}
            />
            <TextInput
              size="xs"
              label="Vision model override"
              placeholder={visionPlaceholder}
              value={idle.visionModel}
              onChange={(event) => saveIdle({ visionModel: event.currentTarget.value })}
            />
            <WholeNumberField
              label="Seconds between screenshots"
              value={idle.visionIntervalSeconds}
              range={VISION_INTERVAL_SECONDS}
              testId="assistant-stall-vision-interval"
              onSave={(visionIntervalSeconds) => saveIdle({ visionIntervalSeconds })}
            />
          </>
        ) : null}
      </div>
      <Group>
        <Button size="xs" variant="light" onClick={load} data-testid="assistant-stall-load-models">
          Load stall recovery models
        </Button>
      </Group>
      {shownStatus ? (
        <Text size="xs" data-testid="assistant-stall-status">
          {mask(shownStatus)}
        </Text>
      ) : null}
      <Text size="xs" c="dimmed">
        Stall recovery is meant specifically for unsticking coding agents. Enable it per tab from that tab&apos;s three-dot menu. If the model override is left
        blank, it falls back to the selected provider model and, when that provider is also the active AI Help provider, the last AI Help model selection.
      </Text>
      {vision ? (
        <Text size="xs" c="dimmed">
          Vision mode compares two terminal screenshots captured over time. If the vision request fails or the selected vision slot is not usable, Marrowlark
          falls back to the text stall recovery slot instead of doing nothing.
        </Text>
      ) : null}
    </SettingsGroup>
  );
}

const WINDOW_COLOURS: Array<{
  label: string;
  key: keyof Pick<AppTheme["assistant"], "background" | "headerBackground" | "buttonBackground" | "buttonHover" | "widthAccent">;
}> = [
  { label: "Background", key: "background" },
  { label: "Header", key: "headerBackground" },
  { label: "Buttons", key: "buttonBackground" },
  { label: "Button Hover", key: "buttonHover" },
  { label: "Accent", key: "widthAccent" },
];

function AppearanceSection() {
  const colours = useConfigStore((state) => state.config.theme.app.assistant);
  const update = useConfigStore((state) => state.updateAppTheme);
  return (
    <SettingsGroup title="AI Help Window Appearance">
      <div className="settings-grid">
        {WINDOW_COLOURS.map((entry) => (
          <ColorField key={entry.key} label={entry.label} value={colours[entry.key]} onChange={(color) => update({ assistant: { [entry.key]: color } })} />
        ))}
      </div>
      <Text size="xs" c="dimmed">
        These colors now drive the detached AI Help window directly, so you can make it visually distinct from the main terminal.
      </Text>
    </SettingsGroup>
  );
}

function ConnectionSection({ assistant, refresh }: { assistant: AssistantConfig; refresh(): Promise<{ ok: boolean; error?: unknown; stale?: true }> }) {
  const mask = useSecretMask();
  const [status, setStatus] = useState<string | null>(null);
  const [testing, setTesting] = useState(false);
  const [refreshing, setRefreshing] = useState(false);
  const { apiKey, endpoint, model, provider } = assistant;

  // A status answers for the settings it was made with.
  useEffect(() => setStatus(null), [apiKey, endpoint, model, provider]);

  const test = async () => {
    if (testing) return;
    track("ai_connection_test_started");
    setTesting(true);
    try {
      const result = await testAssistantConnection(assistantNow());
      setStatus(connectionTestStatus(result, "", CONNECTION_PREVIEW_CHARS));
      track("ai_connection_test_succeeded", { success: true });
    } catch (error) {
      setStatus(error instanceof Error && error.message !== "" ? error.message : CONNECTION_TEST_FAILED);
      track("ai_connection_test_failed", { errorKind: errorKindOf(error), success: false });
    } finally {
      setTesting(false);
    }
  };
  const refreshModels = async () => {
    if (refreshing) return;
    track("ai_models_refresh_started");
    setRefreshing(true);
    const outcome = await refresh();
    setRefreshing(false);
    if (outcome.ok) track("ai_models_refresh_succeeded", { success: true });
    else if (!outcome.stale) track("ai_models_refresh_failed", { errorKind: errorKindOf(outcome.error), success: false });
  };
  return (
    <SettingsGroup title="Connection Check and Model Discovery">
      <Group gap={6}>
        <Button size="xs" variant="light" loading={testing} onClick={() => void test()} data-testid="assistant-settings-test-connection">
          Test AI provider connection
        </Button>
        <Button size="xs" variant="light" loading={refreshing} onClick={() => void refreshModels()} data-testid="assistant-settings-refresh-models">
          Refresh model ids
        </Button>
      </Group>
      <Text size="xs" c="dimmed">
        This sends a small live request with the current endpoint, key, and model so you can confirm the assistant is not using a placeholder path. Model
        discovery also tries the provider&apos;s /v1/models endpoint, while still letting you type any model id manually if discovery is not supported.
      </Text>
      {status ? (
        <Text size="xs" data-testid="assistant-settings-connection-status">
          {mask(status)}
        </Text>
      ) : null}
    </SettingsGroup>
  );
}

export function AssistantTab() {
  const assistant = useConfigStore((state) => state.config.assistant);
  // The settings window fetches its own runtime configuration (shown under Advanced) whenever this tab is shown.
  useEffect(() => void useRuntimeConfigStore.getState().refreshRuntimeConfig(), []);
  // The active provider's list: it loads when the tab is shown and as the discovery rules allow.
  const models = useModelDiscovery({
    select: (config) => config,
    texts: {
      loaded: loadedText,
      empty: (url) => `Checked ${url}, but it did not return any model ids. Manual entry still works.`,
      refreshedEmpty: (url) => `Checked ${url}, but it did not return any model ids. Keeping the current model available for manual use.`,
    },
    clearOnFailure: true,
  });
  return (
    <>
      <Title order={4}>AI Help</Title>
      <ProvidersSection assistant={assistant} models={models} />
      <ContextSection assistant={assistant} />
      <AgentSection assistant={assistant} />
      <StallSection assistant={assistant} />
      <AppearanceSection />
      <ConnectionSection assistant={assistant} refresh={() => models.discovery.refresh()} />
    </>
  );
}
