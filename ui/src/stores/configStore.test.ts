import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { revertPreviewed } from "../config/previewRevert";
import { createDefaultConfig, type AppConfig } from "../config/schema";
import {
  CONFIG_AUTO_SAVE_DELAY_MS,
  CONFIG_SYNC_EVENT,
  CONFIG_WRITES_HELD_ERROR,
  DAMAGED_CONFIG_NOTICE,
  createConfigStore,
  type ConfigStoreHooks,
  type ConfigStoreHost,
  type ConfigSyncPayload,
} from "./configStore";

// A host with one stored file, a list of open windows and a record of what was sent.
function fakeHost(label: string, stored: string | Error = "") {
  const saved: string[] = [];
  const sent: Array<{ event: string; payload: ConfigSyncPayload; label: string }> = [];
  const listeners = new Map<string, (payload: unknown) => void>();
  let text = stored;
  let failSave = false;
  const host: ConfigStoreHost = {
    windowLabel: () => label,
    loadConfigText: () => (text instanceof Error ? Promise.reject(text.message) : Promise.resolve(text)),
    saveConfigText: (value) => {
      if (failSave) return Promise.reject("disk full");
      saved.push(value);
      text = value;
      return Promise.resolve(null);
    },
    listWindowLabels: () => Promise.resolve(["main", "settings", "assistant"]),
    emitToWindow: (event, payload, target) => {
      sent.push({ event, payload: payload as ConfigSyncPayload, label: target });
      return target === "assistant" ? Promise.reject("window closed") : Promise.resolve();
    },
    listen: (event, handler) => {
      listeners.set(event, handler);
      return () => listeners.delete(event);
    },
  };
  return {
    host,
    saved,
    sent,
    deliver: (payload: unknown) => listeners.get(CONFIG_SYNC_EVENT)?.(payload),
    listenerCount: () => listeners.size,
    failSaves: (fail = true) => {
      failSave = fail;
    },
  };
}

const applyDefaultTheme = (config: AppConfig): AppConfig => ({
  ...config,
  theme: {
    ...config.theme,
    presetState: { ...config.theme.presetState, activeCustomThemeId: "basic2", lastAppliedTarget: "custom" },
  },
});

async function settle() {
  for (let i = 0; i < 5; i += 1) await Promise.resolve();
}

let errors: ReturnType<typeof vi.spyOn>;

beforeEach(() => {
  vi.useFakeTimers();
  errors = vi.spyOn(console, "error").mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  errors.mockRestore();
});

describe("loading", () => {
  it("saves the defaults with the default theme at once when the profile has no file", async () => {
    const fake = fakeHost("main", "");
    const seedBundledThemes = vi.fn(() => Promise.resolve());
    const store = createConfigStore(fake.host, { applyDefaultTheme, seedBundledThemes });
    await store.getState().loadConfig();
    expect(fake.saved).toHaveLength(1);
    expect(fake.saved[0].startsWith('{\n  "localization": {\n    "mode": "system"')).toBe(true);
    expect(JSON.parse(fake.saved[0])).toEqual(store.getState().config);
    expect(store.getState().config.theme.presetState.activeCustomThemeId).toBe("basic2");
    expect(store.getState().config.localization.firstRunLanguageConfirmed).toBe(false);
    expect(seedBundledThemes).toHaveBeenCalledOnce();
    await settle();
    expect(fake.sent.map((s) => s.label)).toEqual(["settings", "assistant"]);
    expect(store.getState().isLoading).toBe(false);
  });

  it("normalises a stored object without saving it and then seeds the built-in themes", async () => {
    const fake = fakeHost("settings", JSON.stringify({ window: { opacity: 0.1 }, extra: 1 }));
    const seedBundledThemes = vi.fn(() => Promise.reject(new Error("no folder")));
    const store = createConfigStore(fake.host, { applyDefaultTheme, seedBundledThemes });
    await store.getState().loadConfig();
    const config = store.getState().config as AppConfig & { extra?: number };
    expect(config.window.opacity).toBe(0.25);
    expect(config.extra).toBe(1);
    expect(config.features.appOnboardingCompleted).toBe(true);
    expect(config.theme.presetState.activeCustomThemeId).toBeNull();
    expect(fake.saved).toEqual([]);
    expect(errors).toHaveBeenCalledWith("Failed to seed bundled custom themes:", expect.any(Error));
    await settle();
    expect(fake.sent.map((s) => s.label)).toEqual(["main", "assistant"]);
    // The unknown key reaches the disk with the next change.
    store.getState().updateConfig({ window: { defaultCols: 100 } });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    expect(JSON.parse(fake.saved[0]).extra).toBe(1);
  });

  it.each([
    ["null", "null", true],
    ["text that is not JSON", '{"theme": ', true],
    ["a list", "[]", true],
    ["bytes that are not text", new Error("stream did not contain valid UTF-8"), true],
    ["a folder, a link loop or a huge file in its place", new Error("config.json cannot be read as settings: it is a folder"), true],
    ["a host failure", new Error("missing field `name`"), false],
  ])("falls back to the defaults for %s, saves nothing at once and tells the user", async (_label, stored, damaged) => {
    const fake = fakeHost("main", stored);
    const store = createConfigStore(fake.host, { applyDefaultTheme });
    await store.getState().loadConfig();
    expect(errors).toHaveBeenCalledWith("Failed to load config:", expect.anything());
    expect(store.getState().config).toEqual(applyDefaultTheme(createDefaultConfig()));
    expect(store.getState().damagedConfigNotice).toBe(damaged ? DAMAGED_CONFIG_NOTICE : null);
    await settle();
    expect(fake.saved).toEqual([]);
    expect(fake.sent).toHaveLength(2);
    store.getState().dismissDamagedConfigNotice();
    expect(store.getState().damagedConfigNotice).toBeNull();
    // The next change replaces the damaged file (the host keeps the old one aside first).
    store.getState().updateEffects({ staticEnabled: true });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    expect(JSON.parse(fake.saved[0]).effects.staticEnabled).toBe(true);
  });

  it.each([
    ["empty", "[json.exception.parse_error.101] parse error at line 1, column 1: syntax error while parsing value - unexpected end of input"],
    ["a name that is not text", "invalid type: integer `42`, expected a string"],
    ["bytes that are not text", "stream did not contain valid UTF-8"],
  ])("names a damaged active-profile.json (%s), its path and what to do, at load and when a save fails", async (_label, reason) => {
    const path = "/home/ada/.marrowlark/active-profile.json";
    const hostError = `${path}: ${reason}`;
    const fake = fakeHost("main", new Error(hostError));
    fake.host.saveConfigText = () => Promise.reject(hostError);
    const notices: string[] = [];
    const store = createConfigStore(fake.host, { applyDefaultTheme, saveFailed: (message) => notices.push(message) });
    await store.getState().loadConfig();
    const notice = store.getState().damagedConfigNotice ?? "";
    expect(notice).toContain(`${path} cannot be read (${reason})`);
    expect(notice).toContain('make the file read {"name": "default"}');
    expect(notice).not.toContain("config.json");
    expect(store.getState().config).toEqual(applyDefaultTheme(createDefaultConfig()));
    // Every save answers the same error until the file is fixed: the user is told the same.
    store.getState().updateEffects({ staticEnabled: true });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(notices).toEqual([notice]);
  });

  it("tells only the main window about a damaged file", async () => {
    const fake = fakeHost("settings", "null");
    const store = createConfigStore(fake.host);
    await store.getState().loadConfig();
    expect(store.getState().damagedConfigNotice).toBeNull();
  });

  it("treats a failed first save as a failed load and does not retry it", async () => {
    const fake = fakeHost("main", "");
    fake.failSaves();
    const store = createConfigStore(fake.host, { applyDefaultTheme });
    await store.getState().loadConfig();
    expect(errors).toHaveBeenCalledWith("Failed to load config:", "disk full");
    expect(store.getState().config.theme.presetState.activeCustomThemeId).toBe("basic2");
  });

  it("drops a pending auto-save of the old configuration", async () => {
    const fake = fakeHost("main", JSON.stringify({ window: { defaultRows: 40 } }));
    const store = createConfigStore(fake.host);
    store.getState().updateConfig({ window: { defaultRows: 12 } });
    await store.getState().loadConfig();
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS * 2);
    expect(fake.saved).toEqual([]);
    expect(store.getState().config.window.defaultRows).toBe(40);
  });

  it.each([
    ["while a load runs", false],
    ["from a hold until the next load", true],
  ])("writes and sends no change made %s, then writes again", async (_case, hold) => {
    const fake = fakeHost("main", JSON.stringify({ window: { defaultRows: 40 } }));
    const store = createConfigStore(fake.host);
    if (hold) store.getState().holdWrites();
    const loading = hold ? null : store.getState().loadConfig();
    // The configuration in memory is the one being replaced.
    store.getState().updateConfig({ window: { defaultRows: 12 } });
    await expect(store.getState().saveConfig()).resolves.toEqual({ ok: false, error: CONFIG_WRITES_HELD_ERROR });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await (loading ?? store.getState().loadConfig());
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(fake.saved).toEqual([]);
    expect(fake.sent.every((s) => s.payload.config.window.defaultRows === 40)).toBe(true);
    store.getState().updateConfig({ window: { defaultRows: 41 } });
    await expect(store.getState().saveConfig()).resolves.toEqual({ ok: true });
    expect(JSON.parse(fake.saved[0]).window.defaultRows).toBe(41);
  });
});

describe("updates", () => {
  it("saves ten quick changes once, 400 ms after the last, and sends every one", async () => {
    const fake = fakeHost("main");
    const store = createConfigStore(fake.host);
    for (let i = 1; i <= 10; i += 1) {
      store.getState().updateTerminalTheme({ fontSize: 10 + i });
      vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS / 4);
    }
    await settle();
    expect(fake.saved).toEqual([]);
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    expect(fake.saved).toHaveLength(1);
    expect(JSON.parse(fake.saved[0]).theme.terminal.fontSize).toBe(20);
    expect(fake.sent.filter((s) => s.label === "settings")).toHaveLength(10);
    expect(fake.sent.every((s) => s.label !== "main" && s.payload.sourceWindowLabel === "main")).toBe(true);
    expect(fake.sent.at(-1)?.payload.config.theme.terminal.fontSize).toBe(20);
  });

  it("previews without saving or sending when asked", async () => {
    const fake = fakeHost("main");
    const store = createConfigStore(fake.host);
    store.getState().updateAppTheme({ shell: { accent: "#ff0000" } }, { persist: false, broadcast: false });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(store.getState().config.theme.app.shell.accent).toBe("#ff0000");
    expect(store.getState().config.theme.app.shell.background).toBe("#1e1e1e");
    expect(fake.saved).toEqual([]);
    expect(fake.sent).toEqual([]);
  });

  it("merges each operation into its own part of the configuration", () => {
    const store = createConfigStore(fakeHost("main").host);
    const s = () => store.getState();
    s().updateTerminalFontSettings({ fontFamily: "'X Mono', monospace", fontSize: 16 });
    s().updateTypography({ tabs: { fontWeight: 700 } });
    s().updatePresetState({ activeAppPresetId: "p" });
    s().updateTheme({ mode: "dark" });
    s().updateConfig({ presets: [], keyboard: { pasteMode: "direct" } });
    s().applyPreset({ anything: true }, "bundle");
    const config = s().config;
    expect(config.theme.terminal.fontFamily).toBe("'X Mono', monospace");
    expect(config.theme.typography.terminal).toMatchObject({ fontFamily: "'X Mono', monospace", fontSize: 16 });
    expect(config.theme.typography.tabs.fontWeight).toBe(700);
    expect(config.theme.typography.tabs.fontSize).toBe(13);
    expect(config.theme.presetState).toMatchObject({ activeAppPresetId: "p", lastAppliedTarget: "bundle" });
    expect(config.theme.mode).toBe("dark");
    expect(config.presets).toEqual([]);
    expect(config.keyboard.pasteMode).toBe("direct");
    expect(config.keyboard.shortcutPreset).toBe("platform-default");
  });

  it("saves at once on request; a failure is logged, an auto-save's is told once until a save works, nothing is lost", async () => {
    const fake = fakeHost("main");
    const notices: string[] = [];
    const store = createConfigStore(fake.host, { saveFailed: (message) => notices.push(message) });
    store.getState().updateConfig({ window: { defaultCols: 90 } });
    await store.getState().saveConfig();
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    expect(fake.saved).toHaveLength(1);
    fake.failSaves();
    store.getState().updateConfig({ window: { defaultCols: 91 } });
    expect((await store.getState().saveConfig()).ok).toBe(false);
    expect(errors).toHaveBeenCalledWith("Failed to save config:", "disk full");
    expect(notices).toEqual([]); // the caller of an explicit save tells the user itself
    expect((await store.getState().saveConfigOrNotify()).ok).toBe(false); // a caller without a message of its own
    expect(notices).toEqual(["Settings could not be saved: disk full. Your changes still apply and are saved with the next change once saving works again."]);
    notices.length = 0;
    fake.failSaves(false);
    await store.getState().saveConfig();
    fake.failSaves();
    store.getState().updateConfig({ window: { defaultCols: 92 } });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(errors).toHaveBeenCalledWith("Failed to auto-save config:", "disk full");
    expect(store.getState().config.window.defaultCols).toBe(92);
    expect(notices).toEqual(["Settings could not be saved: disk full. Your changes still apply and are saved with the next change once saving works again."]);

    // Saving works again: the next change stores everything kept in memory, and a later failure is told anew.
    fake.failSaves(false);
    store.getState().updateConfig({ window: { defaultRows: 30 } });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(JSON.parse(fake.saved.at(-1) ?? "null").window).toMatchObject({ defaultCols: 92, defaultRows: 30 });
    fake.failSaves();
    store.getState().updateConfig({ window: { defaultRows: 31 } });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(notices).toHaveLength(2);
  });
});

describe("a local preview", () => {
  // The preview recolours the terminal; reverting puts back what the preview replaced.
  function previewing(fake: ReturnType<typeof fakeHost>) {
    const store = createConfigStore(fake.host);
    const before = store.getState().config;
    const previewed = { ...before, theme: { ...before.theme, terminal: { ...before.theme.terminal, background: "#123456", foreground: "#fedcba" } } };
    const ended = vi.fn();
    const revert = (config: AppConfig) => revertPreviewed(config, previewed, before);
    store.getState().beginLocalPreview(previewed, revert, ended);
    return { store, ended, before };
  }
  const stored = (fake: ReturnType<typeof fakeHost>) => JSON.parse(fake.saved.at(-1) ?? "null");

  it("is neither saved nor sent while it runs, and ends quietly on request", async () => {
    const fake = fakeHost("settings");
    const { store, ended, before } = previewing(fake);
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS * 2);
    await settle();
    expect(store.getState().config.theme.terminal.background).toBe("#123456");
    expect([fake.saved, fake.sent]).toEqual([[], []]);
    expect(store.getState().endLocalPreview()).toBe(true);
    expect(store.getState().config).toEqual(before);
    expect(store.getState().endLocalPreview()).toBe(false);
    expect(ended).not.toHaveBeenCalled();
  });

  it("a later edit is saved and sent without the preview but keeps its own change", async () => {
    const fake = fakeHost("settings");
    const { store, ended } = previewing(fake);
    store.getState().updateTerminalTheme({ foreground: "#00ff00", fontSize: 19 });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(ended).toHaveBeenCalledTimes(1);
    expect(stored(fake).theme.terminal).toMatchObject({ background: "#1e1e1e", foreground: "#00ff00", fontSize: 19 });
    expect(fake.sent.at(-1)?.payload.config.theme.terminal.background).toBe("#1e1e1e");
  });

  it.each([
    ["an explicit save", (store: ReturnType<typeof createConfigStore>) => store.getState().saveConfig()],
    ["a replacement that is saved (revert and close)", (store: ReturnType<typeof createConfigStore>) => store.getState().replaceConfig(createDefaultConfig())],
  ])("%s never stores the preview", async (_name, act) => {
    const fake = fakeHost("settings");
    const { store, ended } = previewing(fake);
    await act(store);
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
    await settle();
    expect(ended).toHaveBeenCalledTimes(1);
    expect(stored(fake).theme.terminal.background).toBe("#1e1e1e");
    expect(store.getState().config.theme.terminal.background).toBe("#1e1e1e");
  });
});

describe("sync between windows", () => {
  it("takes over another window's configuration without saving or sending it on", async () => {
    const fake = fakeHost("settings");
    const store = createConfigStore(fake.host);
    store.getState().installConfigSync();
    store.getState().installConfigSync();
    expect(fake.listenerCount()).toBe(1);
    store.getState().updateEffects({ tvNoiseAmount: 1 });
    await settle();
    const sentBefore = fake.sent.length;
    const incoming = createDefaultConfig();
    incoming.effects.tvNoiseAmount = 99;
    incoming.window.opacity = 0.01;
    fake.deliver({ sourceWindowLabel: "main", config: incoming });
    vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS * 2);
    await settle();
    expect(store.getState().config.effects.tvNoiseAmount).toBe(99);
    expect(store.getState().config.window.opacity).toBe(0.25);
    expect(fake.saved).toEqual([]);
    expect(fake.sent).toHaveLength(sentBefore);
  });

  it("installs, removes and installs again as a remounted window does, leaving one listener", () => {
    const fake = fakeHost("main");
    const store = createConfigStore(fake.host);
    const remove = store.getState().installConfigSync();
    store.getState().installConfigSync()();
    expect(fake.listenerCount()).toBe(1);
    remove();
    expect(fake.listenerCount()).toBe(0);
    store.getState().installConfigSync();
    fake.deliver({ sourceWindowLabel: "settings", config: { ...createDefaultConfig(), theme: { ...createDefaultConfig().theme, mode: "light" } } });
    expect(store.getState().config.theme.mode).toBe("light");
  });

  it("ignores its own events and payloads without a configuration object", () => {
    const fake = fakeHost("main");
    const store = createConfigStore(fake.host);
    store.getState().installConfigSync();
    const own = createDefaultConfig();
    own.theme.mode = "light";
    fake.deliver({ sourceWindowLabel: "main", config: own });
    fake.deliver({ sourceWindowLabel: "settings", config: null });
    fake.deliver("garbage");
    expect(store.getState().config.theme.mode).toBe("system");
  });
});

describe("hooks", () => {
  it("runs the font sanitiser on load while Google fonts are off", async () => {
    const hooks: ConfigStoreHooks = {
      sanitizeFonts: (config) => ({ ...config, theme: { ...config.theme, mode: "light" } }),
    };
    const fake = fakeHost("main", "{}");
    const store = createConfigStore(fake.host, hooks);
    await store.getState().loadConfig();
    expect(store.getState().config.theme.mode).toBe("light");
  });

  it("runs it on the default theme of a profile without a file, and on the defaults after a failed load", async () => {
    const hooks: ConfigStoreHooks = {
      applyDefaultTheme,
      sanitizeFonts: (config) => ({ ...config, theme: { ...config.theme, mode: "light" } }),
    };
    const fresh = fakeHost("main", "");
    const store = createConfigStore(fresh.host, hooks);
    await store.getState().loadConfig();
    expect(store.getState().config.theme).toMatchObject({ mode: "light", presetState: { activeCustomThemeId: "basic2" } });
    expect(JSON.parse(fresh.saved[0]).theme.mode).toBe("light");

    const damaged = createConfigStore(fakeHost("main", "{ not json").host, hooks);
    await damaged.getState().loadConfig();
    expect(damaged.getState().config.theme.mode).toBe("light");
  });
});
