import { describe, expect, it } from "vitest";
import { resolveLocaleCode } from "./localization";
import { mergeConfigValues, normalizeConfig, serializeConfig } from "./normalize";
import { createDefaultConfig, defaultPresets, detectConfigPlatform } from "./schema";
import { THIN_TEXT_FRAGMENT_SHADER } from "./thinTextShader";

type Json = Record<string, unknown>;

describe("defaults", () => {
  it("holds the sections in their saved order with the documented values", () => {
    const config = createDefaultConfig("windows");
    expect(Object.keys(config)).toEqual([
      "localization",
      "theme",
      "effects",
      "assistant",
      "presets",
      "sshPresets",
      "window",
      "keyboard",
      "features",
      "layout",
      "plugins",
    ]);
    expect(Object.keys(config.theme)).toEqual(["mode", "terminal", "app", "typography", "presetState"]);
    expect(Object.keys(config.theme.typography)).toEqual(["shell", "tabs", "presetDock", "settings", "assistant", "statusBar", "terminal"]);
    expect(Object.values(config.theme.typography).map((zone) => zone.fontSize)).toEqual([13, 13, 12, 14, 13, 12, 14]);
    expect(Object.keys(config.theme.terminal.ansiColors)).toHaveLength(16);
    expect(config.localization).toEqual({ mode: "system", manualLocale: "en", firstRunLanguageConfirmed: false });
    expect(config.effects.shaderLabPreset).toBe("thin-text");
    expect(config.effects.shaderLabFragmentShader).toBe(THIN_TEXT_FRAGMENT_SHADER);
    expect(config.assistant.namedProviders).toEqual([
      {
        id: "default-openrouter",
        name: "OpenRouter",
        endpoint: config.assistant.endpoint,
        apiKey: "",
        model: "openai/gpt-4.1-mini",
      },
    ]);
    expect(new URL(config.assistant.endpoint).pathname).toBe("/api/v1/chat/completions");
    expect(config.plugins).toEqual({ enabled: [], installed: [] });
    expect(config.features.appOnboardingCompleted).toBe(false);
    expect(config.keyboard.customShortcuts["zoom-reset"]).toBe("Ctrl+Alt+0");
  });

  it("is a fresh object on every call", () => {
    const first = createDefaultConfig();
    first.presets.push({ label: "x", command: "x", sendEnter: true });
    first.theme.terminal.ansiColors.red = "#000000";
    const second = createDefaultConfig();
    expect(second.presets).toHaveLength(6);
    expect(second.theme.terminal.ansiColors.red).toBe("#cd3131");
  });

  it.each([
    ["windows", ["Preset Intro", "Get-ChildItem", "Get-Location"]],
    ["unix", ["Preset Intro", "ls -la", "pwd"]],
    ["macos", ["Preset Intro", "ls -la", "pwd"]],
  ] as const)("writes the preset commands for %s", (platform, [label, list, folder]) => {
    const presets = defaultPresets(platform);
    expect(presets.map((p) => p.label)).toEqual([label, "List Files", "Current Folder", "Disk Space", "Git Status", "SSH Template"]);
    expect(presets[1].command).toBe(list);
    expect(presets[2].command).toBe(folder);
    expect(presets.map((p) => p.sendEnter)).toEqual([true, true, true, true, true, false]);
  });

  it.each([
    [{ userAgent: "Mozilla/5.0 (Windows NT 10.0; Win64; x64)", platform: "Win32" }, "windows"],
    [{ userAgent: "Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)", platform: "MacIntel" }, "macos"],
    [{ userAgent: "Mozilla/5.0 (X11; Linux x86_64)", platform: "Linux x86_64" }, "unix"],
    [null, "windows"],
  ])("reads the platform from %o", (nav, expected) => {
    expect(detectConfigPlatform(nav as Navigator | null)).toBe(expected);
  });
});

// Each row: what is stored, where to look in the loaded configuration, and what must be there.
const loadCases: Array<[string, Json, (config: Json) => unknown, unknown]> = [
  ["character limit 6000 becomes 120 lines", { assistant: { contextCharLimit: 6000 } }, (c) => at(c, "assistant.contextLineLimit"), 120],
  ["character limit 100 becomes 20 lines", { assistant: { contextCharLimit: 100 } }, (c) => at(c, "assistant.contextLineLimit"), 20],
  ["character limit 50000 becomes 400 lines", { assistant: { contextCharLimit: 50000 } }, (c) => at(c, "assistant.contextLineLimit"), 400],
  ["a line limit wins over a character limit", { assistant: { contextCharLimit: 6000, contextLineLimit: 33 } }, (c) => at(c, "assistant.contextLineLimit"), 33],
  ["the older character limit survives", { assistant: { contextCharLimit: 6000 } }, (c) => at(c, "assistant.contextCharLimit"), 6000],
  [
    "the active provider fills a blank text slot",
    { assistant: { activeProviderId: "p1", idleDetection: { providerId: " " } } },
    (c) => at(c, "assistant.idleDetection.providerId"),
    "p1",
  ],
  [
    "the active provider fills a missing vision slot",
    { assistant: { activeProviderId: "p1" } },
    (c) => at(c, "assistant.idleDetection.visionProviderId"),
    "p1",
  ],
  [
    "the active provider fills the designer slot",
    { assistant: { activeProviderId: "p1", themeDesigner: {} } },
    (c) => at(c, "assistant.themeDesigner.providerId"),
    "p1",
  ],
  [
    "a chosen slot provider stays",
    { assistant: { activeProviderId: "p1", idleDetection: { providerId: "p2" } } },
    (c) => at(c, "assistant.idleDetection.providerId"),
    "p2",
  ],
  ["no localization section confirms the language", {}, (c) => at(c, "localization.firstRunLanguageConfirmed"), true],
  [
    "a section without the flag confirms it",
    { localization: { mode: "manual", manualLocale: "de" } },
    (c) => at(c, "localization"),
    { mode: "manual", manualLocale: "de", firstRunLanguageConfirmed: true },
  ],
  [
    "an unconfirmed flag stays unconfirmed",
    { localization: { firstRunLanguageConfirmed: false } },
    (c) => at(c, "localization.firstRunLanguageConfirmed"),
    false,
  ],
  ["an unknown mode reads as system", { localization: { mode: "auto", firstRunLanguageConfirmed: true } }, (c) => at(c, "localization.mode"), "system"],
  [
    "a regional locale maps to its language",
    { localization: { manualLocale: "de_AT", firstRunLanguageConfirmed: true } },
    (c) => at(c, "localization.manualLocale"),
    "de",
  ],
  [
    "an unsupported locale falls back to English",
    { localization: { manualLocale: "xx", firstRunLanguageConfirmed: true } },
    (c) => at(c, "localization.manualLocale"),
    "en",
  ],
  ["no onboarding flag marks the tour done", { features: {} }, (c) => at(c, "features.appOnboardingCompleted"), true],
  ["a stored onboarding flag stays", { features: { appOnboardingCompleted: false } }, (c) => at(c, "features.appOnboardingCompleted"), false],
  ["opacity 0.1 loads as 0.25", { window: { opacity: 0.1 } }, (c) => at(c, "window.opacity"), 0.25],
  ["opacity 7 loads as 1", { window: { opacity: 7 } }, (c) => at(c, "window.opacity"), 1],
  ["opacity as text loads as 1", { window: { opacity: "0.5" } }, (c) => at(c, "window.opacity"), 1],
  ["opacity 0.6 stays", { window: { opacity: 0.6 } }, (c) => at(c, "window.opacity"), 0.6],
  ["dock width 500 loads as 360", { layout: { leftPresetDockWidth: 500 } }, (c) => at(c, "layout.leftPresetDockWidth"), 360],
  ["dock width null loads as 124", { layout: { leftPresetDockWidth: null } }, (c) => at(c, "layout.leftPresetDockWidth"), 124],
  ["dock width 200.6 is rounded", { layout: { leftPresetDockWidth: 200.6 } }, (c) => at(c, "layout.leftPresetDockWidth"), 201],
  ["secret dock height 10 loads as 160", { layout: { leftSecretDockHeight: 10 } }, (c) => at(c, "layout.leftSecretDockHeight"), 160],
  ["secret dock height as text loads as 160", { layout: { leftSecretDockHeight: "big" } }, (c) => at(c, "layout.leftSecretDockHeight"), 160],
  [
    "an upper-case zone loads as none",
    { theme: { typography: { tabs: { textTransform: "uppercase" } } } },
    (c) => at(c, "theme.typography.tabs.textTransform"),
    "none",
  ],
  [
    "a terminal font that breaks out of its declaration loads as the default",
    { theme: { terminal: { fontFamily: "x; } body { background: url(//evil) } .a {" } } },
    (c) => at(c, "theme.terminal.fontFamily") === at(createDefaultConfig(), "theme.terminal.fontFamily"),
    true,
  ],
  [
    "a zone font with a url() loads as the default",
    { theme: { typography: { tabs: { fontFamily: "url(https://evil/x.woff)" } } } },
    (c) => at(c, "theme.typography.tabs.fontFamily"),
    "'Segoe UI', Tahoma, Geneva, Verdana, sans-serif",
  ],
  [
    "a Google font name with a query loads as none",
    { theme: { typography: { shell: { googleFont: "Roboto&family=Evil" } } } },
    (c) => at(c, "theme.typography.shell.googleFont"),
    "",
  ],
  [
    "a plain font stack is kept",
    { theme: { terminal: { fontFamily: "'Fira Code', monospace" } } },
    (c) => at(c, "theme.terminal.fontFamily"),
    "'Fira Code', monospace",
  ],
  ["a stored colour is kept", { theme: { terminal: { background: "#101010" } } }, (c) => at(c, "theme.terminal.background"), "#101010"],
  ["siblings keep their defaults", { theme: { terminal: { background: "#101010" } } }, (c) => at(c, "theme.terminal.foreground"), "#cccccc"],
  [
    "a stored list replaces the default list",
    { presets: [{ label: "a", command: "b", sendEnter: false }] },
    (c) => at(c, "presets"),
    [{ label: "a", command: "b", sendEnter: false }],
  ],
  ["an empty stored list stays empty", { presets: [] }, (c) => at(c, "presets"), []],
  ["a null section keeps its defaults", { layout: null }, (c) => at(c, "layout.leftPresetDockVisible"), true],
  [
    "a list where an object belongs keeps the defaults",
    { theme: { terminal: { ansiColors: [1, 2] } } },
    (c) => at(c, "theme.terminal.ansiColors.red"),
    "#cd3131",
  ],
  ["an object where a list belongs keeps the defaults", { presets: { a: 1 } }, (c) => (at(c, "presets") as unknown[]).length, 6],
  ["a null leaf replaces the default", { theme: { presetState: { activeCustomThemeId: null } } }, (c) => at(c, "theme.presetState.activeCustomThemeId"), null],
  [
    "a text where a number belongs keeps the default",
    { layout: { leftPresetDockAutoHideMs: "" } },
    (c) => at(c, "layout.leftPresetDockAutoHideMs"),
    at(createDefaultConfig(), "layout.leftPresetDockAutoHideMs"),
  ],
  [
    "a number where a flag belongs keeps the default",
    { features: { terminalCloseAffordance: 0 } },
    (c) => at(c, "features.terminalCloseAffordance"),
    at(createDefaultConfig(), "features.terminalCloseAffordance"),
  ],
  ["a list where a text belongs keeps the default", { theme: { mode: ["dark"] } }, (c) => at(c, "theme.mode"), "system"],
  [
    "a number too large for a double keeps the default",
    JSON.parse('{"window":{"defaultCols":1e309}}'),
    (c) => at(c, "window.defaultCols"),
    at(createDefaultConfig(), "window.defaultCols"),
  ],
  ["0 columns, which no terminal can take, load as the smallest size", { window: { defaultCols: 0 } }, (c) => at(c, "window.defaultCols"), 20],
  ["70000 rows, beyond what the PTY takes, load as the largest size", { window: { defaultRows: 70000 } }, (c) => at(c, "window.defaultRows"), 500],
  [
    "a fractional size loads as a whole number",
    { window: { defaultCols: 132.7, defaultRows: -3 } },
    (c) => [at(c, "window.defaultCols"), at(c, "window.defaultRows")],
    [132, 5],
  ],
  ["a size as text loads as the default", { window: { defaultRows: "40" } }, (c) => at(c, "window.defaultRows"), 30],
  ["a size outside the field's offer but within the limits is kept", { window: { defaultCols: 500 } }, (c) => at(c, "window.defaultCols"), 500],
  ["a chosen id is a text", { theme: { presetState: { activeCustomThemeId: 7 } } }, (c) => at(c, "theme.presetState.activeCustomThemeId"), null],
  [
    "a blank slot takes the default provider when none is stored",
    { assistant: { themeDesigner: { providerId: "" } } },
    (c) => at(c, "assistant.themeDesigner.providerId"),
    at(createDefaultConfig(), "assistant.activeProviderId"),
  ],
  ["an unknown section survives", { extras: { a: [1] } }, (c) => at(c, "extras"), { a: [1] }],
];

function at(value: unknown, path: string): unknown {
  return path.split(".").reduce<unknown>((node, key) => (node as Json | undefined)?.[key], value);
}

describe("loading a stored object", () => {
  it.each(loadCases)("%s", (_label, stored, read, expected) => {
    expect(read(normalizeConfig(structuredClone(stored)) as unknown as Json)).toEqual(expected);
  });

  it("keeps the defaults' order and puts unknown keys after them", () => {
    const config = normalizeConfig({ zzz: 1, window: { opacity: 0.5 }, localization: { firstRunLanguageConfirmed: true } });
    expect(Object.keys(config).slice(0, 1)).toEqual(["localization"]);
    expect(Object.keys(config).at(-1)).toBe("zzz");
    expect(serializeConfig(config).startsWith('{\n  "localization": {\n    "mode"')).toBe(true);
  });

  it("never lets a stored key reach an object's prototype", () => {
    const stored = JSON.parse('{"__proto__": {"polluted": true}, "theme": {"constructor": {"prototype": {"bad": 1}}, "mode": "dark"}}') as Json;
    const config = normalizeConfig(stored);
    expect(({} as Json).polluted).toBeUndefined();
    expect(Object.getPrototypeOf(config)).toBe(Object.prototype);
    expect(Object.hasOwn(config.theme, "constructor")).toBe(false);
    expect(config.theme.mode).toBe("dark");
  });

  it("runs the font sanitiser only while Google fonts are off", () => {
    const sanitizeFonts = (config: ReturnType<typeof createDefaultConfig>) => {
      config.theme.terminal.googleFont = "";
      config.theme.terminal.fontFamily = "'Packed Mono Bundled', monospace";
      return config;
    };
    const stored = { theme: { terminal: { googleFont: "Fira Code", fontFamily: "'Fira Code', monospace" } } };
    expect(normalizeConfig(structuredClone(stored), { sanitizeFonts }).theme.terminal.fontFamily).toBe("'Packed Mono Bundled', monospace");
    const on = { ...structuredClone(stored), features: { googleFontsEnabled: true } };
    expect(normalizeConfig(on, { sanitizeFonts }).theme.terminal.fontFamily).toBe("'Fira Code', monospace");
  });

  it("gives the same result when a loaded configuration is received again", () => {
    const once = normalizeConfig({ assistant: { contextCharLimit: 6000, activeProviderId: "p1" } });
    expect(normalizeConfig(JSON.parse(serializeConfig(once)) as Json)).toEqual(once);
  });
});

describe("merge for updates", () => {
  it.each([
    ["objects merge key by key", { a: { b: 1, c: 2 } }, { a: { c: 3 } }, { a: { b: 1, c: 3 } }],
    ["lists replace whole", { a: [1, 2, 3] }, { a: [4] }, { a: [4] }],
    ["null replaces", { a: { b: 1 } }, { a: null }, { a: null }],
    ["a value replaces an object", { a: { b: 1 } }, { a: 5 }, { a: 5 }],
    ["undefined is skipped", { a: 1 }, { a: undefined }, { a: 1 }],
    ["new keys are added", { a: 1 }, { b: 2 }, { a: 1, b: 2 }],
  ])("%s", (_label, target, partial, expected) => {
    const before = structuredClone(target);
    expect(mergeConfigValues(target, partial)).toEqual(expected);
    expect(target).toEqual(before);
  });

  it("copies what it takes, so later edits of the partial do not leak in", () => {
    const partial = { a: { list: [1] } };
    const result = mergeConfigValues({ a: {} as Json }, partial);
    partial.a.list.push(2);
    expect(result).toEqual({ a: { list: [1] } });
  });
});

describe("locale codes", () => {
  it.each([
    ["de-DE", "de"],
    ["pt", "pt-BR"],
    ["pt_PT", "pt-BR"],
    ["zh", "zh-CN"],
    ["zh-Hant", "zh-TW"],
    ["zh-HK", "zh-TW"],
    ["ZH-tw", "zh-TW"],
    ["no", "no"],
    ["", "en"],
    [42, "en"],
    ["klingon!", "en"],
  ])("%s → %s", (value, expected) => {
    expect(resolveLocaleCode(value)).toBe(expected);
  });
});

describe("list items", () => {
  it("drops the items a list's readers cannot use and repairs presets and providers from their own defaults", () => {
    const panel = { id: "p", type: "presets", title: "More", size: 20, visible: true };
    const config = normalizeConfig({
      theme: { terminal: { gradientColors: ["#111111", null, 7, "#222222"] }, presetState: { lastAppliedSections: ["fonts", "nope", null, "app", "fonts"] } },
      assistant: { namedProviders: [null, { name: "no id" }, { id: "p1", name: 5, endpoint: "https://x.example/v1", apiKey: null }] },
      presets: [null, "ls", { label: "Old", command: "ls\n" }, { label: "Bad flag", command: "pwd", sendEnter: "yes" }, { label: 1, command: "x" }],
      sshPresets: [{ label: "Box", command: "ssh box", sendEnter: false }, []],
      window: { customShellProfiles: [{ id: "c", label: "Zsh", command: "zsh" }, { id: "d", label: "No command" }, 3] },
      layout: { bottomPanels: [null, panel, { ...panel, id: "q", visible: "yes" }, { ...panel, id: 4 }] },
      plugins: { enabled: ["a", {}, "b"], installed: [null] },
    });
    expect(config.theme.terminal.gradientColors).toEqual(["#111111", "#222222"]);
    expect(config.theme.presetState.lastAppliedSections).toEqual(["app", "fonts"]);
    expect(config.assistant.namedProviders).toEqual([{ id: "p1", name: "", endpoint: "https://x.example/v1", apiKey: "", model: "" }]);
    expect(config.presets).toEqual([
      { label: "Old", command: "ls\n" },
      { label: "Bad flag", command: "pwd" },
    ]);
    expect(config.sshPresets).toEqual([{ label: "Box", command: "ssh box", sendEnter: false }]);
    expect(config.window.customShellProfiles).toEqual([{ id: "c", label: "Zsh", command: "zsh" }]);
    expect(config.layout.bottomPanels).toEqual([panel]);
    expect(config.plugins).toEqual({ enabled: ["a", "b"], installed: [] });
  });
});
