// The CSS custom properties that carry the interface colours, sizes and fonts. Each value is
// checked on the way in; one that does not fit falls back to the default of its key.
import { createDefaultConfig, type AppConfig, type TypographyZone } from "../../config/schema";
import { cssNumber, isInertColor, isInertFontStack, isKeyword, TEXT_TRANSFORMS } from "../../config/cssValues";

export type CssVariables = Array<[property: string, value: string]>;

// The panel gap is this many pixels at a gap scale of 1.
const PANEL_GAP_UNIT_PX = 8;

function color(value: unknown, fallback: string): string {
  return isInertColor(value) ? value : fallback;
}

function px(value: unknown, fallback: number): string {
  return `${cssNumber(value) ?? fallback}px`;
}

function plain(value: unknown, fallback: number): string {
  return String(cssNumber(value) ?? fallback);
}

function font(value: unknown, fallback: string): string {
  return isInertFontStack(value) ? value : fallback;
}

function zoneVariables(prefix: string, zone: TypographyZone, fallback: TypographyZone): CssVariables {
  return [
    [prefix, font(zone.fontFamily, fallback.fontFamily)],
    [`${prefix}-size`, px(zone.fontSize, fallback.fontSize)],
    [`${prefix}-weight`, plain(zone.fontWeight, fallback.fontWeight)],
    [`${prefix}-spacing`, px(zone.letterSpacing, fallback.letterSpacing)],
    [`${prefix}-transform`, isKeyword(zone.textTransform, TEXT_TRANSFORMS) ? zone.textTransform : fallback.textTransform],
  ];
}

/** The custom properties for the configuration's theme, in a fixed order. */
export function themeCssVariables(config: AppConfig): CssVariables {
  const defaults = createDefaultConfig().theme;
  const { shell, tabs, presetDock, settings, assistant, statusBar, controls, layout } = config.theme.app;
  const d = defaults.app;
  const type = config.theme.typography;
  const dt = defaults.typography;
  return [
    ["--app-bg", color(shell.background, d.shell.background)],
    ["--panel-bg", color(shell.backgroundSecondary, d.shell.backgroundSecondary)],
    ["--panel-bg-alt", color(tabs.idleBackground, d.tabs.idleBackground)],
    ["--panel-border", color(shell.border, d.shell.border)],
    ["--text-main", color(shell.textMain, d.shell.textMain)],
    ["--text-dim", color(shell.textDim, d.shell.textDim)],
    ["--accent-color", color(shell.accent, d.shell.accent)],
    ["--accent-hover", color(shell.accentHover, d.shell.accentHover)],
    ["--shadow-color", color(shell.shadowColor, d.shell.shadowColor)],
    ["--tab-bg", color(tabs.background, d.tabs.background)],
    ["--tab-idle-bg", color(tabs.idleBackground, d.tabs.idleBackground)],
    ["--tab-active-bg", color(tabs.activeBackground, d.tabs.activeBackground)],
    ["--tab-hover-bg", color(tabs.hoverBackground, d.tabs.hoverBackground)],
    ["--tab-active-border", color(tabs.activeBorder, d.tabs.activeBorder)],
    ["--tab-text-active", color(tabs.textActive, d.tabs.textActive)],
    ["--tab-text-idle", color(tabs.textIdle, d.tabs.textIdle)],
    ["--tab-height", px(tabs.height, d.tabs.height)],
    ["--tab-padding-x", px(tabs.paddingX, d.tabs.paddingX)],
    ["--tab-gap", px(tabs.gap, d.tabs.gap)],
    ["--tab-radius", px(tabs.radius, d.tabs.radius)],
    ["--dock-bg", color(presetDock.background, d.presetDock.background)],
    ["--dock-header-bg", color(presetDock.headerBackground, d.presetDock.headerBackground)],
    ["--dock-button-bg", color(presetDock.buttonBackground, d.presetDock.buttonBackground)],
    ["--dock-button-hover", color(presetDock.buttonHover, d.presetDock.buttonHover)],
    ["--dock-width-accent", color(presetDock.widthAccent, d.presetDock.widthAccent)],
    ["--dock-padding", px(presetDock.padding, d.presetDock.padding)],
    ["--dock-item-gap", px(presetDock.itemGap, d.presetDock.itemGap)],
    ["--settings-bg", color(settings.background, d.settings.background)],
    ["--settings-header-bg", color(settings.headerBackground, d.settings.headerBackground)],
    ["--settings-button-bg", color(settings.buttonBackground, d.settings.buttonBackground)],
    ["--settings-button-hover", color(settings.buttonHover, d.settings.buttonHover)],
    ["--assistant-bg", color(assistant.background, d.assistant.background)],
    ["--assistant-header-bg", color(assistant.headerBackground, d.assistant.headerBackground)],
    ["--assistant-button-bg", color(assistant.buttonBackground, d.assistant.buttonBackground)],
    ["--assistant-button-hover", color(assistant.buttonHover, d.assistant.buttonHover)],
    ["--assistant-accent", color(assistant.widthAccent, d.assistant.widthAccent)],
    ["--status-bg", color(statusBar.background, d.statusBar.background)],
    ["--status-text", color(statusBar.text, d.statusBar.text)],
    ["--status-accent", color(statusBar.accent, d.statusBar.accent)],
    ["--status-border", color(statusBar.border, d.statusBar.border)],
    ["--status-height", px(statusBar.height, d.statusBar.height)],
    ["--control-radius", px(controls.buttonRadius, d.controls.buttonRadius)],
    ["--control-padding-x", px(controls.buttonPaddingX, d.controls.buttonPaddingX)],
    ["--control-padding-y", px(controls.buttonPaddingY, d.controls.buttonPaddingY)],
    ["--input-radius", px(controls.inputRadius, d.controls.inputRadius)],
    ["--input-border", color(controls.inputBorder, d.controls.inputBorder)],
    ["--input-bg", color(controls.inputBackground, d.controls.inputBackground)],
    ["--focus-ring", color(controls.focusRing, d.controls.focusRing)],
    ["--shell-padding", px(layout.shellPadding, d.layout.shellPadding)],
    ["--panel-gap", `${PANEL_GAP_UNIT_PX * (cssNumber(layout.gapScale) ?? d.layout.gapScale)}px`],
    ["--font-shell", font(type.shell.fontFamily, dt.shell.fontFamily)],
    ["--font-settings", font(type.settings.fontFamily, dt.settings.fontFamily)],
    ["--font-terminal", font(type.terminal.fontFamily, dt.terminal.fontFamily)],
    ...zoneVariables("--font-tabs", type.tabs, dt.tabs),
    ...zoneVariables("--font-preset-dock", type.presetDock, dt.presetDock),
    ...zoneVariables("--font-assistant", type.assistant, dt.assistant),
    ...zoneVariables("--font-status", type.statusBar, dt.statusBar),
  ];
}

export function applyCssVariables(variables: CssVariables, root: HTMLElement = document.documentElement): void {
  for (const [property, value] of variables) root.style.setProperty(property, value);
}
