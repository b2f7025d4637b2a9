// The configuration object every window keeps: its sections, keys and defaults. The saved text
// keeps the key order written here; keys this program does not know are kept after them.
import type { LocaleCode } from "./localization";
import { THIN_TEXT_FRAGMENT_SHADER, THIN_TEXT_PRESET_ID } from "./thinTextShader";
import { DEFAULT_COLS, DEFAULT_ROWS } from "./terminalSize";

export const DEFAULT_MONO_FONT_STACK = "'Recursive Mono Csl St Bundled', 'JetBrains Mono', 'Cascadia Code', 'Consolas', 'Courier New', monospace";
export const DEFAULT_UI_FONT_STACK = "'Segoe UI', Tahoma, Geneva, Verdana, sans-serif";
export const DEFAULT_OPENROUTER_ENDPOINT = "https://openrouter.ai/api/v1/chat/completions";
export const DEFAULT_PROVIDER_ID = "default-openrouter";
export const DEFAULT_ASSISTANT_MODEL = "openai/gpt-4.1-mini";

export type LocalizationMode = "system" | "manual";
export interface LocalizationConfig {
  mode: LocalizationMode;
  manualLocale: LocaleCode;
  firstRunLanguageConfirmed: boolean;
}

export type ThemeMode = "system" | "dark" | "light";
export type GradientType = "linear" | "radial" | "conic" | "repeating-linear" | "repeating-radial" | "repeating-conic";

/** The terminal's 16 colours in palette order: the eight normal ones, then their bright forms. */
export const ANSI_COLOR_NAMES = [
  "black",
  "red",
  "green",
  "yellow",
  "blue",
  "magenta",
  "cyan",
  "white",
  "brightBlack",
  "brightRed",
  "brightGreen",
  "brightYellow",
  "brightBlue",
  "brightMagenta",
  "brightCyan",
  "brightWhite",
] as const;
export type AnsiColorName = (typeof ANSI_COLOR_NAMES)[number];
export type AnsiColors = Record<AnsiColorName, string>;

export interface TerminalTheme {
  fontFamily: string;
  fontSize: number;
  fontWeight: number;
  fontWeightBold: number;
  googleFont: string;
  background: string;
  foreground: string;
  cursor: string;
  cursorAccent: string;
  selectionBackground: string;
  drawBoldTextInBrightColors: boolean;
  useGradient: boolean;
  gradientAnimation: boolean;
  gradientType: GradientType;
  gradientColors: string[];
  gradientStart: string;
  gradientEnd: string;
  gradientColorC: string;
  gradientColorD: string;
  gradientAngle: number;
  gradientSpeed: number;
  gradientRadialShape: "circle" | "ellipse";
  gradientRadialPosition: string;
  cursorBlink: boolean;
  ansiColors: AnsiColors;
}

export interface PanelColors {
  background: string;
  headerBackground: string;
  buttonBackground: string;
  buttonHover: string;
  widthAccent: string;
  padding: number;
  itemGap: number;
}

export interface AppTheme {
  shell: {
    background: string;
    backgroundSecondary: string;
    border: string;
    textMain: string;
    textDim: string;
    accent: string;
    accentHover: string;
    shadowColor: string;
  };
  tabs: {
    background: string;
    idleBackground: string;
    activeBackground: string;
    hoverBackground: string;
    activeBorder: string;
    textActive: string;
    textIdle: string;
    height: number;
    paddingX: number;
    gap: number;
    radius: number;
  };
  presetDock: PanelColors;
  settings: PanelColors;
  assistant: PanelColors;
  statusBar: { background: string; text: string; accent: string; border: string; height: number };
  controls: {
    buttonRadius: number;
    buttonPaddingX: number;
    buttonPaddingY: number;
    inputRadius: number;
    inputBorder: string;
    inputBackground: string;
    focusRing: string;
  };
  layout: { shellPadding: number; panelDensity: "compact" | "default" | "spacious"; gapScale: number };
}

export interface TypographyZone {
  fontFamily: string;
  googleFont: string;
  fontSize: number;
  fontWeight: number;
  letterSpacing: number;
  textTransform: string;
}

export interface TerminalTypography {
  fontFamily: string;
  googleFont: string;
  fontSize: number;
  fontWeight: number;
}

/** The six interface zones, in their order; `terminal` follows them. */
export const INTERFACE_TYPOGRAPHY_ZONES = ["shell", "tabs", "presetDock", "settings", "assistant", "statusBar"] as const;
export type InterfaceTypographyZone = (typeof INTERFACE_TYPOGRAPHY_ZONES)[number];

export type Typography = Record<InterfaceTypographyZone, TypographyZone> & { terminal: TerminalTypography };

export type ThemeSection = "app" | "terminal" | "fonts" | "gradient" | "effects";
export interface PresetState {
  activeAppPresetId: string | null;
  activeTerminalPresetId: string | null;
  activeBundlePresetId: string | null;
  activeCustomThemeId: string | null;
  lastAppliedTarget: string | null;
  lastAppliedSections: ThemeSection[];
}

export interface ThemeConfig {
  mode: ThemeMode;
  terminal: TerminalTheme;
  app: AppTheme;
  typography: Typography;
  presetState: PresetState;
}

export interface EffectsConfig {
  staticEnabled: boolean;
  staticIntensity: number;
  staticDensity: number;
  staticAmplitude: number;
  staticOpacity: number;
  staticBrightness: number;
  scanlinesEnabled: boolean;
  scanlinesStrength: number;
  scanlinesPeriod: number;
  hsyncEnabled: boolean;
  hsyncShiftRange: number;
  hsyncWavePeriod: number;
  hsyncSpeed: number;
  hsyncUseGpu: boolean;
  hsyncDebugPanel: boolean;
  tvNoiseEnabled: boolean;
  tvNoiseAmount: number;
  simpleNoiseEnabled: boolean;
  simpleNoiseAmount: number;
  simpleNoiseResolution: number;
  simpleNoiseFps: number;
  simpleNoiseMinBrightness: number;
  simpleNoiseMaxBrightness: number;
  simpleNoiseIdleEnabled: boolean;
  simpleNoiseIdleAmount: number;
  simpleNoiseIdleDelaySeconds: number;
  simpleNoiseIdleRampSeconds: number;
  rowBandingEnabled: boolean;
  rowBandingColor: string;
  rowBandingOpacity: number;
  shaderLabEnabled: boolean;
  shaderLabPreset: string;
  shaderLabPreviewScope: string;
  shaderLabStrength: number;
  shaderLabFragmentShader: string;
}

export interface NamedProvider {
  id: string;
  name: string;
  endpoint: string;
  apiKey: string;
  model: string;
}

export interface AssistantConfig {
  provider: string;
  endpoint: string;
  apiKey: string;
  model: string;
  temperature: number;
  includeTerminalContext: boolean;
  contextLineLimit: number;
  agentModeEnabled: boolean;
  agentModeMaxSteps: number;
  longerTaskModeEnabled: boolean;
  fullPermissionsMode: boolean;
  fullPermissionsWarningAcknowledged: boolean;
  idleDetection: {
    enabled: boolean;
    mode: "text" | "vision";
    providerId: string;
    model: string;
    visionProviderId: string;
    visionModel: string;
    visionIntervalSeconds: number;
    idleSeconds: number;
    contextLineLimit: number;
  };
  themeDesigner: {
    enabled: boolean;
    providerId: string;
    model: string;
    supportsVision: boolean;
    selfCorrectionEnabled: boolean;
    temperature: number;
  };
  namedProviders: NamedProvider[];
  activeProviderId: string;
}

export interface PresetButton {
  label: string;
  command: string;
  sendEnter: boolean;
}

export interface CustomShellProfile {
  id: string;
  label: string;
  command: string;
}

export interface WindowConfig {
  defaultCols: number;
  defaultRows: number;
  defaultShell: string;
  opacity: number;
  customShellProfiles: CustomShellProfile[];
}

export const SHORTCUT_ACTIONS = [
  "new-tab",
  "close-tab",
  "next-tab",
  "previous-tab",
  "split-horizontal",
  "split-vertical",
  "toggle-split",
  "open-settings",
  "zoom-in",
  "zoom-out",
  "zoom-reset",
] as const;
export type ShortcutAction = (typeof SHORTCUT_ACTIONS)[number];

export interface KeyboardConfig {
  shortcutPreset: "platform-default" | "terminal-friendly";
  pasteMode: "auto" | "direct" | "bracketed";
  ignoreBracketedPasteMode: boolean;
  customShortcutsEnabled: boolean;
  customShortcuts: Record<ShortcutAction, string>;
}

export interface FeaturesConfig {
  colorTestOnStartup: boolean;
  autocompleteSuggestions: boolean;
  analyticsEnabled: boolean;
  startupDisplayEnabled: boolean;
  allowAnyWebsiteInTabs: boolean;
  googleFontsEnabled: boolean;
  gpuAcceleration: boolean;
  debugLogging: boolean;
  assistantDebugPanel: boolean;
  secretVaultEnabled: boolean;
  secretVaultAutoLockMinutes: number;
  useLocalInsightsForTesting: boolean;
  terminalCloseAffordance: "button" | "context-menu";
  bootSplashDismissed: boolean;
  appOnboardingCompleted: boolean;
}

export interface BottomPanel {
  id: string;
  type: string;
  title: string;
  size: number;
  visible: boolean;
}

export interface LayoutConfig {
  leftPresetDockVisible: boolean;
  leftPresetDockWidth: number;
  leftSecretDockHeight: number;
  bottomPanels: BottomPanel[];
  leftPresetDockAutoHide: boolean;
  leftPresetDockAutoHideMs: number;
  leftPresetDockOpacity: number;
}

export interface PluginsConfig {
  enabled: string[];
  installed: string[];
}

export interface AppConfig {
  localization: LocalizationConfig;
  theme: ThemeConfig;
  effects: EffectsConfig;
  assistant: AssistantConfig;
  presets: PresetButton[];
  sshPresets: PresetButton[];
  window: WindowConfig;
  keyboard: KeyboardConfig;
  features: FeaturesConfig;
  layout: LayoutConfig;
  plugins: PluginsConfig;
}

/** A partial at every depth, as the update operations take it. */
export type DeepPartial<T> = T extends readonly unknown[] ? T : T extends object ? { [K in keyof T]?: DeepPartial<T[K]> } : T;

export type ConfigPlatform = "windows" | "macos" | "unix";

type NavigatorWithHints = Navigator & { userAgentData?: { platform?: string } };

/** The platform the default preset commands are written for; null stands for no browser. */
export function detectConfigPlatform(nav: NavigatorWithHints | null | undefined = globalThis.navigator): ConfigPlatform {
  if (!nav) return "windows";
  const text = [nav.userAgent, nav.platform, nav.userAgentData?.platform].filter(Boolean).join(" ").toLowerCase();
  if (text.includes("win")) return "windows";
  if (text.includes("mac")) return "macos";
  return "unix";
}

export function defaultPresets(platform: ConfigPlatform): PresetButton[] {
  const windows = platform === "windows";
  return [
    {
      label: "Preset Intro",
      command: 'echo "Marrowlark preset buttons can run repeated commands or paste templates for you to edit."',
      sendEnter: true,
    },
    { label: "List Files", command: windows ? "Get-ChildItem" : "ls -la", sendEnter: true },
    { label: "Current Folder", command: windows ? "Get-Location" : "pwd", sendEnter: true },
    {
      label: "Disk Space",
      command: windows ? "Get-PSDrive -PSProvider FileSystem | Format-Table -AutoSize Name, Used, Free" : "df -h",
      sendEnter: true,
    },
    { label: "Git Status", command: "git status", sendEnter: true },
    { label: "SSH Template", command: "ssh user@your-vps-or-vm", sendEnter: false },
  ];
}

function interfaceZone(fontSize: number): TypographyZone {
  return {
    fontFamily: DEFAULT_UI_FONT_STACK,
    googleFont: "",
    fontSize,
    fontWeight: 400,
    letterSpacing: 0,
    textTransform: "none",
  };
}

function panel(padding: number, itemGap: number, background = "#252526", headerBackground = "#2d2d30"): PanelColors {
  return {
    background,
    headerBackground,
    buttonBackground: "#3c3c3c",
    buttonHover: "#4a4a4a",
    widthAccent: "#007acc",
    padding,
    itemGap,
  };
}

/** A fresh copy of the defaults; nothing is shared between calls. */
export function createDefaultConfig(platform: ConfigPlatform = detectConfigPlatform()): AppConfig {
  return {
    localization: { mode: "system", manualLocale: "en", firstRunLanguageConfirmed: false },
    theme: {
      mode: "system",
      terminal: {
        fontFamily: DEFAULT_MONO_FONT_STACK,
        fontSize: 14,
        fontWeight: 300,
        fontWeightBold: 700,
        googleFont: "",
        background: "#1e1e1e",
        foreground: "#cccccc",
        cursor: "#ffffff",
        cursorAccent: "#000000",
        selectionBackground: "#264f78",
        drawBoldTextInBrightColors: true,
        useGradient: false,
        gradientAnimation: false,
        gradientType: "linear",
        gradientColors: [],
        gradientStart: "#1a1a2e",
        gradientEnd: "#16213e",
        gradientColorC: "#8a2be2",
        gradientColorD: "#ff1493",
        gradientAngle: 135,
        gradientSpeed: 12,
        gradientRadialShape: "circle",
        gradientRadialPosition: "center",
        cursorBlink: true,
        ansiColors: {
          black: "#000000",
          red: "#cd3131",
          green: "#0dbc79",
          yellow: "#e5e510",
          blue: "#2472c8",
          magenta: "#bc3fbc",
          cyan: "#11a8cd",
          white: "#e5e5e5",
          brightBlack: "#666666",
          brightRed: "#f14c4c",
          brightGreen: "#23d18b",
          brightYellow: "#f5f543",
          brightBlue: "#3b8eea",
          brightMagenta: "#d670d6",
          brightCyan: "#29b8db",
          brightWhite: "#ffffff",
        },
      },
      app: {
        shell: {
          background: "#1e1e1e",
          backgroundSecondary: "#252526",
          border: "#3c3c3c",
          textMain: "#cccccc",
          textDim: "#858585",
          accent: "#007acc",
          accentHover: "#0098ff",
          shadowColor: "rgba(0, 0, 0, 0.3)",
        },
        tabs: {
          background: "#252526",
          idleBackground: "#2d2d30",
          activeBackground: "#1e1e1e",
          hoverBackground: "#2a2d2e",
          activeBorder: "#007acc",
          textActive: "#cccccc",
          textIdle: "#858585",
          height: 36,
          paddingX: 10,
          gap: 4,
          radius: 4,
        },
        presetDock: panel(10, 8),
        settings: panel(16, 12),
        assistant: panel(12, 8, "#1e1e1e", "#252526"),
        statusBar: { background: "#007acc", text: "#ffffff", accent: "#0098ff", border: "#3c3c3c", height: 24 },
        controls: {
          buttonRadius: 4,
          buttonPaddingX: 16,
          buttonPaddingY: 8,
          inputRadius: 4,
          inputBorder: "#3c3c3c",
          inputBackground: "#3c3c3c",
          focusRing: "rgba(0, 122, 204, 0.4)",
        },
        layout: { shellPadding: 0, panelDensity: "default", gapScale: 1 },
      },
      typography: {
        shell: interfaceZone(13),
        tabs: interfaceZone(13),
        presetDock: interfaceZone(12),
        settings: interfaceZone(14),
        assistant: interfaceZone(13),
        statusBar: interfaceZone(12),
        terminal: { fontFamily: DEFAULT_MONO_FONT_STACK, googleFont: "", fontSize: 14, fontWeight: 300 },
      },
      presetState: {
        activeAppPresetId: null,
        activeTerminalPresetId: null,
        activeBundlePresetId: null,
        activeCustomThemeId: null,
        lastAppliedTarget: null,
        lastAppliedSections: [],
      },
    },
    effects: {
      staticEnabled: false,
      staticIntensity: 50,
      staticDensity: 60,
      staticAmplitude: 55,
      staticOpacity: 18,
      staticBrightness: 42,
      scanlinesEnabled: false,
      scanlinesStrength: 28,
      scanlinesPeriod: 4,
      hsyncEnabled: false,
      hsyncShiftRange: 18,
      hsyncWavePeriod: 72,
      hsyncSpeed: 28,
      hsyncUseGpu: true,
      hsyncDebugPanel: false,
      tvNoiseEnabled: false,
      tvNoiseAmount: 36,
      simpleNoiseEnabled: false,
      simpleNoiseAmount: 24,
      simpleNoiseResolution: 50,
      simpleNoiseFps: 24,
      simpleNoiseMinBrightness: 32,
      simpleNoiseMaxBrightness: 68,
      simpleNoiseIdleEnabled: false,
      simpleNoiseIdleAmount: 50,
      simpleNoiseIdleDelaySeconds: 60,
      simpleNoiseIdleRampSeconds: 6,
      rowBandingEnabled: false,
      rowBandingColor: "#00ff44",
      rowBandingOpacity: 6,
      shaderLabEnabled: false,
      shaderLabPreset: THIN_TEXT_PRESET_ID,
      shaderLabPreviewScope: "focused-pane",
      shaderLabStrength: 36,
      shaderLabFragmentShader: THIN_TEXT_FRAGMENT_SHADER,
    },
    assistant: {
      provider: "openrouter",
      endpoint: DEFAULT_OPENROUTER_ENDPOINT,
      apiKey: "",
      model: DEFAULT_ASSISTANT_MODEL,
      temperature: 0.2,
      includeTerminalContext: true,
      contextLineLimit: 120,
      agentModeEnabled: false,
      agentModeMaxSteps: 6,
      longerTaskModeEnabled: false,
      fullPermissionsMode: false,
      fullPermissionsWarningAcknowledged: false,
      idleDetection: {
        enabled: false,
        mode: "text",
        providerId: DEFAULT_PROVIDER_ID,
        model: "",
        visionProviderId: DEFAULT_PROVIDER_ID,
        visionModel: "",
        visionIntervalSeconds: 60,
        idleSeconds: 90,
        contextLineLimit: 80,
      },
      themeDesigner: {
        enabled: true,
        providerId: DEFAULT_PROVIDER_ID,
        model: "",
        supportsVision: false,
        selfCorrectionEnabled: false,
        temperature: 0.6,
      },
      namedProviders: [
        {
          id: DEFAULT_PROVIDER_ID,
          name: "OpenRouter",
          endpoint: DEFAULT_OPENROUTER_ENDPOINT,
          apiKey: "",
          model: DEFAULT_ASSISTANT_MODEL,
        },
      ],
      activeProviderId: DEFAULT_PROVIDER_ID,
    },
    presets: defaultPresets(platform),
    sshPresets: [],
    window: { defaultCols: DEFAULT_COLS, defaultRows: DEFAULT_ROWS, defaultShell: "default", opacity: 1, customShellProfiles: [] },
    keyboard: {
      shortcutPreset: "platform-default",
      pasteMode: "auto",
      ignoreBracketedPasteMode: false,
      customShortcutsEnabled: false,
      customShortcuts: {
        "new-tab": "Ctrl+Alt+T",
        "close-tab": "Ctrl+Alt+W",
        "next-tab": "Ctrl+Alt+PageDown",
        "previous-tab": "Ctrl+Alt+PageUp",
        "split-horizontal": "Ctrl+Alt+H",
        "split-vertical": "Ctrl+Alt+V",
        "toggle-split": "Ctrl+Alt+G",
        "open-settings": "Ctrl+Alt+Comma",
        "zoom-in": "Ctrl+Alt+Plus",
        "zoom-out": "Ctrl+Alt+Minus",
        "zoom-reset": "Ctrl+Alt+0",
      },
    },
    features: {
      colorTestOnStartup: true,
      autocompleteSuggestions: true,
      analyticsEnabled: true,
      startupDisplayEnabled: false,
      allowAnyWebsiteInTabs: true,
      googleFontsEnabled: false,
      gpuAcceleration: true,
      debugLogging: false,
      assistantDebugPanel: false,
      secretVaultEnabled: false,
      secretVaultAutoLockMinutes: 15,
      useLocalInsightsForTesting: false,
      terminalCloseAffordance: "button",
      bootSplashDismissed: false,
      appOnboardingCompleted: false,
    },
    layout: {
      leftPresetDockVisible: true,
      leftPresetDockWidth: 176,
      leftSecretDockHeight: 240,
      bottomPanels: [],
      leftPresetDockAutoHide: false,
      leftPresetDockAutoHideMs: 4000,
      leftPresetDockOpacity: 0.35,
    },
    plugins: { enabled: [], installed: [] },
  };
}
