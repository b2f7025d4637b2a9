// Builds a standalone helper script from helpers/src: the script's imports of the shared modules
// there are replaced by their text (a JSON module by its value), and the Node built-in imports of
// all parts are merged at the top, so the installed file needs nothing but Node.
//   node helpers/assemble.mjs <script name> <output file>
import { readFileSync, writeFileSync } from "node:fs";
import { dirname, join } from "node:path";
import process from "node:process";
import { fileURLToPath, pathToFileURL } from "node:url";

export const SOURCE_DIR = join(dirname(fileURLToPath(import.meta.url)), "src");
export const HELPER_SCRIPTS = ["marrowlarkctl.mjs", "marrowlark-mcp.mjs"];

const IMPORT = /^import\s+([\s\S]*?)\s+from\s+"([^"]+)"(\s+with\s*\{\s*type:\s*"json"\s*\})?;[ \t]*\n/gm;
const NAMED = /^\{([\s\S]*)\}$/;
const IDENTIFIER = /^[A-Za-z_$][\w$]*$/;
const EXPORTED_DECLARATION = /^export (?=(?:async )?function |const |let |class )/gm;
// A JSDoc type taken from a local module: the inlined module defines it in the same file.
const LOCAL_TYPE_IMPORT = /^\/\*\* @typedef \{import\("\.\/[^"]+"\)\.\w+\} \w+ \*\/\n/gm;

/** @param {string} message @returns {never} */
function refuse(message) {
  throw new Error(`assemble: ${message}`);
}

/** Parses the clause of a built-in import: a default name or a list of plain names. @param {string} clause @param {string} from */
function importedNames(clause, from) {
  const named = NAMED.exec(clause.trim());
  if (!named) {
    if (!IDENTIFIER.test(clause.trim())) refuse(`unsupported import from ${from}: ${clause}`);
    return { defaultName: clause.trim(), names: [] };
  }
  const names = named[1]
    .split(",")
    .map((name) => name.trim())
    .filter((name) => name !== "");
  for (const name of names) if (!IDENTIFIER.test(name)) refuse(`renamed imports are not supported (${name} from ${from})`);
  return { defaultName: undefined, names };
}

/**
 * Answers the standalone text of one script of helpers/src.
 * @param {string} scriptName @param {string} [sourceDir]
 */
export function assembleHelper(scriptName, sourceDir = SOURCE_DIR) {
  /** @type {Map<string, { defaultName?: string, names: Set<string> }>} */
  const builtins = new Map();
  const inlined = new Set();

  /**
   * One source file without its imports, and the local modules it needs (each once in the whole script).
   * @param {string} file @returns {{ before: string[], body: string }}
   */
  function expand(file) {
    const text = readFileSync(join(sourceDir, file), "utf8");
    /** @type {string[]} */
    const before = [];
    const body = text.replace(IMPORT, (_statement, clause, from, json) => {
      if (from.startsWith("node:")) {
        const { defaultName, names } = importedNames(clause, from);
        const merged = builtins.get(from) ?? { defaultName: undefined, names: new Set() };
        if (defaultName && merged.defaultName && merged.defaultName !== defaultName) refuse(`${from} is imported as ${merged.defaultName} and ${defaultName}`);
        merged.defaultName ??= defaultName;
        for (const name of names) merged.names.add(name);
        builtins.set(from, merged);
        return "";
      }
      if (!from.startsWith("./")) refuse(`${file} imports ${from}: the helpers use Node's built-ins only`);
      const local = from.slice(2);
      if (json) {
        if (!IDENTIFIER.test(clause.trim())) refuse(`a JSON module is imported by one name (${file})`);
        const value = JSON.parse(readFileSync(join(sourceDir, local), "utf8"));
        return `const ${clause.trim()} = ${JSON.stringify(value, null, 2)};\n`;
      }
      if (!inlined.has(local)) {
        inlined.add(local);
        const shared = expand(local);
        if (/^export (default|\{|\*)/m.test(shared.body)) refuse(`${local}: a shared module exports declarations only`);
        before.push(...shared.before, shared.body.replace(EXPORTED_DECLARATION, "").trim() + "\n");
      }
      return "";
    });
    return { before, body };
  }

  const { before, body: expanded } = expand(scriptName);
  const body = expanded.replace(LOCAL_TYPE_IMPORT, "");
  // The script's opening comment (and a #! line) stays first; the imports and shared code follow it.
  const header = /^(?:#![^\n]*\n)?(?:\/\/[^\n]*\n)*/.exec(body)?.[0] ?? "";
  const rest = body.slice(header.length).replace(/^\n+/, "");
  const imports = [...builtins].map(([from, { defaultName, names }]) => {
    const list = names.size > 0 ? `{ ${[...names].join(", ")} }` : "";
    return `import ${[defaultName, list].filter(Boolean).join(", ")} from "${from}";\n`;
  });
  return [header, imports.join(""), "\n", before.map((part) => `${part}\n`).join(""), rest].join("");
}

function startedAsProgram() {
  return process.argv[1] !== undefined && import.meta.url === pathToFileURL(process.argv[1]).href;
}

if (startedAsProgram()) {
  const [scriptName, output] = process.argv.slice(2);
  if (!scriptName || !output) {
    process.stderr.write("usage: node helpers/assemble.mjs <script name> <output file>\n");
    process.exit(2);
  }
  writeFileSync(output, assembleHelper(scriptName));
}
