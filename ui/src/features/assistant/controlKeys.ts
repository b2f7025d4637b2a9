// The ten terminal keys an assistant action may send, with the text each writes into the tab and
// the label the user sees.

export const CONTROL_KEYS = [
  { key: "ctrl+c", text: "\x03", label: "Ctrl+C" },
  { key: "ctrl+d", text: "\x04", label: "Ctrl+D" },
  { key: "ctrl+z", text: "\x1a", label: "Ctrl+Z" },
  { key: "enter", text: "\r", label: "Enter" },
  { key: "tab", text: "\t", label: "Tab" },
  { key: "escape", text: "\x1b", label: "Escape" },
  { key: "up", text: "\x1b[A", label: "Arrow Up" },
  { key: "down", text: "\x1b[B", label: "Arrow Down" },
  { key: "right", text: "\x1b[C", label: "Arrow Right" },
  { key: "left", text: "\x1b[D", label: "Arrow Left" },
] as const;

export type ControlKey = (typeof CONTROL_KEYS)[number]["key"];

const BY_KEY = new Map<string, (typeof CONTROL_KEYS)[number]>(CONTROL_KEYS.map((entry) => [entry.key, entry]));

export function isControlKey(value: string): value is ControlKey {
  return BY_KEY.has(value);
}

export function controlKeyText(key: ControlKey): string {
  return BY_KEY.get(key)!.text;
}

export function controlKeyLabel(key: ControlKey): string {
  return BY_KEY.get(key)!.label;
}
