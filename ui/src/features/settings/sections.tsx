// Which section fills each settings tab: the one place a tab's content plugs in.
import type { ComponentType } from "react";
import { AssistantTab } from "./AssistantTab";
import { ShortcutsTab } from "./ShortcutsTab";
import { EffectsTab } from "./EffectsTab";
import {
  AppTourSection,
  CustomShellsSection,
  DefaultShellSection,
  FeaturesSection,
  KeyboardSection,
  PrivacySection,
  SecuritySection,
  TerminalCloseSection,
  ThemeStateSection,
  WindowSizeSection,
} from "./AdvancedSections";
import { AutomationSection } from "./AutomationSection";
import type { SettingsTabId } from "./settingsTabs";
import { ThemesTab } from "./ThemesTab";
import { AppLookTab } from "./AppLookTab";
import { TerminalTab } from "./TerminalTab";
import { FontsTab } from "./FontsTab";
import { LayoutTab } from "./LayoutTab";
import { ProfilesSection } from "./ProfilesSection";
import { QuickSecretsSection } from "./QuickSecretsSection";
import { ConfigLocationSection } from "./ConfigLocationSection";
import { LanguageSettingsSection } from "./LanguageSettingsSection";

/** The Advanced tab: everything that fits no other tab, the display language first. */
function AdvancedTab() {
  return (
    <>
      <LanguageSettingsSection />
      <AppTourSection />
      <ThemeStateSection />
      <WindowSizeSection />
      <DefaultShellSection />
      <CustomShellsSection />
      <KeyboardSection />
      <FeaturesSection />
      <SecuritySection />
      <QuickSecretsSection />
      <AutomationSection />
      <PrivacySection />
      <TerminalCloseSection />
      <ProfilesSection />
      <ConfigLocationSection />
    </>
  );
}

export const SETTINGS_SECTIONS: Record<SettingsTabId, ComponentType> = {
  themes: ThemesTab,
  "app-look": AppLookTab,
  terminal: TerminalTab,
  fonts: FontsTab,
  layout: LayoutTab,
  effects: EffectsTab,
  assistant: AssistantTab,
  shortcuts: ShortcutsTab,
  advanced: AdvancedTab,
};
