// The strip at the bottom of the main window: the active tab's renderer and position on the left;
// opacity, text zoom and the doors to settings, feedback, agent instructions, AI Help and sharing
// on the right.
import { ActionIcon, Button, Group, Menu, NumberInput, Popover, Slider, Text } from "@mantine/core";
import { IconAdjustments, IconMinus, IconPlus } from "@tabler/icons-react";
import { lazy, Suspense, useState, useSyncExternalStore } from "react";
import { openAssistantWindow, showSettings } from "../windows/openWindows";
import { useTranslation } from "react-i18next";
import { useShownOnce } from "../../lib/lazyParts";
import { notify } from "../../lib/notify";
import { LazyTooltip } from "../../lib/lazyTooltip";
import { PANE_BUTTON, PANE_MENU } from "../../lib/paneControls";
import { useConfigStore } from "../../stores/configStore";
import { useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import { useTabStore } from "../../stores/tabStore";
import { terminalRegistry } from "../../stores/terminalRegistry";
import { copyAgentInstructions } from "../automation/automationInfo";
import { shareRecommendation, shareText } from "../feedback/share";
import { writeClipboard } from "../terminal/clipboard";
import { configTextZoom, zoomTerminalText, type ZoomDirection } from "../terminal/fontZoom";
import {
  clampOpacityPercent,
  MAX_OPACITY_PERCENT,
  MIN_OPACITY_PERCENT,
  opacityFieldValue,
  rendererIndicator,
  shareNotice,
  tabIndicator,
} from "./statusBarText";
import "./statusBar.css";

const PERCENT = 100;

/** The active tab's renderer information while a pane is registered for it; null otherwise. */
function useActiveRuntime(activeTabId: string | null) {
  return useSyncExternalStore(terminalRegistry.subscribe, () =>
    activeTabId && terminalRegistry.get(activeTabId) ? terminalRegistry.getRuntime(activeTabId) : null,
  );
}

function RendererMenu({ renderer, gpuPreferred }: { renderer: string; gpuPreferred: boolean }) {
  const { t } = useTranslation();
  const setGpu = (gpuAcceleration: boolean) => {
    const store = useConfigStore.getState();
    store.updateConfig({ features: { ...store.config.features, gpuAcceleration } });
  };
  return (
    <Menu position="top-start" {...PANE_MENU}>
      <Menu.Target>
        <Button size="compact-xs" variant="subtle" data-testid="status-bar-renderer-toggle" title={t("statusBar.rendererMenu")}>
          {t("statusBar.renderer", { renderer })}
        </Button>
      </Menu.Target>
      <Menu.Dropdown data-testid="status-bar-renderer-menu">
        <Menu.Label>{t("statusBar.rendererPreference")}</Menu.Label>
        <Menu.Item data-testid="status-bar-renderer-webgl" data-checked={gpuPreferred} onClick={() => setGpu(true)}>
          {gpuPreferred ? "✓ " : ""}
          {t("statusBar.webglPreferred")}
        </Menu.Item>
        <Menu.Item data-testid="status-bar-renderer-canvas" data-checked={!gpuPreferred} onClick={() => setGpu(false)}>
          {!gpuPreferred ? "✓ " : ""}
          {t("statusBar.canvasOnly")}
        </Menu.Item>
        <Menu.Divider />
        <Menu.Label>{t("statusBar.domMode")}</Menu.Label>
        <Menu.Item disabled>{t("statusBar.domModeNote")}</Menu.Item>
      </Menu.Dropdown>
    </Menu>
  );
}

function OpacityControl({ percent }: { percent: number }) {
  const { t } = useTranslation();
  const [open, setOpen] = useState(false);
  const store = (value: number) => {
    const { config, updateConfig } = useConfigStore.getState();
    updateConfig({ window: { ...config.window, opacity: clampOpacityPercent(value) / PERCENT } });
  };
  const title = t("statusBar.opacityTitle");
  return (
    <Popover opened={open} onChange={setOpen} position="top-end" withinPortal>
      <Popover.Target>
        <Button
          size="compact-xs"
          variant="subtle"
          leftSection={<IconAdjustments size={14} />}
          data-testid="status-bar-opacity-trigger"
          title={title}
          {...PANE_BUTTON}
          onClick={() => setOpen((value) => !value)}
        >
          {percent}%
        </Button>
      </Popover.Target>
      {/* Escape closes the field and the library gives the focus back at once, to the terminal
          when the field was opened with the pointer: the key must not go on to the shell too. */}
      <Popover.Dropdown data-testid="status-bar-opacity-popover" onKeyDown={(event) => event.key === "Escape" && event.preventDefault()}>
        <Group justify="space-between" gap="xs">
          <Text size="sm" fw={600}>
            {t("statusBar.opacity")}
          </Text>
          <Text size="sm">{percent}%</Text>
        </Group>
        <Slider
          min={MIN_OPACITY_PERCENT}
          max={MAX_OPACITY_PERCENT}
          step={1}
          value={percent}
          onChange={store}
          thumbLabel={t("statusBar.opacity")}
          data-testid="status-bar-opacity-slider"
          w={180}
          my="xs"
        />
        <NumberInput
          size="xs"
          min={MIN_OPACITY_PERCENT}
          max={MAX_OPACITY_PERCENT}
          step={1}
          value={percent}
          clampBehavior="none"
          aria-label={t("statusBar.opacity")}
          onChange={(value) => store(opacityFieldValue(value))}
          data-testid="status-bar-opacity-input"
        />
      </Popover.Dropdown>
    </Popover>
  );
}

function ZoomControls({ fontSize }: { fontSize: number }) {
  const { t } = useTranslation();
  const zoom = (step: ZoomDirection) => zoomTerminalText(configTextZoom, step);
  return (
    <Group gap={2} data-testid="status-bar-zoom-controls" wrap="nowrap">
      <ActionIcon size="sm" variant="subtle" aria-label={t("statusBar.zoomOut")} data-testid="status-bar-zoom-out" {...PANE_BUTTON} onClick={() => zoom("out")}>
        <IconMinus size={14} />
      </ActionIcon>
      <Button size="compact-xs" variant="subtle" data-testid="status-bar-zoom-reset" {...PANE_BUTTON} onClick={() => zoom("reset")}>
        {fontSize}px
      </Button>
      <ActionIcon size="sm" variant="subtle" aria-label={t("statusBar.zoomIn")} data-testid="status-bar-zoom-in" {...PANE_BUTTON} onClick={() => zoom("in")}>
        <IconPlus size={14} />
      </ActionIcon>
    </Group>
  );
}

function AgentInstructionsButton() {
  const { t } = useTranslation();
  const [busy, setBusy] = useState(false);
  const title = t("statusBar.agentInstructionsTitle");
  const copy = async () => {
    setBusy(true);
    try {
      const notice = await copyAgentInstructions(writeClipboard);
      notify(notice.color, notice.message);
    } finally {
      setBusy(false);
    }
  };
  return (
    <Button
      size="compact-xs"
      variant="subtle"
      loading={busy}
      title={title}
      data-onboarding-target="agentInstructions"
      data-testid="status-bar-agent-instructions"
      onClick={() => void copy()}
    >
      {t("statusBar.agentInstructions")}
    </Button>
  );
}

// The feedback dialog loads as its own chunk when it is first opened.
const FeedbackDialog = lazy(() => import("../feedback/FeedbackDialog").then((m) => ({ default: m.FeedbackDialog })));

export function StatusBar() {
  const { t } = useTranslation();
  const [feedbackOpen, setFeedbackOpen] = useState(false);
  const feedbackMounted = useShownOnce(feedbackOpen);
  const feedbackBaseUrl = useRuntimeConfigStore((s) => s.runtimeConfig.feedbackBaseUrl);
  const features = useConfigStore((s) => s.config.features);
  const terminal = useConfigStore((s) => s.config.theme.terminal);
  const windowConfig = useConfigStore((s) => s.config.window);
  const tabs = useTabStore((s) => s.tabs);
  const activeTabId = useTabStore((s) => s.activeTabId);
  const workspaceLayout = useTabStore((s) => s.workspaceLayout);
  const visibleTabIds = useTabStore((s) => s.visibleTabIds);
  const runtime = useActiveRuntime(activeTabId);

  const position = activeTabId ? tabs.findIndex((tab) => tab.id === activeTabId) + 1 : 0;
  const share = async () => {
    const notice = shareNotice(await shareText(shareRecommendation));
    notify(notice.color, notice.message);
  };

  return (
    <footer className="status-bar" data-testid="status-bar" data-onboarding-target="status">
      <div className="status-bar-info" data-testid="status-bar-info">
        <RendererMenu renderer={runtime?.renderer ?? "inactive"} gpuPreferred={features.gpuAcceleration} />
        <span data-testid="status-bar-gpu">{rendererIndicator(features.gpuAcceleration, runtime, terminal.useGradient)}</span>
        <span data-testid="status-bar-size">
          {windowConfig.defaultCols}x{windowConfig.defaultRows}
        </span>
        <span data-testid="status-bar-tabs">
          {tabIndicator({ position, total: tabs.length, layoutPanes: workspaceLayout ? visibleTabIds.length : null, runtime })}
        </span>
      </div>
      <div className="status-bar-actions" data-testid="status-bar-actions" data-onboarding-target="settings">
        <OpacityControl percent={clampOpacityPercent(windowConfig.opacity * PERCENT)} />
        <ZoomControls fontSize={terminal.fontSize} />
        <Button size="compact-xs" variant="subtle" data-testid="status-bar-settings" onClick={() => showSettings()}>
          {t("windowTitle.settings")}
        </Button>
        <Button size="compact-xs" variant="subtle" data-testid="status-bar-feedback" onClick={() => setFeedbackOpen(true)}>
          {t("statusBar.feedback")}
        </Button>
        <AgentInstructionsButton />
        <Button size="compact-xs" variant="subtle" data-testid="status-bar-ai-help" onClick={() => void openAssistantWindow().catch(() => undefined)}>
          {t("windowTitle.assistant")}
        </Button>
        <LazyTooltip label={t("statusBar.shareTooltip")} withinPortal>
          <Button size="compact-xs" variant="subtle" data-testid="status-bar-share" aria-label={t("statusBar.shareLabel")} onClick={() => void share()}>
            {t("statusBar.share")}
          </Button>
        </LazyTooltip>
      </div>
      {feedbackMounted && (
        <Suspense fallback={null}>
          <FeedbackDialog isOpen={feedbackOpen} feedbackBaseUrl={feedbackBaseUrl} surface="status-bar" onClose={() => setFeedbackOpen(false)} />
        </Suspense>
      )}
    </footer>
  );
}
