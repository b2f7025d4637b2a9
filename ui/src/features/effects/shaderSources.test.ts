// Every shader the program ships compiles as a GLSL ES 1.00 fragment shader (glslang, the
// Khronos reference compiler), and the checker itself rejects a broken one.
import { execFileSync } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { afterAll, describe, expect, it } from "vitest";
import { ANALOG_STATIC_FRAGMENT_SHADER, ANALOG_STATIC_FRAGMENT_SHADER_MEDIUMP, HSYNC_FRAGMENT_SHADER } from "./effectShaders";
import { SHADER_PRESETS, shaderPresetById } from "./shaderPresets";
import { createDefaultConfig } from "../../config/schema";

const folder = mkdtempSync(join(tmpdir(), "marrowlark-shaders-"));
afterAll(() => rmSync(folder, { recursive: true, force: true }));

/** The compiler's complaint, or null when the source compiles. */
function glslangErrors(name: string, source: string): string | null {
  const file = join(folder, `${name}.frag`);
  // No #version line: glslang then reads the source as GLSL ES 1.00, as WebGL 1 does.
  writeFileSync(file, source);
  try {
    execFileSync("glslangValidator", ["-S", "frag", file], { encoding: "utf8" });
    return null;
  } catch (error) {
    const out = (error as { stdout?: string }).stdout ?? String(error);
    return out.trim() || String(error);
  }
}

const SOURCES: Array<[string, string]> = [
  ...SHADER_PRESETS.map((entry): [string, string] => [`preset ${entry.id}`, entry.fragmentShaderSource]),
  ["hsync", HSYNC_FRAGMENT_SHADER],
  ["analog-static", ANALOG_STATIC_FRAGMENT_SHADER],
  ["analog-static-mediump", ANALOG_STATIC_FRAGMENT_SHADER_MEDIUMP],
];

describe("shipped shader sources", () => {
  it.each(SOURCES)("%s compiles", (name, source) => {
    expect(glslangErrors(name.replace(/\W+/g, "-"), source)).toBeNull();
  });

  it("rejects a source that uses an undeclared name", () => {
    expect(glslangErrors("broken", "precision mediump float;\nvoid main() { gl_FragColor = vec4(missing); }")).toMatch(/missing/);
  });

  it("has 17 presets with distinct ids, thin-text first and the default shader equal to it", () => {
    expect(SHADER_PRESETS).toHaveLength(17);
    expect(new Set(SHADER_PRESETS.map((entry) => entry.id)).size).toBe(17);
    expect(createDefaultConfig().effects.shaderLabFragmentShader).toBe(SHADER_PRESETS[0].fragmentShaderSource);
    expect(shaderPresetById("no-such-preset").id).toBe("thin-text");
    expect(shaderPresetById("negative").defaultStrength).toBe(0);
  });
});
