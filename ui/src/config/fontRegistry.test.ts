import { describe, expect, it } from "vitest";
import {
  buildPackedFamilies,
  DEFAULT_FONT_STACKS,
  FONT_REGISTRY,
  fontByName,
  googleNameOf,
  PACKED_FAMILIES,
  packedDisplayName,
  preferredPackedFont,
  randomPool,
  resolveFontName,
  stackFor,
} from "./fontRegistry";

describe("packed families", () => {
  it("are built from the packed files: 19 families, their kinds and faces", () => {
    const summary = PACKED_FAMILIES.map((family) => [
      family.family,
      family.kind,
      [...new Set(family.faces.map((face) => (face.style === "italic" ? `${face.weight} italic` : String(face.weight))))].join(", "),
    ]);
    expect(summary).toEqual([
      ["cnr Bundled", "ui", "400"],
      ["Commit Mono Bundled", "mono", "400"],
      ["Daddy Time Mono Bundled", "mono", "400"],
      ["Fira Code Bundled", "mono", "400"],
      ["Go Noto Current Bundled", "ui", "400"],
      ["i A Writer Mono S Bundled", "mono", "400"],
      ["Jet Brains Mono Bundled", "mono", "100, 200, 300, 400"],
      ["monof55 Bundled", "mono", "400"],
      ["monof56 Bundled", "mono", "400"],
      ["Monoisome Bundled", "mono", "400"],
      ["Noto Color Emoji Bundled", "novelty", "400"],
      ["Recursive Mono Csl St Bundled", "mono", "300"],
      ["Recursive Mono Lnr St Bundled", "mono", "300"],
      ["Recursive Sans Csl St Bundled", "ui", "300"],
      ["Recursive Sans Lnr St Bundled", "ui", "300"],
      ["Roboto Bundled", "ui", "100, 300, 300 italic, 400, 500"],
      ["saxmono Bundled", "mono", "400"],
      ["Serious Shanns Bundled", "ui", "300"],
      ["Symbols Nerd Font Mono Bundled", "mono", "400"],
    ]);
    for (const family of PACKED_FAMILIES) for (const face of family.faces) expect(face.url).not.toBe("");
  });

  it("hold Go Noto Current in pieces by script whose ranges do not overlap, Latin first", () => {
    const faces = PACKED_FAMILIES.find((family) => family.family === "Go Noto Current Bundled")!.faces;
    expect(faces.length).toBeGreaterThan(1);
    const owner = new Map<number, string>();
    const twice: string[] = [];
    for (const face of faces) {
      expect(face.unicodeRange).toMatch(/^U\+[0-9A-F]/);
      for (const part of face.unicodeRange!.split(", ")) {
        const [from, to = from] = part
          .slice(2)
          .split("-")
          .map((hex) => parseInt(hex, 16));
        for (let cp = from; cp <= to; cp += 1) {
          if (owner.has(cp)) twice.push(`U+${cp.toString(16)} in ${face.fileName}`);
          owner.set(cp, face.fileName);
        }
      }
    }
    expect(twice).toEqual([]);
    const latin = ["A", "é", "Ж", "…", "€", "£", "™", "№"];
    expect(latin.map((char) => owner.get(char.codePointAt(0)!))).toEqual(Array(latin.length).fill(faces[0].fileName));
    expect(faces[0].fileName).toMatch(/latin/);
    expect(owner.get("漢".codePointAt(0)!)).toMatch(/han/);
  });

  it("keeps every piece of a face cut by script, and one file per weight and style otherwise", () => {
    const files = ["Big-Regular.01-latin.ttf", "Big-Regular.02-han.ttf", "Big-Regular.ttf", "Big-Bold.ttf"].map((fileName) => ({
      fileName,
      url: `/${fileName}`,
    }));
    const ranges = { "Big-Regular.01-latin.ttf": "U+0-24F", "Big-Regular.02-han.ttf": "U+4E00-5FFF" };
    const [big] = buildPackedFamilies(files, ranges);
    expect(big.faces.map((face) => [face.weight, face.fileName, face.unicodeRange])).toEqual([
      [400, "Big-Regular.01-latin.ttf", "U+0-24F"],
      [400, "Big-Regular.02-han.ttf", "U+4E00-5FFF"],
      [700, "Big-Bold.ttf", undefined],
    ]);
  });

  it.each([
    ["GoNotoCurrent", "Go Noto Current"],
    ["iAWriterMonoS", "i A Writer Mono S"],
    ["RecursiveMonoCslSt", "Recursive Mono Csl St"],
    ["HTMLParser", "HTML Parser"],
    ["monof55", "monof55"],
  ])("display name of %s is %s", (base, expected) => {
    expect(packedDisplayName(base)).toBe(expected);
  });

  it("skips licence files, keeps the first file of a weight and style, and reads weights from face names", () => {
    const files = [
      "License_Demo.txt",
      "license_Demo.ttf",
      "Demo-Black.ttf",
      "Demo-UltraBold.otf",
      "Demo-SemiBold.woff2",
      "Demo-Bold.woff",
      "Demo-Book.ttf",
      "Demo-Regular.ttf",
      "Demo-Hairline.TTF",
      "Demo-ObliqueLight.otf",
      "notes.md",
    ].map((fileName) => ({ fileName, url: `/${fileName}` }));
    const [demo] = buildPackedFamilies(files);
    expect(demo.faces.map((face) => [face.weight, face.style, face.fileName])).toEqual([
      [100, "normal", "Demo-Hairline.TTF"],
      [300, "italic", "Demo-ObliqueLight.otf"],
      [400, "normal", "Demo-Book.ttf"],
      [600, "normal", "Demo-SemiBold.woff2"],
      [700, "normal", "Demo-Bold.woff"],
      [800, "normal", "Demo-UltraBold.otf"],
      [900, "normal", "Demo-Black.ttf"],
    ]);
  });
});

describe("font registry", () => {
  it("lists the 62 named fonts, then the 19 packed families", () => {
    expect(FONT_REGISTRY).toHaveLength(81);
    expect(FONT_REGISTRY.slice(0, 62).every((option) => !option.bundled)).toBe(true);
    expect(FONT_REGISTRY.slice(62).map((option) => option.name)).toEqual(PACKED_FAMILIES.map((family) => family.family));
    expect(FONT_REGISTRY.filter((option) => option.source === "local" && !option.bundled).map((option) => option.name)).toEqual([
      "Wix Madefor",
      "Gidole",
      "Comic Sans MS",
      "Garamond",
    ]);
  });

  it.each([
    ["Noto Sans", "'Noto Sans', 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif"],
    ["JetBrains Mono", "'JetBrains Mono', 'Cascadia Code', 'Consolas', 'Courier New', monospace"],
    ["Forum", "'Forum', Georgia, serif"],
    ["Griffy", "'Griffy', fantasy"],
    ["Wix Madefor", "'Wix Madefor Display', 'Segoe UI', Tahoma, Geneva, Verdana, sans-serif"],
    ["Fira Code Bundled", `'Fira Code Bundled', ${DEFAULT_FONT_STACKS.mono}`],
    ["Roboto Bundled", `'Roboto Bundled', ${DEFAULT_FONT_STACKS.ui}`],
    ["Noto Color Emoji Bundled", `'Noto Color Emoji Bundled', ${DEFAULT_FONT_STACKS.ui}`],
  ])("the stack of %s", (name, stack) => {
    expect(stackFor(name, "ui")).toBe(stack);
  });

  it("answers defaults for names it does not know; pinned names such as JetBrains Mono Bundled name nothing", () => {
    expect(fontByName("JetBrains Mono Bundled")).toBeNull();
    expect(fontByName("iA Writer Mono S Bundled")).toBeNull();
    expect(stackFor("Nope", "mono")).toBe(DEFAULT_FONT_STACKS.mono);
    expect(stackFor("Nope", "display")).toBe(DEFAULT_FONT_STACKS.display);
    expect(googleNameOf("Inter")).toBe("Inter");
    expect(googleNameOf("Garamond")).toBe("");
    expect(googleNameOf("Roboto Bundled")).toBe("");
  });

  it.each([
    ["a Google font wins", "Inter", "'Roboto Bundled', sans-serif", "Inter"],
    ["the first family when it is a name", "", "'Roboto Bundled', 'Inter', sans-serif", "Roboto Bundled"],
    ["a stack equal to an entry's", "", "'Forum', Georgia, serif", "Forum"],
    ["a name occurring in the stack", "", "'JetBrains Mono Bundled', monospace", "JetBrains Mono"],
    ["a system stack", "", "'Segoe UI', Tahoma, Geneva, Verdana, sans-serif", ""],
  ])("resolving a font: %s", (_case, googleFont, stack, expected) => {
    expect(resolveFontName(googleFont, stack)).toBe(expected);
  });

  it("prefers Go Noto Current, Recursive Sans Csl St and Daddy Time Mono; random pools hold no emoji", () => {
    expect([preferredPackedFont("ui"), preferredPackedFont("display"), preferredPackedFont("mono")]).toEqual([
      "Go Noto Current Bundled",
      "Recursive Sans Csl St Bundled",
      "Daddy Time Mono Bundled",
    ]);
    expect(randomPool("mono")).toHaveLength(12);
    expect(randomPool("ui").map((option) => option.name)).toEqual([
      "cnr Bundled",
      "Go Noto Current Bundled",
      "Recursive Sans Csl St Bundled",
      "Recursive Sans Lnr St Bundled",
      "Roboto Bundled",
      "Serious Shanns Bundled",
    ]);
    expect(randomPool("display")).toEqual(randomPool("ui"));
  });
});
