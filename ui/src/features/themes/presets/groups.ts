// The catalogue's groups. Small on purpose: the settings panel reads them before the library loads.
import { PRODUCT_DISPLAY_NAME } from "../../../lib/windowTitles";

export type PresetGroupId = "core" | "v2" | "v3" | "v4";
export interface PresetGroup {
  id: PresetGroupId;
  label: string;
  description: string;
  expandedAtFirst: boolean;
}

export const PRESET_GROUPS: readonly PresetGroup[] = [
  { id: "core", label: "Core presets", description: "Original built-ins and hand-tuned house themes.", expandedAtFirst: true },
  { id: "v2", label: "v2 bundled presets", description: "Bundled-font themes with more deliberate typography mixes.", expandedAtFirst: true },
  { id: "v3", label: "v3 ANSI presets", description: "Themes that push unique ANSI ramps as part of the preset.", expandedAtFirst: true },
  {
    id: "v4",
    label: "v4 Gogh imports",
    description: `MIT-licensed Gogh terminal themes converted into ${PRODUCT_DISPLAY_NAME} presets.`,
    expandedAtFirst: false,
  },
];

export function groupOf(id: string): PresetGroupId {
  if (id.startsWith("v4-")) return "v4";
  if (id.startsWith("v3-")) return "v3";
  if (id.startsWith("v2-")) return "v2";
  return "core";
}

/** The groups shown expanded before the user opens or closes any. */
export const INITIALLY_EXPANDED_GROUPS: readonly PresetGroupId[] = PRESET_GROUPS.filter((group) => group.expandedAtFirst).map((group) => group.id);
