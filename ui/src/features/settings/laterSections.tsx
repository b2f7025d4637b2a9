// Settings sections that are not built yet, one typed stub each, in the module the settings
// window reaches them from. A section's own module replaces its stub here by a re-export.
import type { ReactNode } from "react";
import { Text } from "@mantine/core";

function NotInThisBuild(): ReactNode {
  return (
    <Text size="sm" c="dimmed" data-testid="settings-pending-section">
      These settings are not available in this build yet.
    </Text>
  );
}

/** The Effects tab: post-processing effects and the Shader Lab. */
export const EffectsTab = NotInThisBuild;
/** The AI Help tab: assistant providers, models and options. */
export { AssistantTab } from "./AssistantTab";
/** The Shortcuts tab. */
export { ShortcutsTab } from "./ShortcutsTab";

/** The sections of the Advanced tab above Quick Secrets (language … security). */
export function AdvancedSectionsBeforeQuickSecrets(): ReactNode {
  return null;
}
/** The sections between the Automation block and Profiles (privacy notes, terminal close control). */
export function AdvancedSectionsAfterAutomation(): ReactNode {
  return null;
}

/** The Themes tab's "Built-In Themes" preset library. */
export { BuiltInThemesSection } from "./BuiltInThemesSection";
/** The Themes tab's AI theme designer at its bottom. */
export { ThemeDesignerSection } from "./ThemeDesignerSection";
/** "Randomize Bundled Fonts" in the apply-scope section. */
export { RandomizeFontsButton } from "./FontsTab";
