// Custom Shader Lab shaders saved as one JSON file each in the active profile's shaders folder.
import { getCustomShadersPathDisplay, listCustomShaders, saveCustomShader } from "../../host/commands";
import { errorMessageOf } from "../../lib/errors";
import { saveSkippingKeptFiles, suffixedIds } from "../../host/itemSaves";
import { tellSkippedItemFiles } from "../../stores/skippedItemFiles";

export interface CustomShaderFile {
  version: 1;
  metadata: {
    id: string;
    name: string;
    description: string;
    defaultStrength: number;
    createdAt: string;
    updatedAt: string;
  };
  shader: { fragmentShaderSource: string };
}

const FALLBACK_SLUG = "custom-shader";
const STRENGTH_MAX = 100;

export function makeShaderSlug(name: string): string {
  const slug = name
    .trim()
    .toLowerCase()
    .replace(/[^a-z0-9_-]+/g, "-")
    .replace(/-+/g, "-")
    .replace(/^-+|-+$/g, "");
  return slug === "" ? FALLBACK_SLUG : slug;
}

export function clampStrength(value: number): number {
  return Number.isFinite(value) ? Math.min(STRENGTH_MAX, Math.max(0, Math.round(value))) : 0;
}

/**
 * The file the host writes for an id: it keeps ASCII letters, digits and "-" and turns every other
 * character into "_". Compared without case, as the profile may sit on a case-blind disk.
 */
function fileKeyOf(id: string): string {
  const stem = Array.from(id, (char) => (/^[A-Za-z0-9-]$/.test(char) ? char : "_")).join("");
  return (/^_*$/.test(stem) ? "default" : stem).toLowerCase();
}

/**
 * The id a new save gets: the entry of the same name keeps its own; otherwise the slug, with
 * "-2", "-3", … added while the slug's file already holds a shader of another name (names made
 * only of non-Latin letters all slug alike and must not overwrite each other).
 */
export function shaderIdFor(name: string, library: readonly CustomShaderFile[]): { id: string; existing: CustomShaderFile | null } {
  const { ids, existing } = shaderIdsFor(name, library);
  return { id: ids.next().value as string, existing };
}

// The entry of the same name and its one id, or the free ids of a new entry in the order tried.
function shaderIdsFor(name: string, library: readonly CustomShaderFile[]): { ids: Iterator<string> & Iterable<string>; existing: CustomShaderFile | null } {
  const trimmed = name.trim();
  const existing = library.find((entry) => entry.metadata.name === trimmed) ?? null;
  if (existing) return { ids: [existing.metadata.id][Symbol.iterator](), existing };
  const taken = new Set(library.map((entry) => fileKeyOf(entry.metadata.id)));
  return { ids: suffixedIds(makeShaderSlug(trimmed), (id) => taken.has(fileKeyOf(id))), existing: null };
}

export function buildCustomShaderFile(
  name: string,
  description: string,
  source: string,
  strength: number,
  library: readonly CustomShaderFile[],
  now: Date = new Date(),
): CustomShaderFile {
  const { id, existing } = shaderIdFor(name, library);
  const stamp = now.toISOString();
  return {
    version: 1,
    metadata: {
      id,
      name: name.trim(),
      description: description.trim(),
      defaultStrength: clampStrength(strength),
      createdAt: existing?.metadata.createdAt ?? stamp,
      updatedAt: stamp,
    },
    shader: { fragmentShaderSource: source },
  };
}

const isText = (value: unknown): value is string => typeof value === "string";
const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);

export function parseCustomShaderFile(text: string): CustomShaderFile | null {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(value) || value.version !== 1 || !isRecord(value.metadata) || !isRecord(value.shader)) return null;
  const { metadata, shader } = value;
  if (!isText(metadata.id) || metadata.id === "" || !isText(metadata.name) || metadata.name === "") return null;
  if (typeof metadata.defaultStrength !== "number" || !isText(shader.fragmentShaderSource) || shader.fragmentShaderSource === "") return null;
  return {
    version: 1,
    metadata: {
      id: metadata.id,
      name: metadata.name,
      description: isText(metadata.description) ? metadata.description : "",
      defaultStrength: clampStrength(metadata.defaultStrength),
      createdAt: isText(metadata.createdAt) ? metadata.createdAt : "",
      updatedAt: isText(metadata.updatedAt) ? metadata.updatedAt : "",
    },
    shader: { fragmentShaderSource: shader.fragmentShaderSource },
  };
}

/** Newest first, by the text order of the ISO times. */
export function sortLibrary(entries: CustomShaderFile[]): CustomShaderFile[] {
  return [...entries].sort((a, b) => (a.metadata.updatedAt < b.metadata.updatedAt ? 1 : a.metadata.updatedAt > b.metadata.updatedAt ? -1 : 0));
}

export interface LoadedLibrary {
  folder: string;
  entries: CustomShaderFile[];
}

/** The folder and its valid shader files, newest first; a file the host could not take is named once. */
export async function loadShaderLibrary(tellSkipped?: (notice: string) => void): Promise<LoadedLibrary> {
  const [folder, listing] = await Promise.all([getCustomShadersPathDisplay(), listCustomShaders()]);
  tellSkippedItemFiles("shader", listing.skipped, tellSkipped);
  const entries = listing.texts.map(parseCustomShaderFile).filter((entry): entry is CustomShaderFile => entry !== null);
  return { folder, entries: sortLibrary(entries) };
}

export const SHADER_NAME_REQUIRED = "Give the shader a name before saving it.";

export type SaveOutcome = { ok: true; file: CustomShaderFile; message: string } | { ok: false; message: string };

export async function saveShaderToLibrary(
  input: { name: string; description: string; source: string; strength: number },
  library: readonly CustomShaderFile[],
): Promise<SaveOutcome> {
  if (input.name.trim() === "") return { ok: false, message: SHADER_NAME_REQUIRED };
  const file = buildCustomShaderFile(input.name, input.description, input.source, input.strength, library);
  // A new entry moves past a file of the user's that the host keeps; the same name replaces its own.
  try {
    await saveSkippingKeptFiles(shaderIdsFor(input.name, library).ids, (id) => {
      file.metadata.id = id;
      return saveCustomShader(id, JSON.stringify(file, null, 2));
    });
  } catch (error) {
    return { ok: false, message: errorMessageOf(error, "Could not save the current shader.") };
  }
  return { ok: true, file, message: `Saved "${file.metadata.name}" to your profile shader folder.` };
}
