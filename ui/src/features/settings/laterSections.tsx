// Settings sections that are not built yet, one typed stub each, in the module the settings
// window reaches them from. A section's own module replaces its stub here by a re-export.
/** The AI shader designer inside the Shader Lab card ("Zeva Code Shaders"). */
export { ShaderDesignerSection } from "./ShaderDesignerSection";
/** A shader the designer generated: previewed with "Load Variant", stored with "Save Variant". */
export type { GeneratedShader as ShaderVariant } from "../assistant/shaderDesigner";
/** The AI Help tab: assistant providers, models and options. */
export { AssistantTab } from "./AssistantTab";
/** The Shortcuts tab. */
export { ShortcutsTab } from "./ShortcutsTab";

/** The Themes tab's "Built-In Themes" preset library. */
export { BuiltInThemesSection } from "./BuiltInThemesSection";
/** The Themes tab's AI theme designer at its bottom. */
export { ThemeDesignerSection } from "./ThemeDesignerSection";
/** "Randomize Bundled Fonts" in the apply-scope section. */
export { RandomizeFontsButton } from "./FontsTab";
