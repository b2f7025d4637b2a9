import { afterEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../config/schema";
import { CONFIG_AUTO_SAVE_DELAY_MS, createConfigStore, type ConfigStoreHost } from "./configStore";
import {
  PROFILE_NAME_REQUIRED,
  SWITCH_ALREADY_RUNNING,
  createProfileStore,
  profileNameList,
  sanitizeProfileName,
  type ProfileHost,
  type SwitchDeps,
} from "./profileStore";

type Fault = "save" | "setActive" | "addTab" | "closePty";

// A host with a folder of profiles and switch deps over three terminal tabs and one display
// tab; every step is written to `log` in the order it happened.
function world(options: { active?: string; faults?: Fault[] } = {}) {
  const faults = new Set(options.faults ?? []);
  const log: string[] = [];
  let active = options.active ?? "default";
  const folders = new Set(["default", active]);
  let tabs = [
    { tabId: "t1", ptyId: 1, kind: "terminal" },
    { tabId: "t2", ptyId: 2, kind: "terminal" },
    { tabId: "d1", ptyId: -1, kind: "display" },
    { tabId: "t3", ptyId: 3, kind: "terminal" },
  ];
  const host: ProfileHost = {
    getActiveProfile: async () => active,
    listProfiles: async () => [...folders],
    createProfile: async (name) => {
      log.push(`create ${name}`);
      folders.add(sanitizeProfileName(name));
      return sanitizeProfileName(name);
    },
    setActiveProfile: async (name) => {
      if (faults.has("setActive")) throw "disk gone";
      active = sanitizeProfileName(name);
      folders.add(active);
      log.push(`host active ${active}`);
      return active;
    },
  };
  const deps: SwitchDeps = {
    saveConfig: async () => {
      log.push("save");
      return faults.has("save") ? { ok: false, error: "disk full" } : { ok: true };
    },
    holdConfigWrites: () => log.push("hold writes"),
    releaseConfigWrites: () => log.push("release writes"),
    terminalTabs: () => tabs.filter((t) => t.kind === "terminal"),
    closePty: async (ptyId) => {
      log.push(`close ${ptyId}`);
      if (faults.has("closePty") && ptyId === 2) throw "no such session";
    },
    forgetPtySpawned: (ptyId) => log.push(`forget ${ptyId}`),
    clearSpawnedPtys: () => log.push("clear spawned"),
    resetTabs: () => {
      tabs = [];
      log.push("reset tabs");
    },
    resetSessions: () => log.push("reset sessions"),
    loadConfig: async () => void log.push(`load config of ${active}`),
    addTab: async () => {
      if (faults.has("addTab") && !log.includes("add tab failed")) {
        log.push("add tab failed");
        throw new Error("no pty");
      }
      tabs.push({ tabId: `n${tabs.length}`, ptyId: 9, kind: "terminal" });
      log.push("add tab");
    },
    tabCount: () => tabs.length,
    requestLayoutSync: (reason) => log.push(`layout sync: ${reason}`),
  };
  const store = createProfileStore(host);
  store.setState({ activeProfile: active });
  return { store, deps, log, tabs: () => tabs, hostActive: () => active };
}

describe("profile names", () => {
  it.each([
    ["Work Stuff", "Work_Stuff"],
    ["", "default"],
    ["___", "default"],
    ["ünï", "_n_"],
    ["retro-lab", "retro-lab"],
  ])("%j is the folder %j", (name, folder) => {
    expect(sanitizeProfileName(name)).toBe(folder);
  });

  it("lists the host's folders with the active one and default, capitals first", () => {
    expect(profileNameList(["b", "A", "-x"], "")).toEqual(["-x", "A", "b", "default"]);
    expect(profileNameList([], "work")).toEqual(["default", "work"]);
  });
});

describe("switching profiles", () => {
  it("closes every terminal, points the host at the new profile, loads it and opens one tab", async () => {
    const { store, deps, log, tabs } = world();
    await expect(store.getState().switchProfile("  Work Stuff ", deps)).resolves.toBe(true);
    expect(log).toEqual([
      "save",
      "hold writes",
      "close 1",
      "close 2",
      "close 3",
      "forget 1",
      "forget 2",
      "forget 3",
      "clear spawned",
      "reset tabs",
      "reset sessions",
      "host active Work_Stuff",
      "load config of Work_Stuff",
      "add tab",
      "layout sync: profile switched",
    ]);
    expect(tabs()).toHaveLength(1);
    expect(store.getState()).toMatchObject({ activeProfile: "Work_Stuff", isSwitching: false });
    expect(store.getState().profiles).toContain("Work_Stuff");
  });

  it.each([
    ["the active profile", "work", "work"],
    ["the active profile's unsanitised name", "Work Stuff", "Work_Stuff"],
    ["blanks", "   ", "default"],
  ])("to %s does nothing", async (_case, target, active) => {
    const { store, deps, log } = world({ active });
    await expect(store.getState().switchProfile(target, deps)).resolves.toBe(false);
    expect(log).toEqual([]);
  });

  it("goes on when a session fails to close", async () => {
    const { store, deps, log } = world({ faults: ["closePty"] });
    await expect(store.getState().switchProfile("work", deps)).resolves.toBe(true);
    expect(log).toContain("forget 2");
    expect(store.getState().activeProfile).toBe("work");
  });

  it("stops before closing anything when the old profile's configuration cannot be saved", async () => {
    const { store, deps, log, tabs, hostActive } = world({ faults: ["save"] });
    await expect(store.getState().switchProfile("work", deps)).rejects.toBe("disk full");
    expect(log).toEqual(["save"]);
    expect(tabs()).toHaveLength(4);
    expect(hostActive()).toBe("default");
  });

  it.each([
    // The host stayed on the old profile: its configuration is still in memory.
    ["the host refuses the profile", ["setActive"] as Fault[], "default", ["reset sessions", "release writes", "add tab"]],
    // The host moved on: its configuration is loaded and a tab of it opens.
    ["the first tab fails to open", ["addTab"] as Fault[], "work", ["add tab failed", "release writes", "add tab"]],
  ])("that fails after the terminals closed (%s) reopens a tab of the host's profile", async (_case, faults, expected, tail) => {
    const { store, deps, log, tabs } = world({ faults });
    await expect(store.getState().switchProfile("work", deps)).rejects.toBeTruthy();
    expect(log.slice(-tail.length)).toEqual(tail);
    expect(tabs()).toHaveLength(1);
    expect(store.getState()).toMatchObject({ activeProfile: expected, isSwitching: false });
  });

  it("refuses a second switch while one runs", async () => {
    const { store, deps } = world();
    const first = store.getState().switchProfile("work", deps);
    await expect(store.getState().switchProfile("other", deps)).rejects.toThrow(SWITCH_ALREADY_RUNNING);
    await expect(first).resolves.toBe(true);
    expect(store.getState().activeProfile).toBe("work");
  });
});

describe("creating profiles", () => {
  it("refuses blanks before asking the host and lists a created profile", async () => {
    const { store, log } = world();
    await expect(store.getState().createProfile("  ")).rejects.toThrow(PROFILE_NAME_REQUIRED);
    expect(log).toEqual([]);
    await expect(store.getState().createProfile(" retro lab ")).resolves.toBe("retro_lab");
    expect(store.getState()).toMatchObject({ activeProfile: "default", isCreating: false, profiles: ["default", "retro_lab"] });
  });
});

// The main window's real configuration store over one file per profile, switched by the store
// above. The host is slow to move: a pending auto-save gets its chance right after the move.
function mainWindowOverProfiles() {
  const files = new Map<string, string>();
  const withFontSize = (fontSize: number) => {
    const config = createDefaultConfig();
    config.theme.terminal.fontSize = fontSize;
    return JSON.stringify(config);
  };
  files.set("default", withFontSize(22));
  let active = "default";
  const configHost: ConfigStoreHost = {
    windowLabel: () => "main",
    loadConfigText: async () => files.get(active) ?? "",
    saveConfigText: async (text) => void files.set(active, text),
    listWindowLabels: async () => ["main"],
    emitToWindow: async () => {},
    listen: () => () => {},
  };
  const config = createConfigStore(configHost);
  const profiles = createProfileStore({
    getActiveProfile: async () => active,
    listProfiles: async () => [...files.keys()],
    createProfile: async (name) => name,
    setActiveProfile: async (name) => {
      active = name;
      vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS);
      return name;
    },
  });
  let tabs = [{ tabId: "t1", ptyId: 1 }];
  const deps: SwitchDeps = {
    saveConfig: () => config.getState().saveConfig(),
    holdConfigWrites: () => config.getState().holdWrites(),
    releaseConfigWrites: () => config.getState().releaseWrites(),
    terminalTabs: () => tabs,
    // A change arrives while the terminals close (a font zoom from the menu, say).
    closePty: async () => config.getState().updateTerminalFontSettings({ fontSize: 30 }),
    forgetPtySpawned: () => {},
    clearSpawnedPtys: () => {},
    resetTabs: () => {
      tabs = [];
    },
    resetSessions: () => {},
    loadConfig: () => config.getState().loadConfig(),
    addTab: async () => void tabs.push({ tabId: `t${tabs.length + 2}`, ptyId: tabs.length + 2 }),
    tabCount: () => tabs.length,
    requestLayoutSync: () => {},
  };
  const storedFontSize = (profile: string) => JSON.parse(files.get(profile)!).theme.terminal.fontSize as number;
  return { config, profiles, deps, storedFontSize };
}

describe("a profile round trip in the main window", () => {
  afterEach(() => void vi.useRealTimers());

  it("never writes one profile's configuration into the other's file", async () => {
    vi.useFakeTimers();
    const w = mainWindowOverProfiles();
    await w.config.getState().loadConfig();
    const fontSize = () => w.config.getState().config.theme.terminal.fontSize;

    await w.profiles.getState().switchProfile("work", w.deps);
    expect(w.storedFontSize("work")).toBe(createDefaultConfig().theme.terminal.fontSize);
    expect(w.storedFontSize("default")).toBe(22);
    expect(fontSize()).toBe(createDefaultConfig().theme.terminal.fontSize);

    await w.profiles.getState().switchProfile("default", w.deps);
    expect(w.storedFontSize("default")).toBe(22);
    expect(w.storedFontSize("work")).toBe(createDefaultConfig().theme.terminal.fontSize);
    expect(fontSize()).toBe(22);

    // Once the new profile has loaded, changes are saved again, into its own file.
    w.config.getState().updateTerminalFontSettings({ fontSize: 24 });
    await vi.advanceTimersByTimeAsync(CONFIG_AUTO_SAVE_DELAY_MS);
    expect(w.storedFontSize("default")).toBe(24);
  });
});
