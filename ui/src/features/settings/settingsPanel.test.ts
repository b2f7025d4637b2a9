import { describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { CONFIG_SYNC_EVENT, createConfigStore, type ConfigStoreHost } from "../../stores/configStore";
import { createSettingsPanelStore, UNKNOWN_PATH_TEXT } from "./settingsPanel";

// The settings window's own configuration store over a fake disk, and a panel wired to it.
function settingsWindow(options: { failSaves?: boolean; switchAnswer?: boolean } = {}) {
  const disk: string[] = [JSON.stringify(createDefaultConfig())];
  const sent: unknown[] = [];
  const events: string[] = [];
  let deliver: (payload: unknown) => void = () => {};
  let failSaves = options.failSaves ?? false;
  let switchRequest = async (): Promise<{ changed: boolean }> => ({ changed: options.switchAnswer ?? true });
  const host: ConfigStoreHost = {
    windowLabel: () => "settings",
    loadConfigText: async () => disk.at(-1)!,
    saveConfigText: async (text) => {
      if (failSaves) throw "permission denied";
      disk.push(text);
      events.push("save");
      return null;
    },
    listWindowLabels: async () => ["main", "settings"],
    emitToWindow: async (_event, payload) => void sent.push(payload),
    listen: (event, handler) => {
      if (event === CONFIG_SYNC_EVENT) deliver = handler;
      return () => {};
    },
  };
  const config = createConfigStore(host);
  config.getState().installConfigSync();
  let closed = 0;
  const panel = createSettingsPanelStore({
    config: () => config.getState().config,
    saveConfig: () => config.getState().saveConfig(),
    holdConfigWrites: () => config.getState().holdWrites(),
    loadConfig: () => config.getState().loadConfig(),
    replaceConfig: (next, opts) => config.getState().replaceConfig(next, opts),
    closeWindow: () => void closed++,
    track: (name) => events.push(name),
    initializeProfiles: async () => {},
    configPathDisplay: async () => Promise.reject("no home"),
    loadSavedThemes: async () => ({ ok: true, themes: [], folder: "/profiles/default/themes" }),
    shellInfo: async () => ({ defaultShell: "bash", availableShells: [], wslAvailable: false, platform: "linux" }),
    requestProfileSwitch: async () => {
      events.push("switch requested");
      return switchRequest();
    },
  });
  const storedFontSize = () => JSON.parse(disk.at(-1)!).theme.terminal.fontSize as number;
  return {
    config,
    panel,
    sent,
    events,
    storedFontSize,
    closed: () => closed,
    deliver: (payload: unknown) => deliver(payload),
    setFailSaves: (on: boolean) => {
      failSaves = on;
    },
    /** What the main window does while the switch request waits for its answer. */
    onSwitchRequest: (request: () => Promise<{ changed: boolean }>) => {
      switchRequest = request;
    },
    /** Another window stores a configuration (the main window loading the other profile's). */
    storeElsewhere: (fontSize: number) => {
      const other = createDefaultConfig();
      other.theme.terminal.fontSize = fontSize;
      disk.push(JSON.stringify(other));
    },
  };
}

const settle = () => new Promise((r) => setTimeout(r, 0));

describe("the settings panel", () => {
  it("opens on a known tab with a snapshot, and on Themes for anything else", async () => {
    const w = settingsWindow();
    w.panel.getState().openPanel("fonts");
    await settle();
    expect(w.panel.getState()).toMatchObject({ isOpen: true, currentTab: "fonts", configPath: UNKNOWN_PATH_TEXT, themeFolder: "/profiles/default/themes" });
    expect(w.panel.getState().snapshot).toEqual(w.config.getState().config);
    w.panel.getState().openPanel("no-such-tab");
    expect(w.panel.getState().currentTab).toBe("themes");
  });

  it("Save & Close stores the changes at once and closes", async () => {
    const w = settingsWindow();
    w.panel.getState().openPanel("terminal");
    w.config.getState().updateTerminalFontSettings({ fontSize: 22 });
    await expect(w.panel.getState().saveAndClose()).resolves.toBe(true);
    expect(w.storedFontSize()).toBe(22);
    expect(w.closed()).toBe(1);
    expect(w.panel.getState()).toMatchObject({ isOpen: false, snapshot: null });
  });

  it("Revert & Close puts the snapshot back in memory, on disk and in the other windows", async () => {
    const w = settingsWindow();
    w.panel.getState().openPanel("terminal");
    w.config.getState().updateTerminalFontSettings({ fontSize: 22 });
    await expect(w.panel.getState().revertAndClose()).resolves.toBe(true);
    expect(w.config.getState().config.theme.terminal.fontSize).toBe(14);
    expect(w.storedFontSize()).toBe(14);
    expect(w.sent.at(-1)).toMatchObject({ sourceWindowLabel: "settings", config: { theme: { terminal: { fontSize: 14 } } } });
    expect(w.closed()).toBe(1);
  });

  it.each(["saveAndClose", "revertAndClose"] as const)("%s keeps the window open and says why when the save fails", async (action) => {
    const w = settingsWindow({ failSaves: true });
    w.panel.getState().openPanel("terminal");
    w.config.getState().updateTerminalFontSettings({ fontSize: 22 });
    await expect(w.panel.getState()[action]()).resolves.toBe(false);
    expect(w.closed()).toBe(0);
    expect(w.panel.getState()).toMatchObject({ isOpen: true, isClosing: false });
    expect(w.panel.getState().closeError).toMatch(/permission denied/);
    // Once the disk takes it, the same action closes.
    w.setFailSaves(false);
    await expect(w.panel.getState()[action]()).resolves.toBe(true);
    expect(w.storedFontSize()).toBe(action === "saveAndClose" ? 22 : 14);
  });

  it("takes a new snapshot on each open request, so a revert goes back to the last one", async () => {
    const w = settingsWindow();
    w.panel.getState().openPanel("fonts");
    w.config.getState().updateTerminalFontSettings({ fontSize: 18 });
    w.panel.getState().openPanel("terminal");
    w.config.getState().updateTerminalFontSettings({ fontSize: 30 });
    await w.panel.getState().revertAndClose();
    expect(w.storedFontSize()).toBe(18);
  });

  it("keeps a change made in another window while it is open", async () => {
    const w = settingsWindow();
    w.panel.getState().openPanel("terminal");
    const elsewhere = createDefaultConfig();
    elsewhere.theme.terminal.fontSize = 26;
    w.deliver({ sourceWindowLabel: "main", config: elsewhere });
    expect(w.config.getState().config.theme.terminal.fontSize).toBe(26);
    await w.panel.getState().saveAndClose();
    expect(w.storedFontSize()).toBe(26);
  });

  it("saves before asking for a profile switch and closes without saving after it", async () => {
    const w = settingsWindow();
    w.panel.getState().openPanel("advanced");
    w.config.getState().updateTerminalFontSettings({ fontSize: 20 });
    await expect(w.panel.getState().switchProfile("work")).resolves.toEqual({ changed: true });
    await new Promise((r) => setTimeout(r, 500));
    expect(w.events.filter((e) => e === "save" || e === "switch requested" || e === "settings_profile_switched")).toEqual([
      "save",
      "switch requested",
      "settings_profile_switched",
    ]);
    expect(w.storedFontSize()).toBe(20);
    expect(w.closed()).toBe(1);
  });

  it.each([
    ["the request times out", async () => Promise.reject("Timed out waiting for the main window.")],
    ["the main window answers that nothing changed", async () => ({ changed: false })],
  ])("writes and sends nothing of the old profile once it asked, and when %s goes on with the host's profile", async (_case, answer) => {
    const w = settingsWindow();
    w.panel.getState().openPanel("terminal");
    w.config.getState().updateTerminalFontSettings({ fontSize: 20 });
    w.onSwitchRequest(async () => {
      // The user goes on editing while the main window moves the host to the other profile.
      w.config.getState().updateTerminalFontSettings({ fontSize: 30 });
      w.storeElsewhere(13);
      await new Promise((r) => setTimeout(r, 500));
      return answer();
    });
    const result = await w.panel.getState().switchProfile("work");
    expect(result.changed).toBe(false);
    expect(w.events.filter((e) => e === "save")).toEqual(["save"]);
    const sentSizes = w.sent.map((p) => (p as { config: { theme: { terminal: { fontSize: number } } } }).config.theme.terminal.fontSize);
    expect(sentSizes).not.toContain(30);
    expect(w.storedFontSize()).toBe(13);
    expect(w.closed()).toBe(0);
    // The window now holds the host's profile, and a revert goes back to it, not to the old one.
    expect(w.config.getState().config.theme.terminal.fontSize).toBe(13);
    await w.panel.getState().revertAndClose();
    expect(w.storedFontSize()).toBe(13);
  });

  it("does not ask for a switch when the save fails", async () => {
    const w = settingsWindow({ failSaves: true });
    w.panel.getState().openPanel("advanced");
    const result = await w.panel.getState().switchProfile("work");
    expect(result.changed).toBe(false);
    expect(result.error).toMatch(/permission denied/);
    expect(w.events).not.toContain("switch requested");
    expect(w.closed()).toBe(0);
  });
});
