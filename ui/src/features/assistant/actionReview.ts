// What happens to a proposed action before it reaches a terminal: its risk, whether the user must
// approve it, the exact text written into the tab, and, for agent steps, the output it caused.
import { cleanTerminalText } from "../../lib/cleanTerminalText";
import { COMMAND_CONTROL_CHARACTER, type AssistantAction } from "./assistantReply";
import { controlKeyLabel, controlKeyText } from "./controlKeys";

export type RiskLevel = "safe" | "caution" | "danger";
export type RiskReview = { level: RiskLevel; summary: string; requiresApproval: boolean };

const FORCED_DELETE = "This command can recursively and forcefully delete files.";
const RECURSIVE_DELETE = "This command can recursively delete files.";
export const CONTROL_CHARACTERS_REFUSED = "The proposed command contains control characters and was not typed.";

type DeleteKind = "forced" | "recursive" | null;

// --- How a shell reads the words of a line --------------------------------------------------------
// Quotes, escapes and wrappers (sh -c '…', eval "…", \rm, "rm", x=$(…), sudo, env, xargs…) put a
// program's name somewhere other than after a blank. Every rule is tried on the text as written and
// on the text as sh and PowerShell would join its words, and the worst finding counts.

const ANSI_C_ESCAPES: Record<string, string> = { a: "\x07", b: "\b", e: "\x1b", E: "\x1b", f: "\f", n: "\n", r: "\r", t: "\t", v: "\v" };

/** The content of a $'…' string from just after its opening quote; `end` is the index after it. */
function ansiCString(text: string, start: number): { value: string; end: number } {
  let value = "";
  let i = start;
  while (i < text.length && text[i] !== "'") {
    if (text[i] !== "\\" || i + 1 >= text.length) {
      value += text[i++];
      continue;
    }
    const next = text[i + 1];
    const hex = /^(x[0-9a-fA-F]{1,2}|u[0-9a-fA-F]{1,4}|U[0-9a-fA-F]{1,8})/.exec(text.slice(i + 1));
    const octal = /^[0-7]{1,3}/.exec(text.slice(i + 1));
    if (hex) {
      const code = Number.parseInt(hex[0].slice(1), 16);
      value += code <= 0x10ffff ? String.fromCodePoint(code) : "";
      i += 1 + hex[0].length;
    } else if (octal) {
      value += String.fromCharCode(Number.parseInt(octal[0], 8));
      i += 1 + octal[0].length;
    } else {
      value += ANSI_C_ESCAPES[next] ?? next;
      i += 2;
    }
  }
  return { value, end: i + 1 };
}

/** The line with quotes gone, backslash escapes resolved and $'…' decoded, as sh joins words. */
function shReading(command: string): string {
  let out = "";
  for (let i = 0; i < command.length;) {
    const c = command[i];
    if (c === "$" && command[i + 1] === "'") {
      const { value, end } = ansiCString(command, i + 2);
      out += value;
      i = end;
    } else if (c === "\\") {
      out += command[i + 1] ?? "";
      i += 2;
    } else {
      if (c !== "'" && c !== '"') out += c;
      i += 1;
    }
  }
  return out;
}

/** The line with quotes gone and backtick escapes resolved, as PowerShell joins words. */
function powershellReading(command: string): string {
  return command.replace(/`(.)/gs, "$1").replace(/['"]/g, "");
}

function readings(command: string): string[] {
  return [command, shReading(command), powershellReading(command)];
}

// One command of a line: the text up to the next separator.
const SEGMENT_END = /[;&|\n]/;
// What may stand right before a program's name: a blank, a separator, a quote, an escape, `$(`,
// a backquote, `{`, an assignment's `=`, or the `/` of a path.
const WORD_START = "(?:^|[\\s;&|(`/{='\"\\\\])";

function argumentsAfter(command: string, program: RegExp): string[][] {
  const found: string[][] = [];
  for (const match of command.matchAll(program)) {
    const rest = command.slice((match.index ?? 0) + match[0].length);
    const end = rest.search(SEGMENT_END);
    // An argument may end where its $( … ), { … }, backquote or quote does.
    const words = (end < 0 ? rest : rest.slice(0, end)).split(/\s+/).map((word) => word.replace(/^[({`'"]+|[)}`'"]+$/g, ""));
    found.push(words.filter(Boolean));
  }
  return found;
}

function worstDelete(kinds: DeleteKind[]): DeleteKind {
  if (kinds.includes("forced")) return "forced";
  return kinds.includes("recursive") ? "recursive" : null;
}

// rm's options may be clustered (-rf, -fr, -Rfv) or apart (-r -f, --recursive --force).
function rmDelete(command: string): DeleteKind {
  return worstDelete(
    argumentsAfter(command, new RegExp(`${WORD_START}rm(?=\\s)`, "gi")).map((args) => {
      let recursive = false;
      let force = false;
      for (const arg of args) {
        if (/^--recursive$/i.test(arg)) recursive = true;
        else if (/^--force$/i.test(arg)) force = true;
        else if (/^-[a-z]+$/i.test(arg)) {
          if (/r/i.test(arg)) recursive = true;
          if (arg.includes("f")) force = true;
        }
      }
      return recursive ? (force ? "forced" : "recursive") : null;
    }),
  );
}

function removeItemDelete(command: string): DeleteKind {
  return worstDelete(
    argumentsAfter(command, /\bremove-item\b/gi).map((args) => {
      const recursive = args.some((arg) => /^-recurse(?::\$true)?$/i.test(arg));
      const force = args.some((arg) => /^-force(?::\$true)?$/i.test(arg));
      return recursive ? (force ? "forced" : "recursive") : null;
    }),
  );
}

// cmd's rd, rmdir and del: /s recurses; /q (and /f for del) removes without asking. cmd also
// reads switches written straight after the name or each other (rd/s/q).
function cmdDelete(command: string): DeleteKind {
  return worstDelete(
    argumentsAfter(command, new RegExp(`${WORD_START}(rd|rmdir|del|erase)(?=[\\s/])`, "gi")).map((args) => {
      const switches = args.flatMap((arg) => arg.toLowerCase().split(/(?=\/)/));
      if (!switches.includes("/s")) return null;
      return switches.includes("/q") || switches.includes("/f") ? "forced" : "recursive";
    }),
  );
}

function deleteKind(command: string): DeleteKind {
  return worstDelete([rmDelete(command), removeItemDelete(command), cmdDelete(command)]);
}

type Rule = { matches(command: string): boolean; summary: string };
const pattern = (regex: RegExp, summary: string): Rule => ({ matches: (command) => regex.test(command), summary });

const DANGER_RULES: Rule[] = [
  // The plain patterns stay beside the option-aware reading, so nothing they catch is rated lower.
  pattern(/\brm\s+-rf\b/i, FORCED_DELETE),
  pattern(/\bremove-item\b[\s\S]*\b-recurse\b[\s\S]*\b-force\b/i, FORCED_DELETE),
  { matches: (command) => deleteKind(command) === "forced", summary: FORCED_DELETE },
  pattern(/\b(?:mkfs|format|diskpart|shutdown|reboot|poweroff)\b/i, "This command can disrupt or destroy system state."),
];

const CAUTION_RULES: Rule[] = [
  { matches: (command) => deleteKind(command) === "recursive", summary: RECURSIVE_DELETE },
  pattern(/\bsudo\b|\bdoas\b/i, "This command requests elevated privileges."),
  pattern(/\bgit\s+(?:reset|clean|checkout\s+--|restore\s+--)\b/i, "This command can discard or rewrite working tree changes."),
  pattern(/\bdocker\s+(?:rm|rmi|stop|kill|compose\s+down|system\s+prune)\b/i, "This command can stop or remove containers, images, or other Docker state."),
  pattern(
    /\b(?:apt|apt-get|yum|dnf|pacman|winget|brew|choco)\s+(?:install|remove|upgrade|uninstall)\b/i,
    "This command changes installed software on the system.",
  ),
  pattern(/\b(?:npm|pnpm|yarn|bun)\s+(?:install|add|remove|update|upgrade)\b/i, "This command changes project dependencies or lockfiles."),
  pattern(/\b(?:mv|move-item|copy-item|cp|set-content|add-content|out-file|tee)\b/i, "This command can create, overwrite, or move files."),
  pattern(
    /\b(?:chmod|chown|icacls|takeown|taskkill|kill|reg|sc|netsh|kubectl\s+(?:apply|delete))\b/i,
    "This command can alter system, process, or infrastructure state.",
  ),
  pattern(/[>|]{1,2}\s*\S/, "This command writes or appends output to a file or stream."),
];

function firstMatch(rules: Rule[], command: string): Rule | undefined {
  const texts = readings(command);
  return rules.find((rule) => texts.some((text) => rule.matches(text)));
}

/** The reason a command action may not be typed at all, or null. */
export function commandRefusal(action: AssistantAction): string | null {
  return action.kind === "command" && COMMAND_CONTROL_CHARACTER.test(action.command) ? CONTROL_CHARACTERS_REFUSED : null;
}

/** Whether writing the action submits the shell's line. */
export function submitsLine(action: AssistantAction): boolean {
  return action.kind === "control" ? action.control === "enter" : action.sendEnter;
}

export function reviewAction(action: AssistantAction): RiskReview {
  if (action.kind === "control") {
    if (action.control === "enter") {
      return { level: "caution", summary: "Pressing Enter can execute text that is already sitting in the terminal.", requiresApproval: true };
    }
    if (action.control === "ctrl+d" || action.control === "ctrl+z") {
      return { level: "caution", summary: "This control action can change the state of the current process or shell session.", requiresApproval: true };
    }
    return { level: "safe", summary: "This control action does not directly run a shell command.", requiresApproval: false };
  }
  const refusal = commandRefusal(action);
  if (refusal) return { level: "danger", summary: refusal, requiresApproval: true };
  if (!action.sendEnter) {
    return { level: "safe", summary: "This only types the command into the terminal. It does not execute it yet.", requiresApproval: false };
  }
  const danger = firstMatch(DANGER_RULES, action.command);
  if (danger) return { level: "danger", summary: danger.summary, requiresApproval: true };
  const caution = firstMatch(CAUTION_RULES, action.command);
  if (caution) return { level: "caution", summary: caution.summary, requiresApproval: true };
  return { level: "safe", summary: "This will run a single shell command in the active terminal.", requiresApproval: true };
}

const LEVEL_RANK: Record<RiskLevel, number> = { safe: 0, caution: 1, danger: 2 };

/**
 * The review of an action that submits the line while `pending`, text typed earlier without Enter,
 * still sits on it: the whole line is rated, and the worse of the two reviews counts.
 */
export function reviewWithPendingLine(action: AssistantAction, pending: string | null): RiskReview {
  const own = reviewAction(action);
  if (!pending || !submitsLine(action)) return own;
  const line = reviewAction({ label: "", kind: "command", command: pendingLine(action, pending), sendEnter: true });
  return LEVEL_RANK[line.level] > LEVEL_RANK[own.level] ? line : own;
}

/** The line the shell receives when the action is written after `pending`. */
export function pendingLine(action: AssistantAction, pending: string): string {
  return action.kind === "command" ? `${pending}${action.command.trim()}` : pending;
}

export function actionNeedsApproval(action: AssistantAction, fullPermissions: boolean): boolean {
  return fullPermissions ? false : reviewAction(action).requiresApproval;
}

/** Control characters written as escapes, so that a refused command shows what it held. */
function visibleControls(text: string): string {
  return text.replace(new RegExp(COMMAND_CONTROL_CHARACTER.source, "g"), (c) => `\\u${c.charCodeAt(0).toString(16).padStart(4, "0")}`);
}

export function actionPreview(action: AssistantAction): string {
  return action.kind === "control" ? controlKeyLabel(action.control) : visibleControls(action.command);
}

/** The text written into the tab; null when there is nothing to write or the command is refused. */
export function actionWriteText(action: AssistantAction): string | null {
  if (action.kind === "control") return controlKeyText(action.control);
  if (commandRefusal(action)) return null;
  const command = action.command.trim();
  if (command === "") return null;
  return action.sendEnter ? `${command}\r` : command;
}

// --- Output of a tab after an action --------------------------------------------------------------

/** The tab's text as this window knows it; null without a tab. */
export type TabText = { plainTextTail: string; lastOutputAt: number };
export type TabTextReader = () => TabText | null;

/** `plainText` is kept so the new output can be found even after the tail slid on. */
export type OutputSnapshot = { lastOutputAt: number; plainTextLength: number; plainText: string };

export const SETTLE_POLL_MS = 120;
/** This long without output counts as quiet. */
export const SETTLE_QUIET_MS = 2_200;
/** A command still printing after this long is left to the user. */
export const SETTLE_TIMEOUT_MS = 25_000;
export const DEFAULT_DELTA_LINES = 120;

export function outputSnapshot(read: TabTextReader): OutputSnapshot {
  const tab = read();
  const plainText = tab?.plainTextTail ?? "";
  return { lastOutputAt: tab?.lastOutputAt ?? 0, plainTextLength: plainText.length, plainText };
}

/** Length of the longest end of `before` that `after` starts with (prefix function, linear). */
function overlapLength(before: string, after: string): number {
  if (before === "" || after === "") return 0;
  const tail = before.length > after.length ? before.slice(before.length - after.length) : before;
  const text = `${after}\u0000${tail}`;
  const prefix = new Int32Array(text.length);
  for (let i = 1; i < text.length; i++) {
    let k = prefix[i - 1];
    while (k > 0 && text[i] !== text[k]) k = prefix[k - 1];
    if (text[i] === text[k]) k++;
    prefix[i] = k;
  }
  return prefix[text.length - 1];
}

/** The output that arrived after the snapshot, found by where the old text ends in the new. */
export function outputSinceSnapshot(read: TabTextReader, snapshot: OutputSnapshot = outputSnapshot(read), lineLimit = DEFAULT_DELTA_LINES): string {
  const tail = read()?.plainTextTail ?? "";
  const fresh = tail.startsWith(snapshot.plainText) ? tail.slice(snapshot.plainText.length) : tail.slice(overlapLength(snapshot.plainText, tail));
  const clean = cleanTerminalText(fresh);
  if (clean === "") return "";
  const endsWithNewline = clean.endsWith("\n");
  const lines = (endsWithNewline ? clean.slice(0, -1) : clean).split("\n");
  const kept = lines.length > lineLimit ? lines.slice(lines.length - lineLimit) : lines;
  return kept.join("\n") + (endsWithNewline ? "\n" : "");
}

export type SettleClock = { now(): number; sleep(ms: number): Promise<void> };
const realClock: SettleClock = { now: () => Date.now(), sleep: (ms) => new Promise((resolve) => setTimeout(resolve, ms)) };

/** "settled" once the tab printed something and then stayed quiet; "timeout" after 25 s. */
export async function waitForOutputToSettle(
  read: TabTextReader,
  snapshot: OutputSnapshot = outputSnapshot(read),
  clock: SettleClock = realClock,
): Promise<"settled" | "timeout"> {
  const deadline = clock.now() + SETTLE_TIMEOUT_MS;
  let lastText = snapshot.plainText;
  // The window sees the tab through a mirror, so a change is also timed by when it was seen here.
  let changedSeenAt = 0;
  while (clock.now() < deadline) {
    await clock.sleep(SETTLE_POLL_MS);
    const now = clock.now();
    const current = outputSnapshot(read);
    if (current.plainText !== lastText) {
      lastText = current.plainText;
      changedSeenAt = now;
    }
    const produced = current.lastOutputAt > snapshot.lastOutputAt || changedSeenAt > 0;
    const lastOutput = Math.max(current.lastOutputAt, changedSeenAt);
    if (produced && now - lastOutput >= SETTLE_QUIET_MS) return "settled";
  }
  return "timeout";
}
