// Turns a model's reply text into an answer and the actions it proposes. Models wrap JSON in
// fences, answer with bare JSON, use older markers or put commands in inline code, so the reader
// tries each form in turn and never fails: a reply that fits none is all answer.
import { isControlKey, type ControlKey } from "./controlKeys";

export type CommandAction = {
  label: string;
  kind: "command";
  command: string;
  description?: string;
  sendEnter: boolean;
};
export type ControlAction = { label: string; kind: "control"; control: ControlKey; description?: string };
export type AssistantAction = CommandAction | ControlAction;

/** `recovered`: the actions were picked out of the reply's code, not named by the model. */
export type ParsedReply = { answer: string; commands: AssistantAction[]; recovered: boolean };

export const LEGACY_ANSWER_MARKER = "<<ANSWER>>";
export const LEGACY_COMMANDS_MARKER = "<<COMMANDS>>";
// Recovery guesses commands from prose, so it offers only a couple and only short ones.
export const MAX_RECOVERED_COMMANDS = 2;
export const MAX_RECOVERED_COMMAND_LENGTH = 220;
export const RECOVERED_DESCRIPTION = "Recovered from the assistant reply text.";

// A string that holds JSON is read again; a couple of rounds cover every real double encoding.
const MAX_JSON_STRING_ROUNDS = 4;

const SHELL_LANGUAGES = "bash|sh|zsh|shell|powershell|pwsh|cmd";
const SHELL_LANGUAGE = new RegExp(`^(?:${SHELL_LANGUAGES})$`, "i");
const LEADING_FENCE = new RegExp(`^\`\`\`(?:(?:${SHELL_LANGUAGES})(?=\\s|$))?`, "i");
const TRAILING_FENCE = /```$/;
const LIST_MARKER = /^(?:[-*]|\d+[.)])\s+/;
// "PS" is PowerShell's own prompt only as written, followed by a location ("PS C:\x>",
// "PS /home/x>", "PS ~>", "PS HKLM:\>") or nothing; "ps aux > out" is a command.
const POWERSHELL_PROMPT = /^PS(?: (?:[A-Za-z][\w.]*:|[~/\\])[^>\n]*)?>/;
// "$ ls" is a prompt; "$env:PATH" is PowerShell.
const DOLLAR_PROMPT = /^\$(?=\s|$)/;
const PROMPT_CHARACTER = /^[#>]/;

// The raw controls that JSON text may not hold; tab and line breaks are left to the parser.
const RAW_JSON_CONTROL = /[\u0000-\u0008\u000b\u000c\u000e-\u001f\u007f]/;
/** Any C0 control (tab and line breaks included), DEL or C1 control: none may be typed as part of a command. */
export const COMMAND_CONTROL_CHARACTER = /[\u0000-\u001f\u007f-\u009f]/;
// A fence around a command, with the line break that belongs to it.
const FENCE_OPENING_LINE = new RegExp(`^\`\`\`(?:(?:${SHELL_LANGUAGES})(?=\\s|$))?[^\\S\\r\\n]*(?:\\r?\\n|\\r)?`, "i");
const FENCE_CLOSING_LINE = /(?:\r?\n|\r)?[^\S\r\n]*```$/;

type Sections = { answer: string; commandsText: string };

function elementContent(text: string, name: string): string | null {
  const open = new RegExp(`<${name}\\s*>`, "i").exec(text);
  if (!open) return null;
  const rest = text.slice(open.index + open[0].length);
  const close = new RegExp(`</${name}\\s*>`, "i").exec(rest);
  return close ? rest.slice(0, close.index) : null;
}

/** The `answer` and `commands` elements, or the older markers; null when the reply has neither. */
export function splitReplySections(reply: string): Sections | null {
  const text = reply.trim();
  const answer = elementContent(text, "answer");
  const commands = elementContent(text, "commands");
  if (answer !== null || commands !== null) {
    return { answer: (answer ?? "").trim(), commandsText: (commands ?? "").trim() };
  }
  const answerAt = text.indexOf(LEGACY_ANSWER_MARKER);
  const commandsAt = text.indexOf(LEGACY_COMMANDS_MARKER);
  if (answerAt < 0 && commandsAt < 0) return null;
  if (answerAt >= 0) {
    const rest = text.slice(answerAt + LEGACY_ANSWER_MARKER.length).trimStart();
    const split = rest.indexOf(LEGACY_COMMANDS_MARKER);
    if (split < 0) return { answer: rest.trim(), commandsText: "" };
    return { answer: rest.slice(0, split).trim(), commandsText: rest.slice(split + LEGACY_COMMANDS_MARKER.length).trim() };
  }
  return { answer: text.slice(0, commandsAt).trim(), commandsText: text.slice(commandsAt + LEGACY_COMMANDS_MARKER.length).trim() };
}

/** The JSON text inside a reply: the whole text, a fenced block, or the widest bracketed span. */
export function extractJsonText(input: string): string {
  const text = input.trim();
  if (text.startsWith("{") || text.startsWith("[")) return text;
  const fenced = /```(?:json)?([\s\S]*?)```/i.exec(text);
  if (fenced) return fenced[1];
  const lastBrace = text.lastIndexOf("}");
  const lastBracket = text.lastIndexOf("]");
  for (let i = 0; i < text.length; i++) {
    const c = text[i];
    if (c === "{" && lastBrace > i) return text.slice(i, lastBrace + 1);
    if (c === "[" && lastBracket > i) return text.slice(i, lastBracket + 1);
  }
  return text;
}

type Json = null | boolean | number | string | Json[] | { [key: string]: Json };
type JsonObject = { [key: string]: Json };

function isObject(value: unknown): value is JsonObject {
  return value !== null && typeof value === "object" && !Array.isArray(value);
}

// JSON allows no raw control character. Between values one is dropped; inside a string it becomes
// its escape, so a command that carried one still carries it (and is refused) rather than turning
// silently into a different text.
function escapeRawControls(text: string): string {
  let out = "";
  let inString = false;
  let escaped = false;
  for (const c of text) {
    if (RAW_JSON_CONTROL.test(c)) {
      if (inString) {
        out += `${escaped ? "" : "\\"}u${c.charCodeAt(0).toString(16).padStart(4, "0")}`;
        escaped = false;
      }
      continue;
    }
    out += c;
    if (!inString) inString = c === '"';
    else if (escaped) escaped = false;
    else if (c === "\\") escaped = true;
    else if (c === '"') inString = false;
  }
  return out;
}

/** Object or list read from text that may carry a byte-order mark, stray controls or a JSON string. */
export function readJsonLeniently(input: string): JsonObject | Json[] | null {
  let text = input;
  for (let round = 0; round < MAX_JSON_STRING_ROUNDS; round++) {
    const clean = escapeRawControls(text.replace(/^\uFEFF/, "")).trim();
    let value: Json;
    try {
      value = JSON.parse(clean) as Json;
    } catch {
      return null;
    }
    if (typeof value === "string") {
      text = value;
      continue;
    }
    return value !== null && typeof value === "object" ? value : null;
  }
  return null;
}

function stripLinePrompt(line: string): string {
  let rest = line.trimStart().replace(LIST_MARKER, "");
  rest = rest.replace(POWERSHELL_PROMPT, "");
  rest = rest.replace(DOLLAR_PROMPT, "").replace(PROMPT_CHARACTER, "");
  return rest.trim();
}

/** One runnable line: fences, list markers and prompts removed, lines joined with spaces. */
export function normalizeCommand(command: string): string {
  const unfenced = command.trim().replace(LEADING_FENCE, "").replace(TRAILING_FENCE, "");
  return unfenced
    .split(/\r?\n|\r/)
    .map(stripLinePrompt)
    .filter((line) => line !== "")
    .join(" ")
    .replace(/\s+/g, " ")
    .trim();
}

/**
 * A command named by the model, normalised. One that holds a control character is kept as it came
 * (less its fence and surrounding spaces) so it can be refused: joining its lines or dropping the
 * character would offer a different command from the one the model wrote.
 */
function commandText(raw: string): string {
  if (raw.trim() === "") return "";
  const unfenced = raw
    .replace(/^ +| +$/g, "")
    .replace(FENCE_OPENING_LINE, "")
    .replace(FENCE_CLOSING_LINE, "");
  return COMMAND_CONTROL_CHARACTER.test(unfenced) ? unfenced.replace(/^ +| +$/g, "") : normalizeCommand(raw);
}

function trimmedText(value: Json | undefined): string | undefined {
  if (typeof value !== "string") return undefined;
  const text = value.trim();
  return text === "" ? undefined : text;
}

function actionFrom(candidate: Json): AssistantAction | null {
  if (!isObject(candidate)) return null;
  const label = trimmedText(candidate.label);
  if (!label) return null;
  const description = trimmedText(candidate.description) ?? trimmedText(candidate.reason);
  const kind = trimmedText(candidate.kind)?.toLowerCase() ?? "command";
  const extra = description === undefined ? {} : { description };
  if (kind === "control") {
    const control = trimmedText(candidate.control)?.toLowerCase();
    if (!control || !isControlKey(control)) return null;
    return { label, kind: "control", control, ...extra };
  }
  const command = typeof candidate.command === "string" ? commandText(candidate.command) : "";
  if (!command) return null;
  // Only a plain yes executes: "false", "no" or 1 leave the command typed for the user.
  const sendEnter = candidate.sendEnter === true || (typeof candidate.sendEnter === "string" && candidate.sendEnter.trim().toLowerCase() === "true");
  return { label, kind: "command", command, ...extra, sendEnter };
}

function candidatesOf(value: JsonObject | Json[] | null): Json[] {
  if (value === null) return [];
  if (Array.isArray(value)) return value;
  const { commands, action } = value;
  if (Array.isArray(commands)) return commands;
  if (isObject(commands)) return [commands];
  if (isObject(action)) return [action];
  if (typeof value.command === "string" || typeof value.control === "string") return [value];
  return [];
}

/** The valid actions named in a JSON text; invalid entries are dropped one by one. */
export function parseActions(text: string): AssistantAction[] {
  return actionsOf(readJsonLeniently(extractJsonText(text)));
}

function actionsOf(value: JsonObject | Json[] | null): AssistantAction[] {
  return candidatesOf(value)
    .map(actionFrom)
    .filter((action): action is AssistantAction => action !== null);
}

const STOP_WORDS = new Set([
  "a",
  "an",
  "and",
  "as",
  "credentials",
  "credential",
  "for",
  "helper",
  "if",
  "it",
  "password",
  "remembering",
  "the",
  "then",
  "this",
  "token",
  "username",
  "when",
  "your",
]);
const SHELL_OPERATOR = /[|&;<>(){}[\]=]/;
const SINGLE_WORD_COMMAND = /^[A-Za-z0-9][A-Za-z0-9._-]*$/;
const PROGRAM_NAME = /^[A-Za-z0-9._-]+(?::[A-Za-z0-9._-]+)?$/;
const ABSOLUTE_PATH = /^(?:~[/\\]|[/\\]|[A-Za-z]:[\\/])/;
const RELATIVE_START = /^\.\.?[/\\]/;

function looksLikeCommand(candidate: string): boolean {
  if (ABSOLUTE_PATH.test(candidate)) return false;
  const oneWord = !/\s/.test(candidate) && !SHELL_OPERATOR.test(candidate);
  if (oneWord && /[/\\]/.test(candidate) && !/^\.\.?\//.test(candidate)) return false;
  const firstWord = candidate.split(/\s/, 1)[0];
  if (STOP_WORDS.has(firstWord.toLowerCase())) return false;
  if (oneWord && (!SINGLE_WORD_COMMAND.test(candidate) || /^[A-Z]/.test(candidate))) return false;
  return RELATIVE_START.test(candidate) || PROGRAM_NAME.test(firstWord);
}

function codeCandidates(text: string): string[] {
  const found: string[] = [];
  const withoutFences = text.replace(/```([^\n`]*)\n?([\s\S]*?)```/g, (_block, language: string, body: string) => {
    const lang = language.trim();
    if (lang === "" || SHELL_LANGUAGE.test(lang)) {
      found.push(...body.trim().split(/\n[^\S\n]*\n/));
    }
    return "\n";
  });
  for (const span of withoutFences.matchAll(/`([^`\n]+)`/g)) found.push(span[1]);
  return found;
}

/** Up to two commands picked from the reply's fenced blocks and inline code, when it named none. */
export function recoverCommands(answer: string, commandsText: string): CommandAction[] {
  const seen = new Set<string>();
  const actions: CommandAction[] = [];
  for (const raw of codeCandidates(`${commandsText}\n\n${answer}`)) {
    const piece = raw.trim();
    if (/[\r\n]/.test(piece)) continue;
    // Kept as written when it holds a control character, so that it is refused, not retold.
    const command = COMMAND_CONTROL_CHARACTER.test(piece) ? piece : normalizeCommand(piece);
    if (!command || command.length > MAX_RECOVERED_COMMAND_LENGTH || /^[{[]/.test(command)) continue;
    if (seen.has(command) || !looksLikeCommand(command)) continue;
    seen.add(command);
    const label = actions.length === 0 ? `Run ${command.split(" ", 1)[0]}` : `Suggested command ${actions.length + 1}`;
    actions.push({ label, kind: "command", command, description: RECOVERED_DESCRIPTION, sendEnter: false });
    if (actions.length === MAX_RECOVERED_COMMANDS) break;
  }
  return actions;
}

const QUOTED_ANSWER = /"answer"\s*:\s*"([\s\S]*?)"\s*(?:,\s*"commands"|\})/i;

function quotedAnswer(text: string): string | null {
  const match = QUOTED_ANSWER.exec(text);
  const answer = match?.[1].trim();
  return answer ? answer : null;
}

function fromJson(value: JsonObject | Json[], fallbackAnswer: string): ParsedReply {
  const answer = (!Array.isArray(value) && trimmedText(value.answer)) || fallbackAnswer;
  const named = actionsOf(value);
  if (named.length > 0) return { answer, commands: named, recovered: false };
  return withRecovery(answer, "");
}

function withRecovery(answer: string, commandsText: string): ParsedReply {
  const commands = recoverCommands(answer, commandsText);
  return { answer, commands, recovered: commands.length > 0 };
}

/** The answer and the proposed actions of a whole reply. */
export function parseAssistantReply({ content }: { content: string; model?: string | null }): ParsedReply {
  const whole = content.trim();
  const sections = splitReplySections(content);
  if (sections) {
    const answer = sections.answer || whole;
    const named = parseActions(sections.commandsText);
    if (named.length > 0) return { answer, commands: named, recovered: false };
    // An explicit empty list means "no action": nothing is guessed from the answer then.
    if (["", "[]", "null"].includes(sections.commandsText.trim())) return { answer, commands: [], recovered: false };
    return withRecovery(answer, sections.commandsText);
  }
  const json = readJsonLeniently(content);
  if (json) return fromJson(json, whole);
  const extracted = extractJsonText(content);
  const extractedJson = readJsonLeniently(extracted);
  if (extractedJson) return fromJson(extractedJson, whole);
  const quoted = quotedAnswer(extracted);
  return withRecovery(quoted ?? whole, "");
}

/** The answer part of a reply that may still be arriving, for display while it streams. */
export function assistantAnswerText(reply: string): string {
  const sections = splitReplySections(reply);
  if (sections) return sections.answer;
  const open = /<answer\s*>/i.exec(reply);
  if (open) {
    const rest = reply.slice(open.index + open[0].length);
    const end = /<\/answer\s*>|<commands\s*>/i.exec(rest);
    return (end ? rest.slice(0, end.index) : rest).trim();
  }
  const quoted = quotedAnswer(reply);
  if (quoted !== null) return quoted;
  const cut = reply.split(LEGACY_ANSWER_MARKER).join("");
  const commandsAt = cut.indexOf(LEGACY_COMMANDS_MARKER);
  return (commandsAt < 0 ? cut : cut.slice(0, commandsAt)).trim();
}
