// The sections a theme is applied by, and the record of what was applied last.
import type { ThemeSection } from "./schema";

export const APPLY_SECTIONS: ReadonlyArray<{ id: ThemeSection; label: string }> = [
  { id: "app", label: "App chrome" },
  { id: "terminal", label: "Terminal colors" },
  { id: "fonts", label: "Fonts" },
  { id: "gradient", label: "Gradients" },
  { id: "effects", label: "Special effects" },
];

export const ALL_APPLY_SECTIONS: readonly ThemeSection[] = APPLY_SECTIONS.map((section) => section.id);

const SINGLE_TARGETS = new Set<string>(["app", "effects", "fonts", "terminal"]);
const BOTH_TARGET = "app,fonts,gradient,terminal";

/** What `presetState.lastAppliedTarget` records for the applied sections. */
export function appliedTargetFor(sections: readonly ThemeSection[]): string {
  const key = [...new Set(sections)].sort().join(",");
  if (SINGLE_TARGETS.has(key)) return key;
  return key === BOTH_TARGET ? "both" : "custom";
}

/** The sections the settings window starts with: the last applied, or all. */
export function initialApplySections(lastApplied: readonly ThemeSection[]): ThemeSection[] {
  const known = lastApplied.filter((section) => ALL_APPLY_SECTIONS.includes(section));
  return known.length > 0 ? known : [...ALL_APPLY_SECTIONS];
}
