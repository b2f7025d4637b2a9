// "Zeva Code Themes": the AI theme designer at the bottom of the Themes tab. A brief (and maybe a
// reference image) becomes five candidate themes, each tried for 15 seconds, applied or saved.
import { Autocomplete, Button, Checkbox, Chip, Group, Loader, NumberInput, Select, Slider, Stack, Text, Textarea, UnstyledButton } from "@mantine/core";
import { useRef } from "react";
import { useStore } from "zustand";
import type { AppConfig, AssistantConfig } from "../../config/schema";
import { errorMessageOf } from "../../lib/errors";
import { useConfigStore } from "../../stores/configStore";
import { requestModelList, resolveProviderSlot } from "../assistant/assistantService";
import type { DiscoveryConfig } from "../assistant/modelDiscovery";
import { useModelDiscovery } from "../assistant/useModelDiscovery";
import type { ThemeCandidate } from "../themes/presets/contrastRepair";
import { LANE_COUNT, resolveThemeProvider } from "./themeDesigner";
import type { Lane, Sliders } from "./themeDesignerPanel";
import { useThemeDesignerPanel } from "./themeDesignerSession";
import { backgroundKind, SCOPE_KEYS, type ScopeKey } from "./themeRecipe";

const SCOPE_LABELS: Record<ScopeKey, string> = {
  terminalColors: "Terminal colors",
  terminalGradient: "Terminal gradients",
  shell: "Shell chrome",
  tabs: "Tabs",
  presetDock: "Preset dock",
  settings: "Settings window",
  assistant: "AI Help window",
  statusBar: "Status bar",
  typography: "Typography",
  effects: "Effects",
};

const STATUS_LABELS: Record<Lane["status"], string> = {
  queued: "Queued",
  generating: "Generating",
  validating: "Validating",
  ready: "Ready",
  failed: "Failed",
};

// Gradient intensity reads subtle up to here, noticeable up to the next, wild above.
const SUBTLE_LIMIT = 25;
const NOTICEABLE_LIMIT = 65;
const ISSUES_SHOWN = 3;
const METRIC_DECIMALS = 2;
const TEMPERATURE_STEP = 0.1;

export function gradientIntensityLabel(value: number): string {
  if (value === 0) return "0 (off)";
  if (value <= SUBTLE_LIMIT) return `${value} (subtle)`;
  if (value <= NOTICEABLE_LIMIT) return `${value} (noticeable)`;
  return `${value} (wild)`;
}

/** The designer's provider as the model list sees it; the provider id stands in for the active one. */
function designerDiscoveryConfig(assistant: AssistantConfig): DiscoveryConfig {
  const providerId = assistant.themeDesigner.providerId.trim() || assistant.activeProviderId;
  const slot = resolveProviderSlot(assistant, { providerId, modelOverride: assistant.themeDesigner.model });
  return {
    endpoint: slot?.endpoint ?? "",
    apiKey: slot?.apiKey ?? "",
    provider: slot?.provider ?? "",
    model: slot?.model ?? "",
    activeProviderId: slot ? providerId : "",
  };
}

const NO_PROVIDER = "Select a theme designer provider before loading models.";
const resolvedModelText = () => designerDiscoveryConfig(useConfigStore.getState().config.assistant).model || "provider default";

/** The designer's model list: it loads while the section is shown, for the designer's provider. */
function useDesignerModels() {
  return useModelDiscovery({
    select: designerDiscoveryConfig,
    requestModelList: async (config) => {
      if (config.activeProviderId === "") throw new Error(NO_PROVIDER);
      try {
        return await requestModelList(config);
      } catch (error) {
        throw new Error(errorMessageOf(error, "Could not load model ids for the theme designer."));
      }
    },
    texts: {
      loaded: (count, url) => `Loaded ${count} model ids from ${url}. Resolved model: ${resolvedModelText()}.`,
      empty: (url) => `Checked ${url}, but it did not return any model ids. Manual entry still works.`,
      refreshedEmpty: (url) => `Checked ${url}, but it did not return any model ids.`,
      missing: () => "Add an API key for the selected theme designer provider to auto-load model ids.",
    },
    clearOnFailure: true,
  });
}

type DesignerModels = ReturnType<typeof useDesignerModels>;

function updateDesigner(change: Partial<AppConfig["assistant"]["themeDesigner"]>) {
  useConfigStore.getState().updateConfig({ assistant: { themeDesigner: change } });
}

// Only plain hex colours reach a swatch's style.
const hex = (value: unknown): string | null => (typeof value === "string" && /^#[0-9a-f]{6}$/i.test(value) ? value : null);

function Swatch({ color, gradient, label }: { color: string; gradient?: string[]; label: string }) {
  const stops = (gradient ?? []).map(hex).filter((stop): stop is string => stop !== null);
  const background = stops.length >= 2 ? `linear-gradient(90deg, ${stops.join(", ")})` : (hex(color) ?? "transparent");
  return <span className="designer-swatch" title={label} style={{ background }} />;
}

function CandidateCard({ candidate, selected }: { candidate: ThemeCandidate; selected: boolean }) {
  const designerPanel = useThemeDesignerPanel();
  const { terminal, app } = candidate.config.theme;
  return (
    <div
      className="settings-group settings-theme-card designer-card"
      data-selected={selected}
      data-testid="designer-candidate"
      data-candidate-id={candidate.id}
    >
      <Group justify="space-between" wrap="nowrap">
        <Text fw={600} data-testid="designer-candidate-name">
          {candidate.name}
        </Text>
        <Text size="xs">{candidate.mood}</Text>
      </Group>
      <Text size="xs" c="dimmed">
        {candidate.description}
      </Text>
      <Text size="xs">
        {candidate.repaired ? "locally repaired" : "model-clean"} · {backgroundKind(terminal)}
      </Text>
      <Group gap={4}>
        <Swatch label="Background" color={terminal.background} gradient={terminal.useGradient ? terminal.gradientColors : undefined} />
        <Swatch label="Foreground" color={terminal.foreground} />
        <Swatch label="ANSI red" color={terminal.ansiColors.red} />
        <Swatch label="ANSI green" color={terminal.ansiColors.green} />
        <Swatch label="ANSI blue" color={terminal.ansiColors.blue} />
        <Swatch label="Shell accent" color={app.shell.accent} />
      </Group>
      {candidate.metrics.map((metric) => (
        <Text size="xs" key={metric.label}>
          {`${metric.label}: ${metric.value.toFixed(METRIC_DECIMALS)} / ${metric.minimum.toFixed(METRIC_DECIMALS)}`}
        </Text>
      ))}
      {candidate.issues.slice(0, ISSUES_SHOWN).map((issue) => (
        <Text size="xs" c="dimmed" key={issue}>
          {issue}
        </Text>
      ))}
      <Group gap="xs">
        <Button
          size="xs"
          title="Preview this theme for 15 seconds, then revert automatically unless you keep it."
          onClick={() => designerPanel.tryCandidate(candidate)}
          data-testid="designer-try"
        >
          Try 15s
        </Button>
        <Button
          size="xs"
          title="Apply this theme immediately without the 15-second auto-revert timer."
          onClick={() => designerPanel.applyNow(candidate)}
          data-testid="designer-apply"
        >
          Apply Now
        </Button>
        <Button size="xs" onClick={() => void designerPanel.saveToLibrary(candidate)} data-testid="designer-save">
          Save to Library
        </Button>
      </Group>
    </div>
  );
}

function LaneCard({ lane }: { lane: Lane }) {
  const designerPanel = useThemeDesignerPanel();
  return (
    <div className="settings-group settings-theme-card designer-lane" data-status={lane.status} data-testid="designer-lane">
      <Group gap="xs">
        <Text fw={600}>{`#${lane.laneIndex + 1}`}</Text>
        {lane.status !== "failed" && <Loader size="xs" />}
        <Text size="xs">{STATUS_LABELS[lane.status]}</Text>
      </Group>
      <div className="designer-placeholder" />
      <div className="designer-placeholder short" />
      <Group gap={4}>
        {Array.from({ length: 6 }, (_, i) => (
          <span key={i} className="designer-swatch placeholder" />
        ))}
      </Group>
      {lane.error && (
        <Text size="xs" c="red" data-testid="designer-lane-error">
          {lane.error}
        </Text>
      )}
      {lane.status === "failed" && (
        <Button size="xs" onClick={() => void designerPanel.retryLane(lane.laneIndex)} data-testid="designer-retry">
          Retry this theme
        </Button>
      )}
    </div>
  );
}

function Board({ lanes, selectedId }: { lanes: Lane[]; selectedId: string | null }) {
  const ready = lanes.filter((lane) => lane.status === "ready").length;
  return (
    <Stack gap="xs" data-testid="designer-board">
      <Text size="sm" data-testid="designer-ready-count">{`${ready} of ${LANE_COUNT} themes ready`}</Text>
      <div className="designer-track">
        {lanes.map((lane) => (
          <span key={lane.laneIndex} className="designer-track-segment" data-status={lane.status} />
        ))}
      </div>
      <div className="settings-grid">
        {lanes.map((lane) =>
          lane.status === "ready" && lane.candidate ? (
            <CandidateCard key={lane.laneIndex} candidate={lane.candidate} selected={lane.candidate.id === selectedId} />
          ) : (
            <LaneCard key={lane.laneIndex} lane={lane} />
          ),
        )}
      </div>
    </Stack>
  );
}

const SLIDERS: { key: keyof Sliders; label: string }[] = [
  { key: "contrast", label: "Contrast bias: " },
  { key: "colorfulness", label: "Colorfulness: " },
  { key: "wildness", label: "Wildness: " },
  { key: "gradientIntensity", label: "Gradient intensity: " },
];

function ProviderControls({ models }: { models: string[] }) {
  const config = useConfigStore((s) => s.config);
  const designer = config.assistant.themeDesigner;
  const providers = config.assistant.namedProviders;
  const slot = designerDiscoveryConfig(config.assistant);
  const providerId = designer.providerId.trim() || config.assistant.activeProviderId;
  const providerModel = providers.find((provider) => provider.id === providerId)?.model ?? "";
  const resolved = resolveThemeProvider(config);
  const resolvedModel = designer.model || (resolved.ok ? resolved.model : slot.model) || providerModel || "none";
  return (
    <Stack gap="xs">
      <Select
        label="Theme designer provider"
        data={providers.map((provider) => ({ value: provider.id, label: provider.name }))}
        value={providers.some((provider) => provider.id === providerId) ? providerId : null}
        allowDeselect={false}
        onChange={(value) => value && updateDesigner({ providerId: value, model: "" })}
        data-testid="designer-provider"
      />
      <Autocomplete
        label="Selected model"
        placeholder={providerModel || "Blank uses provider default"}
        data={models}
        value={designer.model}
        onChange={(value) => updateDesigner({ model: value })}
        data-testid="designer-model"
      />
      <Select
        label="Detected models"
        placeholder={models.length > 0 ? "Choose a discovered model..." : "No discovered models yet"}
        data={models}
        value={null}
        onChange={(value) => value && updateDesigner({ model: value })}
      />
      <NumberInput
        label="Temperature"
        min={0}
        max={2}
        step={TEMPERATURE_STEP}
        decimalScale={1}
        value={typeof designer.temperature === "number" ? designer.temperature : ""}
        onChange={(value) => {
          // Blank clears it (the request then carries none); partial text waits for a number.
          if (value === "") updateDesigner({ temperature: null as unknown as number });
          else if (typeof value === "number") updateDesigner({ temperature: value });
        }}
        data-testid="designer-temperature"
      />
      <Text size="xs" c="dimmed">
        {`Resolved model: ${resolvedModel}. Leave the selected-model field blank to use the provider default. Detected models auto-refresh when this tab is open and the provider or API key changes.`}
      </Text>
    </Stack>
  );
}

function DesignerBody({ models }: { models: DesignerModels }) {
  const designerPanel = useThemeDesignerPanel();
  const fileInput = useRef<HTMLInputElement>(null);
  const s = useStore(designerPanel.state);
  const designer = useConfigStore((c) => c.config.assistant.themeDesigner);
  const { status: modelStatus, loading: modelsLoading } = models;
  const busy = s.lanes?.some((lane) => lane.status === "queued" || lane.status === "generating" || lane.status === "validating") ?? false;
  return (
    <Stack gap="sm" data-testid="designer-body">
      <Text size="sm">Describe the mood you want, generate 5 candidates at once, then try one temporarily before you keep or save it.</Text>
      <Textarea
        label="Theme brief"
        placeholder="quiet amber control room, paper-light daytime coding, deep ocean warnings that still read clearly..."
        value={s.brief}
        autosize
        minRows={2}
        onChange={(e) => designerPanel.setBrief(e.currentTarget.value)}
        data-testid="designer-brief"
      />
      <Group gap="xs">
        <Button size="xs" onClick={() => fileInput.current?.click()}>
          {s.referenceImage ? "Replace Reference Image" : "Add Reference Image"}
        </Button>
        {s.referenceImage && (
          <Button size="xs" variant="default" onClick={() => designerPanel.removeImage()}>
            Remove Reference Image
          </Button>
        )}
        <input
          ref={fileInput}
          type="file"
          accept="image/*"
          hidden
          onChange={(e) => {
            const file = e.currentTarget.files?.[0];
            e.currentTarget.value = "";
            if (file) void designerPanel.attachImage(file);
          }}
        />
      </Group>
      <Text size="xs" c="dimmed">
        {s.referenceImage
          ? `${s.referenceImage.name} (${s.referenceImage.mimeType})`
          : "Optional: add a screenshot, poster, device photo, or mood image to steer palette and atmosphere instead of relying on text alone."}
      </Text>

      <Text size="sm" fw={600}>
        What this generation may change
      </Text>
      <Text size="xs" c="dimmed">
        Turn surfaces on or off before you generate. Disabled areas stay on the current config.
      </Text>
      <Group gap={6}>
        {SCOPE_KEYS.map((key) => (
          <Chip key={key} size="xs" checked={s.scope[key]} onChange={(on) => designerPanel.setScope(key, on)} data-testid={`designer-scope-${key}`}>
            {SCOPE_LABELS[key]}
          </Chip>
        ))}
      </Group>

      <ProviderControls models={models.models} />

      {SLIDERS.map(({ key, label }) => (
        <div key={key}>
          <Text size="xs">{label + (key === "gradientIntensity" ? gradientIntensityLabel(s.sliders[key]) : String(s.sliders[key]))}</Text>
          <Slider min={0} max={100} value={s.sliders[key]} onChange={(value) => designerPanel.setSlider(key, value)} data-testid={`designer-slider-${key}`} />
        </div>
      ))}

      <Checkbox
        label="Send reference image with the prompt when one is attached"
        description="Use this when the selected model really supports image input. If the provider rejects images, turn it back off and run text-only."
        checked={designer.supportsVision}
        onChange={(e) => updateDesigner({ supportsVision: e.currentTarget.checked })}
      />
      <Checkbox
        label="Run one self-correction pass when a returned theme recipe is malformed"
        description="When enabled, Marrowlark asks only the failed lane to repair its small CSS-variable recipe. Other completed themes stay intact."
        checked={designer.selfCorrectionEnabled}
        onChange={(e) => updateDesigner({ selfCorrectionEnabled: e.currentTarget.checked })}
      />
      <Text size="xs" c="dimmed">
        Models may suggest compact gradients or algorithmic patterns such as scanlines, bands, rings, and rays. Marrowlark safely compiles those hints into its
        normal theme settings.
      </Text>

      <Group gap="xs">
        <Button size="xs" variant="default" disabled={modelsLoading} onClick={() => void models.discovery.refresh()} data-testid="designer-refresh-models">
          {modelsLoading ? "Loading Models..." : "Refresh Theme Models"}
        </Button>
        <Button size="xs" disabled={busy} onClick={() => void designerPanel.generate()} data-testid="designer-generate">
          {busy ? "Generating 5 Themes..." : "Generate 5 Themes"}
        </Button>
        {s.preview && (
          <>
            <Button size="xs" onClick={() => designerPanel.keepPreview()} data-testid="designer-keep">
              Keep Current Preview
            </Button>
            <Button size="xs" variant="default" onClick={() => designerPanel.revertPreviewNow()} data-testid="designer-revert">
              Revert Preview
            </Button>
          </>
        )}
      </Group>
      {modelStatus && (
        <Text size="xs" data-testid="designer-model-status">
          {modelStatus}
        </Text>
      )}
      {s.status !== "" && (
        <Text size="sm" data-testid="designer-status">
          {s.status}
        </Text>
      )}
      {s.preview && (
        <Text size="xs" data-testid="designer-countdown">
          {`Temporary preview active. It will revert automatically in about ${s.preview.secondsLeft}s unless you keep it.`}
        </Text>
      )}
      <Text size="xs" c="dimmed">
        Try 15s previews the theme and auto-reverts unless you keep it. Apply Now switches immediately and leaves it active until you change themes again.
      </Text>
      {s.lanes && <Board lanes={s.lanes} selectedId={s.selectedId} />}
    </Stack>
  );
}

export function ThemeDesignerSection() {
  const designerPanel = useThemeDesignerPanel();
  const expanded = useStore(designerPanel.state, (s) => s.expanded);
  const models = useDesignerModels();
  return (
    <section className="settings-group designer" data-testid="theme-designer">
      <UnstyledButton aria-expanded={expanded} onClick={() => designerPanel.toggle()} className="designer-toggle" data-testid="designer-toggle">
        <Group justify="space-between" wrap="nowrap">
          <div>
            <Text fw={600}>Zeva Code Themes</Text>
            <Text size="xs" c="dimmed">
              Prompt-driven theme generation stays tucked away until you actually need it.
            </Text>
          </div>
          <Text fw={600}>{expanded ? "-" : "+"}</Text>
        </Group>
      </UnstyledButton>
      {expanded && <DesignerBody models={models} />}
    </section>
  );
}
