import { afterEach, describe, expect, it } from "vitest";
import { installFakeHost } from "../../host/testHost";
import { setBridgeForTests } from "../../host/bridge";
import { NOT_REPLACED_ERROR_PREFIX } from "../../host/itemSaves";
import CUSTOM_ITEM_CASES from "../../../../tests/cases/custom_items.json";
import { buildCustomShaderFile, loadShaderLibrary, makeShaderSlug, parseCustomShaderFile, saveShaderToLibrary, type CustomShaderFile } from "./shaderLibrary";

const NOW = new Date("2026-12-16T01:00:00.000Z");
const LATER = new Date("2026-12-16T02:00:00.000Z");

function file(id: string, name: string, updatedAt = "2026-12-01T00:00:00.000Z"): CustomShaderFile {
  return {
    version: 1,
    metadata: { id, name, description: "", defaultStrength: 40, createdAt: "2026-11-01T00:00:00.000Z", updatedAt },
    shader: { fragmentShaderSource: "void main() {}" },
  };
}

afterEach(() => setBridgeForTests(null));

describe("shader slugs and ids", () => {
  it.each([
    ["  Warm CRT Bloom!  ", "warm-crt-bloom"],
    ["!!!", "custom-shader"],
    ["a__b--c", "a__b-c"],
    ["Ähm Öl", "hm-l"],
    ["Тёплый", "custom-shader"],
  ])("%j slugs to %j", (name, slug) => {
    expect(makeShaderSlug(name)).toBe(slug);
  });

  it("keeps id and creation time for the same name and numbers new names that collide", () => {
    const library = [file("warm-crt-bloom", "Warm CRT Bloom!"), file("custom-shader", "Тёплый"), file("custom-shader-2", "Холодный")];
    const again = buildCustomShaderFile(" Warm CRT Bloom! ", " d ", "src", 140.4, library, LATER);
    expect(again.metadata).toMatchObject({
      id: "warm-crt-bloom",
      name: "Warm CRT Bloom!",
      description: "d",
      defaultStrength: 100,
      createdAt: "2026-11-01T00:00:00.000Z",
      updatedAt: LATER.toISOString(),
    });
    // Another name whose slug is an existing file's stem gets the next free number, never that file.
    expect(buildCustomShaderFile("Warm CRT Bloom?", "", "src", 1, library, NOW).metadata.id).toBe("warm-crt-bloom-2");
    expect(buildCustomShaderFile("Синий", "", "src", 1, library, NOW).metadata.id).toBe("custom-shader-3");
    // The host writes "a.b" as a_b.json: that stem is taken too, in any case.
    expect(buildCustomShaderFile("A_B", "", "src", 1, [file("a.b", "dotted")], NOW).metadata.id).toBe("a_b-2");
  });
});

describe("shader files", () => {
  // The table the host's check is tested against too.
  it.each(CUSTOM_ITEM_CASES.cases.filter((row) => row.kind === "shader"))("accepts only well-formed version 1 files — $label: $item", ({ text, item }) => {
    expect(parseCustomShaderFile(text) !== null).toBe(item);
  });

  it("mends strength and description", () => {
    const good = { version: 1, metadata: { id: "x", name: "X", defaultStrength: 250.6 }, shader: { fragmentShaderSource: "s" } };
    expect(parseCustomShaderFile(JSON.stringify(good))?.metadata).toMatchObject({ description: "", defaultStrength: 100 });
  });

  it("lists valid files newest first and saves under the chosen id", async () => {
    const host = installFakeHost("settings");
    const older = file("older", "Older", "2026-12-01T00:00:00.000Z");
    const newer = file("newer", "Newer", "2026-12-02T00:00:00.000Z");
    host.answers.list_custom_shaders = () => ({
      texts: [JSON.stringify(older), JSON.stringify({ ...newer, version: 2 }), JSON.stringify(newer), "{"],
      skipped: [{ path: "/profile/shaders/bad.json", reason: "it is not UTF-8 text" }],
    });
    host.answers.get_custom_shaders_path_display = () => "/profile/shaders";
    const told: string[] = [];
    const loaded = await loadShaderLibrary((notice) => told.push(notice));
    expect(loaded.folder).toBe("/profile/shaders");
    expect(loaded.entries.map((entry) => entry.metadata.id)).toEqual(["newer", "older"]);
    // The file the host left out is named once, whatever the later loads find.
    await loadShaderLibrary((notice) => told.push(notice));
    expect(told).toEqual(["Marrowlark skipped the shader file /profile/shaders/bad.json: it is not UTF-8 text. The other saved shaders are listed."]);

    expect(await saveShaderToLibrary({ name: "  ", description: "", source: "s", strength: 1 }, loaded.entries)).toEqual({
      ok: false,
      message: "Give the shader a name before saving it.",
    });
    const saved = await saveShaderToLibrary({ name: "Older?", description: "", source: "s", strength: 1 }, loaded.entries);
    expect(saved).toMatchObject({ ok: true, message: 'Saved "Older?" to your profile shader folder.' });
    const call = host.calls.find((entry) => entry.cmd === "save_custom_shader");
    expect(call?.args.name).toBe("older-2");
    expect(JSON.parse(String(call?.args.content)).metadata.id).toBe("older-2");

    // A file of the slug's name that holds no shader stays: a new name moves on, the same name reports it.
    const kept = `${NOT_REPLACED_ERROR_PREFIX}/profile/shaders/fresh.json is not a valid shader file.`;
    const tried: unknown[] = [];
    host.answers.save_custom_shader = (args) => {
      tried.push(args.name);
      return args.name === "fresh" ? Promise.reject(kept) : "/profile/shaders/x.json";
    };
    const moved = await saveShaderToLibrary({ name: "Fresh", description: "", source: "s", strength: 1 }, loaded.entries);
    expect(moved.ok && moved.file.metadata.id).toBe("fresh-2");
    expect(tried).toEqual(["fresh", "fresh-2"]);
    const same = await saveShaderToLibrary({ name: "Fresh", description: "", source: "s", strength: 1 }, [file("fresh", "Fresh")]);
    expect(same).toEqual({ ok: false, message: kept });

    host.answers.save_custom_shader = () => Promise.reject("disk full");
    expect(await saveShaderToLibrary({ name: "N", description: "", source: "s", strength: 1 }, [])).toEqual({ ok: false, message: "disk full" });
  });
});
