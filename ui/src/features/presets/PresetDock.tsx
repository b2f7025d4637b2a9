// The preset docks: buttons that type saved commands into the active tab, with their add, edit
// and delete actions. The top and bottom docks show `presets`, the left dock `sshPresets`.
import { ActionIcon, Button, Checkbox, Group, Menu, Modal, Stack, TextInput } from "@mantine/core";
import { IconDotsVertical, IconLayoutSidebarLeftCollapse, IconLayoutSidebarLeftExpand, IconPlus } from "@tabler/icons-react";
import { useEffect, useRef, useState, type PointerEvent as ReactPointerEvent } from "react";
import type { PresetButton } from "../../config/schema";
import { errorMessageOf } from "../../lib/errors";
import { notify } from "../../lib/notify";
import { useShownOnce } from "../../lib/lazyParts";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { QuickSecretsDockSection } from "../secretVault/QuickSecretsPanel";
import { trackEvent } from "../../lib/usage";
import { LazyTooltip } from "../../lib/lazyTooltip";
import { DANGER_COLOR } from "../../lib/dangerColor";
import { PANE_BUTTON, PANE_MENU } from "../../lib/paneControls";
import { useTranslation } from "react-i18next";
import { presetFromFields, presetPayload, presetTooltip, shownPresets, withoutPreset, withPreset, type ShownPreset } from "./presetTyping";
import "./presets.css";

export type PresetDockVariant = "top" | "left" | "bottom";

/** The left dock's width and the Quick Secrets panel's height stay within these bounds. */
export const LEFT_DOCK_MIN_WIDTH = 124;
export const LEFT_DOCK_MAX_WIDTH = 360;
/** The shortest wait before an auto-hiding dock rests: shorter would flicker as the pointer passes. */
export const AUTO_HIDE_MIN_MS = 250;
export const RESTING_OPACITY_MIN = 0.2;
export const RESTING_OPACITY_MAX = 1;

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

type DialogState = { open: boolean; index: number | null; label: string; command: string; sendEnter: boolean };
const closedDialog: DialogState = { open: false, index: null, label: "", command: "", sendEnter: true };

const listKey = (variant: PresetDockVariant) => (variant === "left" ? "sshPresets" : "presets");

/** Stores the whole list and saves it at once; a failed save is shown, the list stays changed. */
async function storePresets(variant: PresetDockVariant, items: unknown[], failure: string): Promise<void> {
  const store = useConfigStore.getState();
  store.updateConfig({ [listKey(variant)]: items as PresetButton[] });
  if (!(await store.saveConfig()).ok) notify("red", failure);
}

function runPreset(variant: PresetDockVariant, preset: ShownPreset): void {
  const { activeTabId, writeToTab } = useTabStore.getState();
  if (activeTabId === null) return;
  const ssh = variant === "left";
  trackEvent(ssh ? "ssh_preset_run" : "preset_run", { surface: variant, presetKind: ssh ? "ssh" : "shell" });
  writeToTab(activeTabId, presetPayload(preset)).catch((error: unknown) => notify("red", errorMessageOf(error, "The preset could not be typed into the tab.")));
}

export function PresetDock({ variant, title }: { variant: PresetDockVariant; title?: string }) {
  const { t } = useTranslation();
  const items = useConfigStore((s) => s.config[listKey(variant)]) as unknown[];
  const [dialog, setDialog] = useState<DialogState>(closedDialog);
  // A closed dialog costs every dock its hooks at start-up: it mounts when first opened, then stays.
  const dialogMounted = useShownOnce(dialog.open);
  const presets = shownPresets(items);
  const saveFailed = t("presetBar.saveFailed");

  const openAdd = () => setDialog({ ...closedDialog, open: true });
  const openEdit = (preset: ShownPreset) =>
    setDialog({ open: true, index: preset.index, label: preset.label, command: preset.command, sendEnter: preset.sendEnter });
  const close = () => setDialog(closedDialog);
  const confirm = () => {
    const item = presetFromFields(dialog.label, dialog.command, dialog.sendEnter);
    if (!item) return;
    void storePresets(variant, withPreset(items, dialog.index, item), saveFailed);
    close();
  };
  const remove = (preset: ShownPreset) => void storePresets(variant, withoutPreset(items, preset.index), saveFailed);

  return (
    <div className={`preset-dock preset-dock-${variant}`} data-preset-dock={variant} data-onboarding-target={variant === "top" ? "presets" : undefined}>
      {variant === "bottom" && <div className="preset-dock-header">{title}</div>}
      <div className="preset-dock-buttons">
        {presets.map((preset) => (
          <Group key={preset.index} gap={0} wrap="nowrap" className="preset-item">
            <LazyTooltip label={presetTooltip(preset)} openDelay={400}>
              <Button size="compact-sm" variant="default" className="preset-button" {...PANE_BUTTON} onClick={() => runPreset(variant, preset)}>
                {preset.label}
              </Button>
            </LazyTooltip>
            <Menu position="bottom-end" {...PANE_MENU}>
              <Menu.Target>
                <ActionIcon size="sm" variant="subtle" className="preset-actions-toggle" aria-label={t("presetBar.openActions", { label: preset.label })}>
                  <IconDotsVertical size={14} />
                </ActionIcon>
              </Menu.Target>
              <Menu.Dropdown>
                <Menu.Item onClick={() => runPreset(variant, preset)}>{t("presetBar.run")}</Menu.Item>
                <Menu.Item onClick={() => openEdit(preset)}>{t("presetBar.edit")}</Menu.Item>
                <Menu.Divider />
                <Menu.Item color={DANGER_COLOR} onClick={() => remove(preset)}>
                  {t("presetBar.delete")}
                </Menu.Item>
              </Menu.Dropdown>
            </Menu>
          </Group>
        ))}
        <LazyTooltip label={t("presetBar.addNew")}>
          <ActionIcon variant="subtle" className="preset-add" aria-label={t("presetBar.addNew")} onClick={openAdd}>
            <IconPlus size={16} />
          </ActionIcon>
        </LazyTooltip>
      </div>
      {dialogMounted && (
        <Modal opened={dialog.open} onClose={close} title={dialog.index === null ? t("presetBar.addTitle") : t("presetBar.editTitle")} centered>
          <Stack gap="sm" className="preset-dialog">
            <TextInput
              label={t("presetBar.label")}
              placeholder={t("presetBar.labelPlaceholder")}
              value={dialog.label}
              data-autofocus
              onChange={(event) => setDialog({ ...dialog, label: event.currentTarget.value })}
            />
            <TextInput
              label={t("presetBar.command")}
              placeholder={t("presetBar.commandPlaceholder")}
              value={dialog.command}
              onChange={(event) => setDialog({ ...dialog, command: event.currentTarget.value })}
              onKeyDown={(event) => {
                if (event.key === "Enter") confirm();
              }}
            />
            <Checkbox
              label={t("presetBar.sendEnter")}
              description={t("presetBar.sendEnterNote")}
              checked={dialog.sendEnter}
              onChange={(event) => setDialog({ ...dialog, sendEnter: event.currentTarget.checked })}
            />
            <Group justify="flex-end">
              <Button variant="default" onClick={close}>
                {t("common.cancel")}
              </Button>
              <Button onClick={confirm} className="preset-dialog-confirm">
                {dialog.index === null ? t("presetBar.add") : t("common.save")}
              </Button>
            </Group>
          </Stack>
        </Modal>
      )}
    </div>
  );
}

/** Follows the pointer from where a drag started; each move updates, the release saves. */
function useDrag(onMove: (dx: number, dy: number) => void) {
  const start = useRef<{ x: number; y: number } | null>(null);
  return {
    onPointerDown(event: ReactPointerEvent<HTMLElement>) {
      start.current = { x: event.clientX, y: event.clientY };
      event.currentTarget.setPointerCapture(event.pointerId);
      document.body.classList.add("preset-dock-resizing");
    },
    onPointerMove(event: ReactPointerEvent<HTMLElement>) {
      if (start.current) onMove(event.clientX - start.current.x, event.clientY - start.current.y);
    },
    onPointerUp(event: ReactPointerEvent<HTMLElement>) {
      if (!start.current) return;
      start.current = null;
      event.currentTarget.releasePointerCapture(event.pointerId);
      document.body.classList.remove("preset-dock-resizing");
      void useConfigStore.getState().saveConfigOrNotify();
    },
  };
}

/** The left dock: resizable, collapsible to a rail, and optionally resting while not pointed at. */
export function LeftPresetDock({ collapsed, onToggle }: { collapsed: boolean; onToggle(): void }) {
  const { t } = useTranslation();
  const layout = useConfigStore((s) => s.config.layout);
  const width = clamp(layout.leftPresetDockWidth, LEFT_DOCK_MIN_WIDTH, LEFT_DOCK_MAX_WIDTH);
  const widthAtStart = useRef(width);
  const [awake, setAwake] = useState(true);
  const restTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const autoHide = layout.leftPresetDockAutoHide && !collapsed;

  const cancelRest = () => {
    if (restTimer.current !== null) clearTimeout(restTimer.current);
    restTimer.current = null;
  };
  useEffect(() => {
    cancelRest();
    setAwake(true);
    return cancelRest;
  }, [autoHide]);

  const drag = useDrag((dx) => {
    const next = clamp(widthAtStart.current + dx, LEFT_DOCK_MIN_WIDTH, LEFT_DOCK_MAX_WIDTH);
    useConfigStore.getState().updateConfig({ layout: { leftPresetDockWidth: next } });
  });

  if (collapsed) {
    const show = t("presetBar.showPanel");
    return (
      <div className="preset-dock-collapsed" data-preset-dock="left-collapsed" data-onboarding-target="left-dock">
        <div className="preset-dock-edge" onClick={onToggle} />
        <div className="preset-dock-rail">
          <ActionIcon variant="subtle" aria-label={show} title={show} onClick={onToggle}>
            <IconLayoutSidebarLeftExpand size={18} />
          </ActionIcon>
        </div>
      </div>
    );
  }

  const resting = autoHide && !awake;
  const hide = t("presetBar.hidePanel");
  return (
    <div
      className={`preset-dock-left-frame${resting ? " resting" : ""}`}
      data-onboarding-target="left-dock"
      style={{ width, opacity: resting ? clamp(layout.leftPresetDockOpacity, RESTING_OPACITY_MIN, RESTING_OPACITY_MAX) : 1 }}
      onPointerEnter={() => {
        cancelRest();
        setAwake(true);
      }}
      onPointerLeave={() => {
        if (!autoHide) return;
        cancelRest();
        restTimer.current = setTimeout(() => setAwake(false), Math.max(AUTO_HIDE_MIN_MS, layout.leftPresetDockAutoHideMs));
      }}
    >
      <div className="preset-dock-left-tools">
        <ActionIcon variant="subtle" size="sm" aria-label={hide} title={hide} onClick={onToggle}>
          <IconLayoutSidebarLeftCollapse size={16} />
        </ActionIcon>
      </div>
      <PresetDock variant="left" />
      <QuickSecretsDockSection />
      <div
        className="preset-dock-resize-handle"
        {...drag}
        onPointerDown={(event) => {
          widthAtStart.current = width;
          drag.onPointerDown(event);
        }}
      />
    </div>
  );
}
