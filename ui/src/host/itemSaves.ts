// Saving a theme or shader under a new id without replacing a file the list does not show: the
// host refuses to replace a file of the id's name that is not an item of the kind (the user's
// own notes, a broken or foreign file), and the save moves on to the next free id.

/** How the host's refusal starts; the rest names the kept file. */
export const NOT_REPLACED_ERROR_PREFIX = "Not replaced: ";

// Each skip is another file of the user's that happens to take the next suffix; past this many,
// the refusal is shown rather than trying on.
export const MAX_KEPT_FILE_SKIPS = 100;

export function isNotReplacedError(error: unknown): boolean {
  return typeof error === "string" && error.startsWith(NOT_REPLACED_ERROR_PREFIX);
}

/** `base`, then `base`-2, `base`-3, …, leaving out those `isTaken` names. */
export function* suffixedIds(base: string, isTaken: (id: string) => boolean): Generator<string> {
  if (!isTaken(base)) yield base;
  for (let suffix = 2; ; suffix += 1) {
    const id = `${base}-${suffix}`;
    if (!isTaken(id)) yield id;
  }
}

/**
 * Saves under the first of `ids` whose file the host agrees to write and answers that id. A
 * refusal to replace a kept file tries the next id; any other failure is thrown as it came.
 */
export async function saveSkippingKeptFiles(ids: Iterable<string>, save: (id: string) => Promise<unknown>): Promise<string> {
  let refusal: unknown = new Error("No id to save under.");
  let skips = 0;
  for (const id of ids) {
    try {
      await save(id);
      return id;
    } catch (error) {
      if (!isNotReplacedError(error) || skips === MAX_KEPT_FILE_SKIPS) throw error;
      refusal = error;
      skips += 1;
    }
  }
  throw refusal;
}
