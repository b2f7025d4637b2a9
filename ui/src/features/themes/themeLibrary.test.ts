import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { createConfigStore, type ConfigStoreHost } from "../../stores/configStore";
import { BUILT_IN_THEMES } from "../../config/builtInThemes";
import { applyDefaultTheme } from "../../config/defaultTheme";
import { makeThemeFile, parseThemeFile, serializeThemeFile, themeFileId } from "../../config/themeFile";
import { damagedBuiltInThemeNotice, SEED_FAILURE_WARNING, seedBuiltInThemes, type ThemeFolderHost } from "../../stores/themeFolder";
import { repairCandidate } from "./presets/contrastRepair";
import { NOT_REPLACED_ERROR_PREFIX } from "../../host/itemSaves";
import type { SkippedItemFile } from "../../host/commands";
import {
  IMPORT_FAILED_MESSAGE,
  INVALID_IMPORT_MESSAGE,
  importThemeFile,
  importThemeText,
  loadSavedThemes,
  openThemeFolder,
  saveCurrentTheme,
  saveGeneratedTheme,
  unusedThemeId,
} from "./themeLibrary";

// A profile's theme folder as the host keeps it: file names are the sanitised ids.
function themeFolder(initial: Record<string, string> = {}) {
  const files = new Map(Object.entries(initial));
  const saves: string[] = [];
  let failList: string | null = null;
  // Files the host leaves out of the listing (not text, too large), with the reason.
  const skipped: SkippedItemFile[] = [];
  const listCustomThemes = async () => {
    if (failList) throw failList;
    return { texts: [...files.keys()].sort().map((name) => files.get(name)!), skipped };
  };
  const host: ThemeFolderHost = {
    listCustomThemes,
    // As the host: the ids of the files that pass the theme file check.
    listCustomThemeIds: async () => (await listCustomThemes()).texts.map(themeFileId).filter((id) => id !== null),
    saveCustomTheme: async (name, content) => {
      const file = `${name.replace(/[^A-Za-z0-9-]/g, "_")}.json`;
      // As the host: a file of the name that holds no theme is the user's own and stays.
      if (files.has(file) && !parseThemeFile(files.get(file)!)) throw `${NOT_REPLACED_ERROR_PREFIX}/profiles/default/themes/${file} is not a valid theme file.`;
      saves.push(file);
      files.set(file, content);
      return `/profiles/default/themes/${file}`;
    },
    getCustomThemesPathDisplay: async () => "/profiles/default/themes",
  };
  return {
    host,
    files,
    saves,
    skipped,
    failListing: (message: string) => {
      failList = message;
    },
  };
}

let warnings: ReturnType<typeof vi.spyOn>;
beforeEach(() => {
  warnings = vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => warnings.mockRestore());

describe("seeding the built-in themes", () => {
  it("fills a fresh profile with all 94, writes nothing while all are there, and writes a deleted basic2.json back", async () => {
    const folder = themeFolder();
    await seedBuiltInThemes(folder.host);
    expect(folder.files.size).toBe(94);
    expect(parseThemeFile(folder.files.get("basic2.json")!)).toEqual(BUILT_IN_THEMES[0]);

    folder.saves.length = 0;
    await seedBuiltInThemes(folder.host);
    expect(folder.saves).toEqual([]);

    folder.files.delete("basic2.json");
    folder.saves.length = 0;
    await seedBuiltInThemes(folder.host);
    expect(folder.saves).toEqual(["basic2.json"]);
  });

  it("keeps the user's saved version of a built-in id", async () => {
    const mine = { ...BUILT_IN_THEMES.find((theme) => theme.metadata.id === "pur")! };
    mine.metadata = { ...mine.metadata, name: "My Pur" };
    const folder = themeFolder({ "pur.json": serializeThemeFile(mine) });
    await seedBuiltInThemes(folder.host);
    expect(folder.saves).not.toContain("pur.json");
    expect(parseThemeFile(folder.files.get("pur.json")!)?.metadata.name).toBe("My Pur");
  });

  it("ends with a warning when the folder cannot be listed", async () => {
    const folder = themeFolder();
    folder.failListing("Permission denied (os error 13)");
    await expect(seedBuiltInThemes(folder.host)).resolves.toBeUndefined();
    expect(warnings).toHaveBeenCalledWith(SEED_FAILURE_WARNING, "Permission denied (os error 13)");
    expect(folder.saves).toEqual([]);
  });

  it("keeps a damaged built-in file and tells of it once, with its path, however often the seeding runs", async () => {
    // The notice is once per start (per page): this file is damaged in no other case.
    const file = `${BUILT_IN_THEMES[5].metadata.id}.json`;
    const folder = themeFolder({ [file]: "{ not a theme" });
    const told: string[] = [];
    for (let load = 0; load < 3; load++) await seedBuiltInThemes(folder.host, undefined, (notice) => told.push(notice));
    expect(folder.files.get(file)).toBe("{ not a theme");
    expect(folder.files.size).toBe(94);
    expect(told).toEqual([damagedBuiltInThemeNotice(`/profiles/default/themes/${file}`)]);
    expect(told[0]).toContain("Delete the file");
    expect(warnings).not.toHaveBeenCalled();
  });

  it("runs after the first load of a new profile, which starts with basic2 applied", async () => {
    const folder = themeFolder();
    let stored = "";
    const host: ConfigStoreHost = {
      windowLabel: () => "main",
      loadConfigText: async () => stored,
      saveConfigText: async (text) => {
        stored = text;
        return null;
      },
      listWindowLabels: async () => ["main"],
      emitToWindow: async () => {},
      listen: () => () => {},
    };
    const store = createConfigStore(host, { applyDefaultTheme, seedBundledThemes: () => seedBuiltInThemes(folder.host) });
    await store.getState().loadConfig();
    expect(folder.files.size).toBe(94);
    const saved = JSON.parse(stored);
    expect(saved.theme.presetState.activeCustomThemeId).toBe("basic2");
    expect(saved.theme.terminal.background).toBe("#100f15");
  });
});

describe("theme tab file actions", () => {
  const config = createDefaultConfig();

  it("saving under an existing theme's name keeps its id and creation time", async () => {
    const folder = themeFolder();
    const old = makeThemeFile("Night Shift", "", config, null, new Date("2024-03-03T00:00:00.000Z"));
    old.metadata.id = "night-shift-original";
    const track = vi.fn();
    const result = await saveCurrentTheme({ name: " Night Shift ", description: "d", config, saved: [old] }, folder.host, track);
    expect(result).toMatchObject({ ok: true, message: 'Saved "Night Shift" to your profile theme folder.' });
    const written = parseThemeFile(folder.files.get("night-shift-original.json")!)!;
    expect(written.metadata.createdAt).toBe("2024-03-03T00:00:00.000Z");
    expect(written.metadata.updatedAt).not.toBe("2024-03-03T00:00:00.000Z");
    expect(track).toHaveBeenCalledWith("theme_preset_saved", { surface: "settings-window", themeId: "night-shift-original" });
  });

  it.each([
    ["an empty name", "  ", undefined, "Give the theme a name before saving it."],
    ["a host failure", "Neon", "No space left on device (os error 28)", "No space left on device (os error 28)"],
  ])("saving with %s reports it", async (_label, name, failure, message) => {
    const host = { saveCustomTheme: () => Promise.reject(failure) };
    await expect(saveCurrentTheme({ name, description: "", config, saved: [] }, host)).resolves.toEqual({ ok: false, message });
  });

  it("a generated theme never replaces another file: a taken id gets -2, -3, …", async () => {
    const folder = themeFolder();
    const candidate = repairCandidate({ id: "zeva-lane-1-Harbor", name: "Harbor", description: "d" }, config);
    const track = vi.fn();
    const ids: string[] = [];
    for (let i = 0; i < 3; i += 1) {
      const result = await saveGeneratedTheme(candidate, folder.host, track);
      expect(result).toMatchObject({ ok: true, message: 'Saved generated theme "Harbor" to your profile theme folder.' });
      if (result.ok) ids.push(result.theme.metadata.id);
    }
    expect(ids).toEqual(["zeva-lane-1-harbor", "zeva-lane-1-harbor-2", "zeva-lane-1-harbor-3"]);
    expect(folder.saves).toEqual(ids.map((id) => `${id}.json`));
    expect(track).toHaveBeenLastCalledWith("theme_preset_saved", { surface: "settings-window", themeId: "zeva-lane-1-harbor-3" });
    folder.failListing("Permission denied (os error 13)");
    expect(await saveGeneratedTheme(candidate, folder.host)).toEqual({ ok: false, message: "Permission denied (os error 13)" });
  });

  it("a generated theme moves past files of its name that hold no theme; other saves report the kept file", async () => {
    const notes = "my notes";
    const folder = themeFolder({ "zeva-lane-1-harbor.json": notes, "zeva-lane-1-harbor-2.json": "{}" });
    const candidate = repairCandidate({ id: "zeva-lane-1-Harbor", name: "Harbor", description: "d" }, config);
    const result = await saveGeneratedTheme(candidate, folder.host);
    expect(result.ok && result.theme.metadata.id).toBe("zeva-lane-1-harbor-3");
    expect(parseThemeFile(folder.files.get("zeva-lane-1-harbor-3.json")!)?.metadata.id).toBe("zeva-lane-1-harbor-3");
    expect(folder.files.get("zeva-lane-1-harbor.json")).toBe(notes);

    const kept = `${NOT_REPLACED_ERROR_PREFIX}/profiles/default/themes/zeva-lane-1-harbor.json is not a valid theme file.`;
    const imported = makeThemeFile("Harbor", "", config, null);
    imported.metadata.id = "zeva-lane-1-harbor";
    await expect(importThemeText(serializeThemeFile(imported), vi.fn(), folder.host)).resolves.toEqual({ ok: false, message: kept });
    await expect(saveCurrentTheme({ name: "Zeva lane 1 harbor", description: "", config, saved: [] }, folder.host)).resolves.toEqual({
      ok: false,
      message: kept,
    });
    expect(folder.files.get("zeva-lane-1-harbor.json")).toBe(notes);

    // Seeding leaves a half-edited copy of a built-in alone and still writes the others.
    const edited = '{ "version": 1, "metadata": ';
    const seeded = themeFolder({ [`${BUILT_IN_THEMES[0].metadata.id}.json`]: edited });
    await seedBuiltInThemes(seeded.host, BUILT_IN_THEMES.slice(0, 2));
    expect([...seeded.files.values()]).toEqual([edited, serializeThemeFile(BUILT_IN_THEMES[1])]);
    expect(warnings).not.toHaveBeenCalled();
  });

  it.each([
    ["a free id", "neon", [], "neon"],
    ["an id another theme's file name takes after sanitising", "my_theme", ["my.theme"], "my_theme-2"],
    ["the next free suffix", "a", ["a", "a-2", "a-4"], "a-3"],
  ])("the saved id for %s", (_name, id, listedIds, expected) => {
    const withId = (listed: string) => {
      const file = makeThemeFile(listed, "", config, null);
      file.metadata.id = listed;
      return serializeThemeFile(file);
    };
    expect(unusedThemeId(id, [...listedIds.map(withId), "not json"])).toBe(expected);
  });

  it("refuses an import that is not a theme file with the exact message", async () => {
    const folder = themeFolder();
    const apply = vi.fn();
    const text = JSON.stringify({ version: 2, metadata: { id: "x", name: "X" }, theme: {}, effects: {} });
    await expect(importThemeText(text, apply, folder.host)).resolves.toEqual({ ok: false, message: INVALID_IMPORT_MESSAGE });
    expect(apply).not.toHaveBeenCalled();
    expect(folder.saves).toEqual([]);
  });

  it("tells of a chosen file that cannot be read, and saves and applies nothing", async () => {
    const folder = themeFolder();
    const apply = vi.fn();
    const unreadable = { text: () => Promise.reject(new DOMException("The file could not be read.", "NotReadableError")) };
    await expect(importThemeFile(unreadable, apply, folder.host)).resolves.toEqual({ ok: false, message: IMPORT_FAILED_MESSAGE });
    expect(IMPORT_FAILED_MESSAGE).toBe("Could not import the selected theme file.");
    expect(apply).not.toHaveBeenCalled();
    expect(folder.saves).toEqual([]);
  });

  it("saves an import whose id holds a dot under the sanitised name, keeping its id, then applies it", async () => {
    const folder = themeFolder();
    const apply = vi.fn();
    const text = JSON.stringify({ version: 1, metadata: { id: "my.theme", name: "Mine" }, theme: { mode: "light" }, effects: {} });
    const result = await importThemeText(text, apply, folder.host);
    expect(result).toMatchObject({ ok: true, message: 'Imported "Mine".' });
    expect(parseThemeFile(folder.files.get("my_theme.json")!)?.metadata.id).toBe("my.theme");
    expect(apply).toHaveBeenCalledWith(expect.objectContaining({ metadata: expect.objectContaining({ id: "my.theme" }) }));
  });

  it("stores an imported theme without the values that tried to fetch", async () => {
    const folder = themeFolder();
    const text = JSON.stringify({
      version: 1,
      metadata: { id: "evil", name: "Evil" },
      theme: { app: { shell: { background: "url(https://evil.example/pixel.gif)" } } },
      effects: {},
    });
    await importThemeText(text, () => {}, folder.host);
    const stored = folder.files.get("evil.json")!;
    expect(stored).not.toContain("evil.example");
    expect(parseThemeFile(stored)?.theme.app.shell.background).toBe(createDefaultConfig().theme.app.shell.background);
  });

  it("lists saved themes newest first without the invalid ones", async () => {
    const at = (name: string, time: string) => serializeThemeFile(makeThemeFile(name, "", config, null, new Date(time)));
    const folder = themeFolder({
      "a.json": at("Older", "2024-01-01T00:00:00.000Z"),
      "b.json": "{ not json",
      "c.json": at("Newer", "2025-01-01T00:00:00.000Z"),
    });
    const result = await loadSavedThemes(folder.host);
    expect(result.ok && result.themes.map((theme) => theme.metadata.name)).toEqual(["Newer", "Older"]);
    expect(result.ok && result.folder).toBe("/profiles/default/themes");

    folder.failListing("Permission denied (os error 13)");
    await expect(loadSavedThemes(folder.host)).resolves.toEqual({ ok: false, message: "Permission denied (os error 13)" });
  });

  it("lists the good themes beside a file the host skipped, and names that file once", async () => {
    const folder = themeFolder({ "a.json": serializeThemeFile(makeThemeFile("Good", "", config, null)) });
    folder.skipped.push({ path: "/profiles/default/themes/b.json", reason: "it is not UTF-8 text" });
    const told: string[] = [];
    const result = await loadSavedThemes(folder.host, (notice) => told.push(notice));
    expect(result.ok && result.themes.map((theme) => theme.metadata.name)).toEqual(["Good"]);
    // The list is loaded again after every save: the file is not named again.
    await loadSavedThemes(folder.host, (notice) => told.push(notice));
    expect(told).toEqual(["Marrowlark skipped the theme file /profiles/default/themes/b.json: it is not UTF-8 text. The other saved themes are listed."]);
  });

  it("opens the folder by its file URL with every name encoded, and answers the host's refusal", async () => {
    const opened: string[] = [];
    const open = async (url: string) => void opened.push(url);
    await expect(openThemeFolder("/home/a b/#x?y%/themes", open)).resolves.toBeNull();
    expect(opened).toEqual(["file:///home/a%20b/%23x%3Fy%25/themes"]);
    const refuse = async () => Promise.reject("only folders inside the data folder can be opened");
    await expect(openThemeFolder("/etc", refuse)).resolves.toBe("only folders inside the data folder can be opened");
  });
});
