// The strip above the workspace: one button per tab with its menu, the add-tab menu and the
// buttons that arrange the open tabs. Everything it changes lives in the tab store.
import { ActionIcon, Button, Group, Menu, Modal, TextInput } from "@mantine/core";
import { IconDotsVertical, IconLayoutColumns, IconLayoutGrid, IconLayoutRows, IconPlus, IconSquare } from "@tabler/icons-react";
import { lazy, Suspense, useState, type KeyboardEvent } from "react";
import { getShellInfo, openExternalLink, type ShellInfo } from "../../host/commands";
import { showSettings } from "../windows/openWindows";
import { useShownOnce } from "../../lib/lazyParts";
import { LazyTooltip } from "../../lib/lazyTooltip";
import { notify } from "../../lib/notify";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore, type ArrangeResult, type TerminalTab } from "../../stores/tabStore";
import { MAX_SPLIT_PANES, type LayoutOrientation } from "../../stores/layoutTree";
import { shellChoices } from "../terminal/shellChoices";
import { useTabIdleDetection } from "../stallRecovery/useStallRecovery";
import { displayTabMenuEntries, productSite } from "../display/addTabMenuEntries";
import { useTranslation } from "react-i18next";
import { translations } from "../localization/i18n";
import type { TFunction } from "i18next";
import { PRODUCT_DISPLAY_NAME } from "../../lib/windowTitles";
import { DANGER_COLOR } from "../../lib/dangerColor";
import { PANE_BUTTON, PANE_MENU } from "../../lib/paneControls";

/** A new pane takes keyboard focus once it has mounted; focus elsewhere is dropped again then. */
export const NEW_TAB_FOCUS_RELEASE_MS = 24;
const SETTINGS_TERMINAL_TAB = "terminal";
const GRID_COLUMNS = 2;
// The web page dialog loads as its own chunk when it is first opened.
const WebPageDialog = lazy(() => import("../display/WebPageDialog").then((m) => ({ default: m.WebPageDialog })));

/** The tab's title, or "Tab N" (its position from 1) when the title is empty. */
export function shownTabTitle(tab: TerminalTab, index: number, t: TFunction): string {
  return tab.title !== "" ? tab.title : t("tabBar.defaultTabTitle", { number: index + 1 });
}

/** The name of the shell that a new tab without a chosen shell gets. */
export function defaultShellLabel(setting: string, info: ShellInfo | null, choices: { command: string; label: string }[]): string {
  const automatic = setting === "default" || setting === "";
  const command = automatic ? (info?.defaultShell ?? "default") : setting;
  const choice = choices.find((c) => c.command === command);
  if (choice) return choice.label;
  return automatic ? translations.t("tabBar.automatic") : command;
}

/** Takes keyboard focus from anything outside the workspace, so the new pane can take it. */
function releaseFocusOutsidePanes(): void {
  const active = document.activeElement;
  if (active instanceof HTMLElement && active !== document.body && !active.closest("#terminal-workspace")) active.blur();
}

async function addTerminalTab(shell?: string): Promise<void> {
  releaseFocusOutsidePanes();
  await useTabStore.getState().addTab(shell);
  setTimeout(releaseFocusOutsidePanes, NEW_TAB_FOCUS_RELEASE_MS);
}

function arrangeRefused(result: ArrangeResult, count: number, t: TFunction): void {
  if (result.ok) return;
  notify("yellow", count <= 1 ? t("tabBar.needTwoTerminals") : t("tabBar.needMoreTerminals", { count }));
}

function TabButton({ tab, index, onRename }: { tab: TerminalTab; index: number; onRename(tab: TerminalTab, fallback: string): void }) {
  const { t } = useTranslation();
  const activeTabId = useTabStore((s) => s.activeTabId);
  const hasLayout = useTabStore((s) => s.workspaceLayout !== null);
  const visible = useTabStore((s) => s.visibleTabIds.includes(tab.id));
  const onlyTab = useTabStore((s) => s.tabs.length <= 1);
  const idle = useTabIdleDetection(tab.id);
  const title = shownTabTitle(tab, index, t);
  const fallback = t("tabBar.defaultTabTitle", { number: index + 1 });
  const inLayout = hasLayout && visible;

  const select = () => {
    const store = useTabStore.getState();
    if (store.workspaceLayout && !store.visibleTabIds.includes(tab.id)) store.replaceFocusedPaneWithTab(tab.id);
    else store.focusTab(tab.id);
  };

  const classes = ["tab-button"];
  if (tab.id === activeTabId) classes.push("active");
  if (inLayout) classes.push("split-active");

  return (
    <div
      className={classes.join(" ")}
      role="tab"
      aria-selected={tab.id === activeTabId}
      data-tab-id={tab.id}
      tabIndex={0}
      onClick={select}
      onKeyDown={(event) => (event.key === "Enter" || event.key === " ") && event.target === event.currentTarget && select()}
    >
      <span className={`tab-visibility-indicator ${inLayout ? "visible" : "hidden"}`} aria-hidden />
      <span className="tab-label" title={title} onDoubleClick={() => onRename(tab, fallback)}>
        {title}
      </span>
      <Menu position="bottom-start" {...PANE_MENU}>
        <Menu.Target>
          <ActionIcon
            className="tab-actions-toggle"
            variant="subtle"
            size="xs"
            aria-label={t("tabBar.openActionsForTab", { title })}
            onClick={(event) => event.stopPropagation()}
          >
            <IconDotsVertical size={12} />
          </ActionIcon>
        </Menu.Target>
        <Menu.Dropdown onClick={(event) => event.stopPropagation()}>
          {hasLayout ? (
            visible ? (
              <Menu.Item onClick={() => useTabStore.getState().focusTab(tab.id)}>{t("tabBar.focusPane")}</Menu.Item>
            ) : (
              <Menu.Item onClick={() => useTabStore.getState().replaceFocusedPaneWithTab(tab.id)}>{t("tabBar.showInLayout")}</Menu.Item>
            )
          ) : (
            <Menu.Item onClick={() => useTabStore.getState().focusTab(tab.id)}>{t("tabBar.focusTab")}</Menu.Item>
          )}
          <Menu.Item onClick={() => onRename(tab, fallback)}>{t("tabBar.rename")}</Menu.Item>
          {idle && (
            <Menu.Item onClick={() => idle.setEnabled(!idle.enabled)}>
              {idle.enabled ? t("tabBar.disableStallRecovery") : t("tabBar.enableStallRecovery")}
            </Menu.Item>
          )}
          <Menu.Divider />
          <Menu.Item color={DANGER_COLOR} disabled={onlyTab} onClick={() => useTabStore.getState().removeTab(tab.id)}>
            {t("tabBar.closeTab")}
          </Menu.Item>
        </Menu.Dropdown>
      </Menu>
    </div>
  );
}

function RenameDialog({ target, onClose }: { target: { tabId: string; fallback: string; initial: string }; onClose(): void }) {
  const { t } = useTranslation();
  const [text, setText] = useState(target.initial);
  const save = () => {
    const title = text.trim();
    if (title) useTabStore.getState().updateTabTitle(target.tabId, title);
    onClose();
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      save();
    }
  };
  return (
    <Modal opened onClose={onClose} title={t("tabBar.renameTitle")} centered>
      <TextInput
        label={t("tabBar.tabName")}
        placeholder={target.fallback}
        value={text}
        onChange={(event) => setText(event.currentTarget.value)}
        onKeyDown={onKey}
        onFocus={(event) => event.currentTarget.select()}
        data-autofocus
        className="tab-rename-input"
      />
      <Group justify="flex-end" mt="md">
        <Button variant="default" onClick={onClose}>
          {t("common.cancel")}
        </Button>
        <Button onClick={save}>{t("common.save")}</Button>
      </Group>
    </Modal>
  );
}

function AddTabMenu() {
  const { t } = useTranslation();
  const [shellInfo, setShellInfo] = useState<ShellInfo | null>(null);
  const defaultShellSetting = useConfigStore((s) => s.config.window.defaultShell);
  const customProfiles = useConfigStore((s) => s.config.window.customShellProfiles);
  const choices = shellChoices(shellInfo, customProfiles);
  const detected = choices.filter((c) => c.source === "detected");
  const custom = choices.filter((c) => c.source === "custom");
  const site = productSite();
  const [webPageOpen, setWebPageOpen] = useState(false);
  const webPageMounted = useShownOnce(webPageOpen);

  const loadShells = () => {
    if (shellInfo) return;
    getShellInfo().then(setShellInfo, () => {
      // Left empty; the next press asks again.
    });
  };
  const open = (shell?: string) => () => void addTerminalTab(shell);

  return (
    <>
      {webPageMounted && (
        <Suspense fallback={null}>
          <WebPageDialog opened={webPageOpen} onClose={() => setWebPageOpen(false)} />
        </Suspense>
      )}
      <Menu position="bottom-start" {...PANE_MENU} onOpen={loadShells}>
        <LazyTooltip label={t("tabBar.newTerminal")}>
          <Menu.Target>
            <ActionIcon className="tab-add" variant="subtle" aria-label={t("tabBar.newTerminal")}>
              <IconPlus size={16} />
            </ActionIcon>
          </Menu.Target>
        </LazyTooltip>
        <Menu.Dropdown className="tab-add-menu" aria-label={t("tabBar.addTabMenu")}>
          <Menu.Item onClick={open()}>
            {t("tabBar.newTerminalWithShell", {
              shell: defaultShellLabel(defaultShellSetting, shellInfo, choices),
            })}
          </Menu.Item>
          <Menu.Item className="tab-add-web-page" onClick={() => setWebPageOpen(true)}>
            {t("tabBar.openWebPageTab")}
          </Menu.Item>
          {displayTabMenuEntries().map((entry) => (
            <Menu.Item key={entry.key} data-entry={entry.key} onClick={entry.open}>
              {entry.label}
            </Menu.Item>
          ))}
          <Menu.Divider />
          {detected.length > 0 && <Menu.Label>{t("tabBar.detectedShells")}</Menu.Label>}
          {detected.map((choice) => (
            <Menu.Item key={choice.id} onClick={open(choice.command)} data-shell-command={choice.command}>
              {choice.label}
            </Menu.Item>
          ))}
          <Menu.Label>{t("tabBar.customShellProfiles")}</Menu.Label>
          {custom.length === 0 ? (
            <Menu.Item disabled>{t("tabBar.noCustomShellProfiles")}</Menu.Item>
          ) : (
            custom.map((choice) => (
              <Menu.Item key={choice.id} onClick={open(choice.command)} data-shell-command={choice.command}>
                {choice.label}
              </Menu.Item>
            ))
          )}
          <Menu.Item onClick={() => showSettings(SETTINGS_TERMINAL_TAB)}>{t("tabBar.configureShellProfiles")}</Menu.Item>
          <Menu.Divider />
          <Menu.Item className="tab-add-product-site" onClick={() => void openExternalLink(site.url).catch(() => {})}>
            {t("tabBar.visitWebsite", { site: site.label })}
          </Menu.Item>
        </Menu.Dropdown>
      </Menu>
    </>
  );
}

function ArrangeMenu({ orientation, tabCount }: { orientation: LayoutOrientation; tabCount: number }) {
  const { t } = useTranslation();
  const counts = Array.from({ length: Math.max(0, Math.min(tabCount, MAX_SPLIT_PANES) - 1) }, (_, i) => i + 2);
  const horizontal = orientation === "horizontal";
  const tooltip = horizontal ? t("tabBar.arrangeLeftRight") : t("tabBar.arrangeTopBottom");
  const active = useTabStore((s) => s.workspaceLayout !== null);
  const arrange = (count: number) => () => arrangeRefused(useTabStore.getState().arrangeTabsInSplit(orientation, count), count, t);
  return (
    <Menu position="bottom-end" {...PANE_MENU}>
      <LazyTooltip label={tooltip}>
        <Menu.Target>
          <ActionIcon
            className={`split-toggle${active ? " active" : ""}`}
            data-arrange={orientation}
            variant="subtle"
            aria-label={tooltip}
            disabled={tabCount < 2}
          >
            {horizontal ? <IconLayoutColumns size={16} /> : <IconLayoutRows size={16} />}
          </ActionIcon>
        </Menu.Target>
      </LazyTooltip>
      <Menu.Dropdown>
        {counts.map((count) => (
          <Menu.Item key={count} onClick={arrange(count)}>
            {horizontal ? t("tabBar.showSideBySide", { count }) : t("tabBar.stackPanes", { count })}
          </Menu.Item>
        ))}
      </Menu.Dropdown>
    </Menu>
  );
}

export function TabBar() {
  const { t } = useTranslation();
  const tabs = useTabStore((s) => s.tabs);
  const hasLayout = useTabStore((s) => s.workspaceLayout !== null);
  const [renaming, setRenaming] = useState<{ tabId: string; fallback: string; initial: string } | null>(null);
  // Each rename opens a fresh dialog, even for the same tab.
  const [renameKey, setRenameKey] = useState(0);

  const startRename = (tab: TerminalTab, fallback: string) => {
    setRenameKey((key) => key + 1);
    setRenaming({ tabId: tab.id, fallback, initial: tab.title !== "" ? tab.title : fallback });
  };

  const gridLabel = t("tabBar.showGrid");
  const collapseLabel = t("tabBar.collapseLayout");

  return (
    <div className="tab-bar" data-onboarding-target="tabs">
      <div className="tab-list" role="tablist" aria-label={t("tabBar.workspaceTabs")}>
        {tabs.map((tab, index) => (
          <TabButton key={tab.id} tab={tab} index={index} onRename={startRename} />
        ))}
      </div>
      <img className="tab-bar-logo" src="/marrowlark.svg" alt={PRODUCT_DISPLAY_NAME} />
      <div className="tab-bar-actions">
        <AddTabMenu />
        <div className="tab-bar-layout-controls" role="group" aria-label={t("tabBar.layoutControls")}>
          <ArrangeMenu orientation="horizontal" tabCount={tabs.length} />
          <ArrangeMenu orientation="vertical" tabCount={tabs.length} />
          <LazyTooltip label={gridLabel}>
            <ActionIcon
              className={`split-toggle${hasLayout ? " active" : ""}`}
              data-arrange="grid"
              variant="subtle"
              {...PANE_BUTTON}
              aria-label={gridLabel}
              disabled={tabs.length < 2}
              onClick={() => useTabStore.getState().showAllTabsInGrid(GRID_COLUMNS)}
            >
              <IconLayoutGrid size={16} />
            </ActionIcon>
          </LazyTooltip>
          <LazyTooltip label={collapseLabel}>
            <ActionIcon
              className={`split-toggle${hasLayout ? " active" : ""}`}
              data-arrange="single"
              variant="subtle"
              {...PANE_BUTTON}
              aria-label={collapseLabel}
              disabled={!hasLayout}
              onClick={() => useTabStore.getState().clearWorkspaceLayout()}
            >
              <IconSquare size={16} />
            </ActionIcon>
          </LazyTooltip>
        </div>
      </div>
      {renaming && <RenameDialog key={renameKey} target={renaming} onClose={() => setRenaming(null)} />}
    </div>
  );
}
