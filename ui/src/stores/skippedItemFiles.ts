// Theme and shader files that the host left out of a listing (not text, far too large, not
// readable): the others are listed all the same, and the user is told of each such file once per
// page, as of a damaged built-in theme file.
import type { SkippedItemFile } from "../host/commands";
import { logWarn } from "../lib/logger";
import { notify } from "../lib/notify";

export type ItemKind = "theme" | "shader";

/** What the user is told of a file that a listing skipped. */
export function skippedItemFileNotice(kind: ItemKind, file: SkippedItemFile): string {
  return `Marrowlark skipped the ${kind} file ${file.path}: ${file.reason}. The other saved ${kind}s are listed.`;
}

function showNotice(kind: ItemKind, notice: string): void {
  logWarn(kind === "theme" ? "themes" : "effects", notice);
  notify("yellow", notice);
}

// The files already told of: the lists are loaded again after every save.
const toldFiles = new Set<string>();

/** Tells of each skipped file once per page; later listings that skip it again say nothing. */
export function tellSkippedItemFiles(
  kind: ItemKind,
  skipped: readonly SkippedItemFile[],
  tell: (notice: string) => void = (notice) => showNotice(kind, notice),
): void {
  for (const file of skipped) {
    if (toldFiles.has(file.path)) continue;
    toldFiles.add(file.path);
    tell(skippedItemFileNotice(kind, file));
  }
}
