// The custom app shortcuts: the action list, chord text and its normalisation, the chord of a key
// event, matching, and the one-chord-per-action rule when a chord is stored.
import { SHORTCUT_ACTIONS, type KeyboardConfig, type ShortcutAction } from "../../config/schema";

export { SHORTCUT_ACTIONS, type ShortcutAction };

/** Each action's label in the Shortcuts tab, by its translation key. */
export const SHORTCUT_ACTION_LABEL_KEYS: Record<ShortcutAction, string> = {
  "new-tab": "settings.shortcuts.actions.newTab",
  "close-tab": "settings.shortcuts.actions.closeTab",
  "next-tab": "settings.shortcuts.actions.nextTab",
  "previous-tab": "settings.shortcuts.actions.previousTab",
  "split-horizontal": "settings.shortcuts.actions.splitHorizontal",
  "split-vertical": "settings.shortcuts.actions.splitVertical",
  "toggle-split": "settings.shortcuts.actions.toggleSplit",
  "open-settings": "settings.shortcuts.actions.openSettings",
  "zoom-in": "settings.shortcuts.actions.zoomIn",
  "zoom-out": "settings.shortcuts.actions.zoomOut",
  "zoom-reset": "settings.shortcuts.actions.zoomReset",
};

const MODIFIERS = ["Ctrl", "Alt", "Shift", "Meta"] as const;
type Modifier = (typeof MODIFIERS)[number];

const NAMED_KEYS: Record<string, string> = {
  control: "Ctrl",
  ctrl: "Ctrl",
  alt: "Alt",
  option: "Alt",
  shift: "Shift",
  meta: "Meta",
  command: "Meta",
  cmd: "Meta",
  escape: "Escape",
  esc: "Escape",
  ",": "Comma",
  "+": "Plus",
  "-": "Minus",
  // The names themselves, as stored chords spell them ("Ctrl+Alt+Comma").
  comma: "Comma",
  plus: "Plus",
  minus: "Minus",
  pagedown: "PageDown",
  pageup: "PageUp",
  home: "Home",
  end: "End",
  insert: "Insert",
  delete: "Delete",
  tab: "Tab",
  space: "Space",
  enter: "Enter",
  "0": "0",
};
const LETTER = /^[a-z]$/;
const FUNCTION_KEY = /^f\d{1,2}$/;
/** The key value of the space bar, which trimming would turn into nothing. */
const SPACE_KEY_VALUE = " ";

/** The name of one key (a chord part or a key event's key value), or null when it has none. */
export function keyName(raw: string): string | null {
  if (raw === SPACE_KEY_VALUE) return "Space";
  const text = raw.trim().toLowerCase();
  if (LETTER.test(text) || FUNCTION_KEY.test(text)) return text.toUpperCase();
  return Object.hasOwn(NAMED_KEYS, text) ? NAMED_KEYS[text] : null;
}

const isModifier = (name: string): name is Modifier => (MODIFIERS as readonly string[]).includes(name);

function chordOf(modifiers: ReadonlySet<string>, key: string | undefined): string {
  const held = MODIFIERS.filter((modifier) => modifiers.has(modifier));
  return key && held.length > 0 ? [...held, key].join("+") : "";
}

/** The canonical form of a stored chord: its modifiers in order, then its first other key; empty when either is missing. */
export function normalizeChord(text: string): string {
  const names = text
    .split("+")
    .map(keyName)
    .filter((name): name is string => name !== null);
  return chordOf(
    new Set(names.filter(isModifier)),
    names.find((name) => !isModifier(name)),
  );
}

export interface ShortcutKeyEvent {
  key: string;
  ctrlKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
  metaKey: boolean;
  repeat?: boolean;
  isComposing?: boolean;
  keyCode?: number;
}

/**
 * The name of the event's key. Where "+" shares a key with "=" (US and many other layouts), the
 * plus key pressed without Shift reports "=", so that press counts as "Plus": "Ctrl+Alt+Plus" then
 * works without reaching for Shift.
 */
function eventKeyName(event: ShortcutKeyEvent): string | null {
  if (event.key === "=" && !event.shiftKey) return "Plus";
  return keyName(event.key);
}

/** The chord a key event gives; empty for a key without a name, a modifier alone, or no modifier held. */
export function chordOfEvent(event: ShortcutKeyEvent): string {
  const name = eventKeyName(event);
  if (name === null || isModifier(name)) return "";
  const held = new Set<string>();
  if (event.ctrlKey) held.add("Ctrl");
  if (event.altKey) held.add("Alt");
  if (event.shiftKey) held.add("Shift");
  if (event.metaKey) held.add("Meta");
  return chordOf(held, name);
}

/** The key code browsers report for every key event that belongs to an input-method composition. */
const COMPOSITION_KEY_CODE = 229;

/** The first action, in table order, whose stored chord is the event's; null while shortcuts are off. */
export function matchShortcut(event: ShortcutKeyEvent, keyboard: Pick<KeyboardConfig, "customShortcutsEnabled" | "customShortcuts">): ShortcutAction | null {
  if (keyboard.customShortcutsEnabled !== true) return null;
  if (event.isComposing || event.keyCode === COMPOSITION_KEY_CODE || event.repeat) return null;
  const chord = chordOfEvent(event);
  if (!chord) return null;
  const stored = keyboard.customShortcuts ?? {};
  return SHORTCUT_ACTIONS.find((action) => typeof stored[action] === "string" && normalizeChord(stored[action]) === chord) ?? null;
}

/** The shortcuts with `chord` stored for `action`; any other action holding the same chord loses it. */
export function assignChord(shortcuts: Record<ShortcutAction, string>, action: ShortcutAction, chord: string): Record<ShortcutAction, string> {
  const next = { ...shortcuts };
  if (chord) {
    for (const other of SHORTCUT_ACTIONS) {
      if (other !== action && typeof next[other] === "string" && normalizeChord(next[other]) === chord) next[other] = "";
    }
  }
  next[action] = chord;
  return next;
}

const TEXT_INPUT_TYPES = new Set(["", "text", "search", "email", "url", "tel", "password", "number"]);

/**
 * Whether a key event's target takes typed text of its own (a dialog's field, say), where a chord
 * must reach the field: with AltGr reported as Ctrl+Alt, it may be a character being typed. The
 * terminal's own input is not such a field: the terminal gets the shortcuts.
 */
export function isTextEntryTarget(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement) || target.closest(".xterm")) return false;
  if (target instanceof HTMLTextAreaElement) return !target.readOnly;
  if (target instanceof HTMLInputElement) return !target.readOnly && TEXT_INPUT_TYPES.has(target.type.toLowerCase());
  return target.isContentEditable;
}
