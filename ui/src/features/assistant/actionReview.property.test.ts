// However a risky command is wrapped (quoted, escaped, run through sh -c, eval, sudo, xargs…), its
// rating never drops below what the plain risk patterns give the line, nor below the bare command's.
import fc from "fast-check";
import { describe, expect, it } from "vitest";
import { reviewAction, type RiskLevel } from "./actionReview";

const RUNS = 400;

// The danger and caution patterns as written, tried on the line exactly as it stands.
const DANGER_PATTERNS = [/\brm\s+-rf\b/i, /\bremove-item\b[\s\S]*\b-recurse\b[\s\S]*\b-force\b/i, /\b(?:mkfs|format|diskpart|shutdown|reboot|poweroff)\b/i];
const CAUTION_PATTERNS = [
  /\bsudo\b|\bdoas\b/i,
  /\bgit\s+(?:reset|clean|checkout\s+--|restore\s+--)\b/i,
  /\bdocker\s+(?:rm|rmi|stop|kill|compose\s+down|system\s+prune)\b/i,
  /\b(?:apt|apt-get|yum|dnf|pacman|winget|brew|choco)\s+(?:install|remove|upgrade|uninstall)\b/i,
  /\b(?:npm|pnpm|yarn|bun)\s+(?:install|add|remove|update|upgrade)\b/i,
  /\b(?:mv|move-item|copy-item|cp|set-content|add-content|out-file|tee)\b/i,
  /\b(?:chmod|chown|icacls|takeown|taskkill|kill|reg|sc|netsh|kubectl\s+(?:apply|delete))\b/i,
  /[>|]{1,2}\s*\S/,
];

function patternLevel(line: string): RiskLevel {
  if (DANGER_PATTERNS.some((pattern) => pattern.test(line))) return "danger";
  return CAUTION_PATTERNS.some((pattern) => pattern.test(line)) ? "caution" : "safe";
}

const RANK: Record<RiskLevel, number> = { safe: 0, caution: 1, danger: 2 };
const levelOf = (command: string) => reviewAction({ label: "Go", kind: "command", command, sendEnter: true }).level;

const RISKY_COMMANDS = [
  "rm -rf ~",
  "RM -RF /",
  "rm -r -f ~",
  "rm -fr /",
  "rm --recursive --force ~",
  "rm -R -f build",
  "rm -r build",
  "Remove-Item ~ -Recurse -Force",
  "Remove-Item -Force -Recurse C:\\x",
  "Remove-Item x -Recurse",
  "rd /s /q C:\\x",
  "del /s /q *.tmp",
  "rmdir /s C:\\x",
  "mkfs.ext4 /dev/sdb1",
  "shutdown now",
  "reboot",
  "diskpart",
  "Get-Process | Format-Table",
  "sudo ls",
  "doas ls",
  "git reset --hard",
  "git clean -fdx",
  "git restore --staged a.txt",
  "docker rm web",
  "docker compose down",
  "apt install vim",
  "brew upgrade",
  "npm install x",
  "yarn add x",
  "mv a b",
  "cp a b",
  "tee out.txt",
  "chmod 777 f",
  "kill 1",
  "kubectl delete pod x",
  "echo a > f",
  "ls | more",
];

const WRAPPERS: ((command: string) => string)[] = [
  (c) => `sh -c '${c}'`,
  (c) => `bash -c "${c}"`,
  (c) => `zsh -c '${c}'`,
  (c) => `dash -c "${c}"`,
  (c) => `pwsh -c "${c}"`,
  (c) => `cmd /c "${c}"`,
  (c) => `eval "${c}"`,
  (c) => `eval '${c}'`,
  (c) => `\\${c}`,
  (c) => `x=$(${c})`,
  (c) => `{ ${c}; }`,
  (c) => `\`${c}\``,
  (c) => `sudo ${c}`,
  (c) => `doas ${c}`,
  (c) => `env FOO=1 ${c}`,
  (c) => `printf '.\\n' | xargs ${c}`,
  (c) => `nohup ${c}`,
  (c) => `time ${c}`,
  (c) => `exec ${c}`,
  (c) => `command ${c}`,
];

// Ways of writing the program's own name. One at most, on the bare command: quoting or escaping a
// name that is already quoted or escaped names another program (`r\\m` runs `r\m`).
const NAME_WRAPPERS: ((command: string) => string)[] = [
  (c) => c,
  (c) => c.replace(/^(\S+)/, '"$1"'),
  (c) => c.replace(/^(\S+)/, "'$1'"),
  (c) => c.replace(/^(\S)(\S+)/, "$1\\$2"),
];

const wrapped = fc.record({
  command: fc.constantFrom(...RISKY_COMMANDS),
  name: fc.constantFrom(...NAME_WRAPPERS),
  wrappers: fc.array(fc.constantFrom(...WRAPPERS), { minLength: 0, maxLength: 3 }),
  before: fc.constantFrom("", "cd /tmp && ", "true; "),
});

describe("rating a wrapped command", () => {
  it("is never below the plain patterns' rating of the line, nor below the bare command's", () => {
    fc.assert(
      fc.property(wrapped, ({ command, name, wrappers, before }) => {
        const line = before + wrappers.reduce((text, wrap) => wrap(text), name(command));
        const level = levelOf(line);
        expect(RANK[level], line).toBeGreaterThanOrEqual(RANK[patternLevel(line)]);
        expect(RANK[level], line).toBeGreaterThanOrEqual(RANK[levelOf(command)]);
      }),
      { numRuns: RUNS },
    );
  });
});
