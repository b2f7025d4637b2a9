// What a preset button types, and the edits of a preset list. Pure functions: the docks and their
// tests share them.
import type { PresetButton } from "../../config/schema";
import { translations } from "../localization/i18n";

/** A stored item as a dock shows it, with its place in the stored list. */
export interface ShownPreset {
  index: number;
  label: string;
  /** The command without its trailing line breaks. */
  command: string;
  sendEnter: boolean;
}

const TRAILING_LINE_BREAKS = /[\r\n]+$/;

/** The command without its trailing run of carriage returns and line feeds. */
export function withoutTrailingLineBreaks(text: string): string {
  return text.replace(TRAILING_LINE_BREAKS, "");
}

/**
 * The item as it is typed, or null for a hand-edited item whose label or command is not text. An
 * older item without a `sendEnter` flag sends Enter when its command ended in a line break.
 */
export function shownPreset(item: unknown, index: number): ShownPreset | null {
  if (item === null || typeof item !== "object") return null;
  const { label, command, sendEnter } = item as Record<string, unknown>;
  if (typeof label !== "string" || typeof command !== "string") return null;
  return {
    index,
    label,
    command: withoutTrailingLineBreaks(command),
    sendEnter: typeof sendEnter === "boolean" ? sendEnter : TRAILING_LINE_BREAKS.test(command),
  };
}

export function shownPresets(items: readonly unknown[]): ShownPreset[] {
  return items.flatMap((item, index) => shownPreset(item, index) ?? []);
}

/** The bytes a click types: the command, then one carriage return when it sends Enter. */
export function presetPayload(preset: ShownPreset): string {
  return preset.sendEnter ? `${preset.command}\r` : preset.command;
}

/** The tooltip: the command, marked when it is submitted. */
export function presetTooltip(preset: ShownPreset): string {
  return preset.sendEnter ? translations.t("presetBar.withEnter", { command: preset.command }) : preset.command;
}

/** The dialog's fields as an item, or null when the label or the command is empty. */
export function presetFromFields(label: string, command: string, sendEnter: boolean): PresetButton | null {
  const trimmedLabel = label.trim();
  const trimmedCommand = withoutTrailingLineBreaks(command).trim();
  if (!trimmedLabel || !trimmedCommand) return null;
  return { label: trimmedLabel, command: trimmedCommand, sendEnter };
}

/** The list with `item` appended (index null) or in place of the item at `index`. */
export function withPreset<T>(items: readonly T[], index: number | null, item: T): T[] {
  return index === null ? [...items, item] : items.map((current, i) => (i === index ? item : current));
}

export function withoutPreset<T>(items: readonly T[], index: number): T[] {
  return items.filter((_item, i) => i !== index);
}
