// The Shortcuts tab: the switch for the custom app shortcuts and one captured chord per action.
import { Button, Checkbox, Group, Stack, Text, TextInput, Title } from "@mantine/core";
import type { KeyboardEvent as ReactKeyboardEvent } from "react";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../../stores/configStore";
import { assignChord, chordOfEvent, SHORTCUT_ACTION_LABEL_KEYS, SHORTCUT_ACTIONS, type ShortcutAction } from "../shortcuts/keyboardShortcuts";

const CLEARING_KEYS = new Set(["Backspace", "Delete"]);

const hasModifier = (event: ReactKeyboardEvent) => event.ctrlKey || event.altKey || event.shiftKey || event.metaKey;

/**
 * What a key press in a shortcut field stores: the empty chord for Backspace or Delete, else the
 * press's chord; null for a press that gives none (a key without a name, or no modifier).
 */
export function capturedChord(event: ReactKeyboardEvent): string | null {
  if (CLEARING_KEYS.has(event.key)) return "";
  const chord = chordOfEvent(event);
  return chord || null;
}

function ShortcutField({ action, chord, onStore }: { action: ShortcutAction; chord: string; onStore(chord: string): void }) {
  const { t } = useTranslation();
  const onKeyDown = (event: ReactKeyboardEvent<HTMLInputElement>) => {
    // Plain Tab moves the focus on, so the field is no keyboard trap.
    if (event.key === "Tab" && !hasModifier(event)) return;
    event.preventDefault();
    event.stopPropagation();
    if (event.repeat || event.nativeEvent.isComposing) return;
    const captured = capturedChord(event);
    if (captured !== null) onStore(captured);
  };
  return (
    <Group gap="sm" wrap="nowrap" align="flex-end" className="settings-shortcut-row" data-testid={`settings-shortcut-${action}`}>
      <TextInput
        label={t(SHORTCUT_ACTION_LABEL_KEYS[action])}
        value={chord}
        placeholder={t("settings.shortcuts.placeholder")}
        readOnly
        onKeyDown={onKeyDown}
        className="settings-shortcut-field"
        style={{ flex: 1 }}
      />
      <Button variant="default" onClick={() => onStore("")}>
        {t("settings.shortcuts.clear")}
      </Button>
    </Group>
  );
}

export function ShortcutsTab() {
  const { t } = useTranslation();
  const keyboard = useConfigStore((s) => s.config.keyboard);
  const updateConfig = useConfigStore((s) => s.updateConfig);
  const store = (action: ShortcutAction, chord: string) =>
    updateConfig({ keyboard: { customShortcuts: assignChord(keyboard.customShortcuts, action, chord) } });
  const enabled = keyboard.customShortcutsEnabled === true;

  return (
    <section className="settings-group" data-testid="settings-shortcuts">
      <Title order={5}>{t("settings.shortcuts.title")}</Title>
      <Text size="xs" c="dimmed">
        {t("settings.shortcuts.note")}
      </Text>
      <Checkbox
        label={t("settings.shortcuts.enable")}
        checked={enabled}
        onChange={(event) => updateConfig({ keyboard: { customShortcutsEnabled: event.currentTarget.checked } })}
        data-testid="settings-shortcuts-enabled"
      />
      {!enabled && (
        <Text size="sm" c="yellow" data-testid="settings-shortcuts-off">
          {t("settings.shortcuts.offNote")}
        </Text>
      )}
      <Stack gap="xs">
        {SHORTCUT_ACTIONS.map((action) => {
          const stored = keyboard.customShortcuts?.[action];
          return <ShortcutField key={action} action={action} chord={typeof stored === "string" ? stored : ""} onStore={(chord) => store(action, chord)} />;
        })}
      </Stack>
    </section>
  );
}
