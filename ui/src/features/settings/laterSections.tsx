// Settings sections that other sections embed or the tab table names, re-exported from their own
// modules: the shader and theme designers, the built-in theme presets, "Randomize Bundled Fonts",
// and the AI Help and Shortcuts tabs. Every one is built.
/** The AI shader designer inside the Shader Lab card ("Zeva Code Shaders"). */
export { ShaderDesignerSection } from "../shaderDesigner/ShaderDesignerSection";
/** A shader the designer generated: previewed with "Load Variant", stored with "Save Variant". */
export type { GeneratedShader as ShaderVariant } from "../shaderDesigner/shaderDesigner";
/** The AI Help tab: assistant providers, models and options. */
export { AssistantTab } from "./AssistantTab";
/** The Shortcuts tab. */
export { ShortcutsTab } from "./ShortcutsTab";

/** The Themes tab's "Built-In Themes" preset library. */
export { BuiltInThemesSection } from "./BuiltInThemesSection";
/** The Themes tab's AI theme designer at its bottom. */
export { ThemeDesignerSection } from "../themeDesigner/ThemeDesignerSection";
/** "Randomize Bundled Fonts" in the apply-scope section. */
export { RandomizeFontsButton } from "./FontsTab";
