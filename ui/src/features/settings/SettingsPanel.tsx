// The settings panel: header, the strip of tabs, the open tab's section and the two closing
// actions. It fills the whole window; Escape saves and closes.
import "./settings.css";
import { Alert, Button, Group, ScrollArea, Tabs, Title } from "@mantine/core";
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { SETTINGS_SECTIONS } from "./sections";
import { SETTINGS_TABS } from "./settingsTabs";
import { registerPanelOpener, useSettingsPanel } from "./settingsWindow";

// The tab strip names its tabs and their panel after this id; the open tab's section is that panel.
const TABS_ID = "settings-tabs";

export function SettingsPanel() {
  const { t } = useTranslation();
  const isOpen = useSettingsPanel((s) => s.isOpen);
  const currentTab = useSettingsPanel((s) => s.currentTab);
  const closeError = useSettingsPanel((s) => s.closeError);
  const isClosing = useSettingsPanel((s) => s.isClosing);

  useEffect(() => registerPanelOpener((tab) => useSettingsPanel.getState().openPanel(tab)), []);

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape" || event.defaultPrevented) return;
      if (!useSettingsPanel.getState().isOpen) return;
      event.preventDefault();
      void useSettingsPanel.getState().saveAndClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, []);

  if (!isOpen) return null;
  const Section = SETTINGS_SECTIONS[currentTab];

  return (
    <div className="settings-panel" data-testid="settings-panel">
      <header className="settings-panel-header">
        <Title order={3}>{t("settings.common.title")}</Title>
      </header>
      <Tabs id={TABS_ID} value={currentTab} onChange={(tab) => tab && useSettingsPanel.getState().setTab(tab)} className="settings-panel-tabs">
        <Tabs.List>
          {SETTINGS_TABS.map((tab) => (
            <Tabs.Tab key={tab.id} value={tab.id} data-testid={`settings-tab-${tab.id}`}>
              {t(tab.labelKey)}
            </Tabs.Tab>
          ))}
        </Tabs.List>
      </Tabs>
      <ScrollArea className="settings-panel-body" type="auto">
        <div
          className="settings-section"
          role="tabpanel"
          id={`${TABS_ID}-panel-${currentTab}`}
          aria-labelledby={`${TABS_ID}-tab-${currentTab}`}
          data-testid={`settings-section-${currentTab}`}
        >
          <Section />
        </div>
      </ScrollArea>
      <footer className="settings-panel-footer">
        {closeError !== null && (
          <Alert color="red" className="settings-close-error" data-testid="settings-close-error">
            {closeError}
          </Alert>
        )}
        <Group justify="flex-end" gap="sm">
          <Button disabled={isClosing} onClick={() => void useSettingsPanel.getState().revertAndClose()} data-testid="settings-revert-close">
            {t("settings.actions.revertAndClose")}
          </Button>
          <Button variant="filled" disabled={isClosing} onClick={() => void useSettingsPanel.getState().saveAndClose()} data-testid="settings-save-close">
            {t("settings.actions.saveAndClose")}
          </Button>
        </Group>
      </footer>
    </div>
  );
}
