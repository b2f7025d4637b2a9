// The helper scripts as the program installs them: assembled from helpers/src by the build's own
// step, into a folder of this test process that goes away when it ends.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import process from "node:process";
import { assembleHelper } from "../../helpers/assemble.mjs";

const folder = mkdtempSync(join(tmpdir(), "marrowlark-helpers-"));
process.on("exit", () => rmSync(folder, { recursive: true, force: true }));

/** The path of the assembled script `name` (written on first use). @param {string} name */
export function assembledScript(name) {
  const path = join(folder, name);
  writeFileSync(path, assembleHelper(name), { flag: "w" });
  return path;
}
