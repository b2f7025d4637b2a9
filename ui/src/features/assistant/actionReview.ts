// What happens to a proposed action before it reaches a terminal: its risk, whether the user must
// approve it, the exact text written into the tab, and, for agent steps, the output it caused.
import { cleanTerminalText } from "../../lib/cleanTerminalText";
import type { AssistantAction } from "./assistantReply";
import { controlKeyLabel, controlKeyText } from "./controlKeys";

export type RiskLevel = "safe" | "caution" | "danger";
export type RiskReview = { level: RiskLevel; summary: string; requiresApproval: boolean };

const FORCED_DELETE = "This command can recursively and forcefully delete files.";
const RECURSIVE_DELETE = "This command can recursively delete files.";

type DeleteKind = "forced" | "recursive" | null;

// One command of a line: the text up to the next separator.
const SEGMENT_END = /[;&|\n]/;

function argumentsAfter(command: string, program: RegExp): string[][] {
  const found: string[][] = [];
  for (const match of command.matchAll(program)) {
    const rest = command.slice((match.index ?? 0) + match[0].length);
    const end = rest.search(SEGMENT_END);
    found.push((end < 0 ? rest : rest.slice(0, end)).split(/\s+/).filter(Boolean));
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
    argumentsAfter(command, /(?:^|[\s;&|(`/])rm(?=\s)/gi).map((args) => {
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

// cmd's rd, rmdir and del: /s recurses; /q (and /f for del) removes without asking.
function cmdDelete(command: string): DeleteKind {
  return worstDelete(
    argumentsAfter(command, /(?:^|[\s;&|(])(rd|rmdir|del|erase)(?=\s)/gi).map((args) => {
      const switches = args.map((arg) => arg.toLowerCase());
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
  { matches: (command) => deleteKind(command) === "forced", summary: FORCED_DELETE },
  pattern(/\b(?:mkfs|format|diskpart|shutdown|reboot|poweroff)\b/i, "This command can disrupt or destroy system state."),
];

const CAUTION_RULES: Rule[] = [
  { matches: (command) => deleteKind(command) === "recursive", summary: RECURSIVE_DELETE },
  pattern(/\bsudo\b|\bdoas\b/i, "This command requests elevated privileges."),
  pattern(/\bgit\s+(?:reset|clean|checkout\s+--|restore\s+--)\b/i, "This command can discard or rewrite working tree changes."),
  pattern(/\bdocker\s+(?:rm|rmi|stop|kill|compose\s+down|system\s+prune)\b/i, "This command can stop or remove containers, images, or other Docker state."),
  pattern(/\b(?:apt|apt-get|yum|dnf|pacman|winget|brew|choco)\s+(?:install|remove|upgrade|uninstall)\b/i, "This command changes installed software on the system."),
  pattern(/\b(?:npm|pnpm|yarn|bun)\s+(?:install|add|remove|update|upgrade)\b/i, "This command changes project dependencies or lockfiles."),
  pattern(/\b(?:mv|move-item|copy-item|cp|set-content|add-content|out-file|tee)\b/i, "This command can create, overwrite, or move files."),
  pattern(/\b(?:chmod|chown|icacls|takeown|taskkill|kill|reg|sc|netsh|kubectl\s+(?:apply|delete))\b/i, "This command can alter system, process, or infrastructure state."),
  pattern(/[>|]{1,2}\s*\S/, "This command writes or appends output to a file or stream."),
];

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
  if (!action.sendEnter) {
    return { level: "safe", summary: "This only types the command into the terminal. It does not execute it yet.", requiresApproval: false };
  }
  const danger = DANGER_RULES.find((rule) => rule.matches(action.command));
  if (danger) return { level: "danger", summary: danger.summary, requiresApproval: true };
  const caution = CAUTION_RULES.find((rule) => rule.matches(action.command));
  if (caution) return { level: "caution", summary: caution.summary, requiresApproval: true };
  return { level: "safe", summary: "This will run a single shell command in the active terminal.", requiresApproval: true };
}

export function actionNeedsApproval(action: AssistantAction, fullPermissions: boolean): boolean {
  return fullPermissions ? false : reviewAction(action).requiresApproval;
}

export function actionPreview(action: AssistantAction): string {
  return action.kind === "control" ? controlKeyLabel(action.control) : action.command;
}

/** The text written into the tab; null when there is nothing to write. */
export function actionWriteText(action: AssistantAction): string | null {
  if (action.kind === "control") return controlKeyText(action.control);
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
