import { describe, expect, it } from "vitest";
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
    ["the host refuses the profile", ["setActive"] as Fault[], "default", ["reset sessions", "add tab"]],
    // The host moved on: its configuration is loaded and a tab of it opens.
    ["the first tab fails to open", ["addTab"] as Fault[], "work", ["add tab failed", "add tab"]],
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
