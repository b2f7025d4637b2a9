// Profiles: the active one, switching this window's profile (the main window does the work) and
// creating a new profile.
import { Button, Group, Select, Text, TextInput } from "@mantine/core";
import { useEffect, useState } from "react";
import { useProfileStore } from "../../stores/profileStore";
import { SettingsGroup } from "./controls";
import { useSettingsPanel } from "./settingsWindow";

/** An error as the note shows it: an error object behind "Error: ", a host error as its text. */
export function profileErrorText(error: unknown): string {
  if (error instanceof Error) return `Error: ${error.message}`;
  return String(error);
}

export function ProfilesSection() {
  const activeProfile = useProfileStore((s) => s.activeProfile);
  const profiles = useProfileStore((s) => s.profiles);
  const isLoading = useProfileStore((s) => s.isLoading);
  const isCreating = useProfileStore((s) => s.isCreating);
  const isSwitching = useSettingsPanel((s) => s.isSwitchingProfile);
  const [selected, setSelected] = useState<string | null>(activeProfile);
  const [newName, setNewName] = useState("");
  const [note, setNote] = useState("");

  useEffect(() => setSelected(activeProfile), [activeProfile]);

  const create = async () => {
    try {
      const created = await useProfileStore.getState().createProfile(newName);
      setSelected(created);
      setNewName("");
      setNote(`Created profile ${created}.`);
    } catch (error) {
      setNote(profileErrorText(error));
    }
  };

  const switchProfile = async () => {
    if (!selected) return;
    const result = await useSettingsPanel.getState().switchProfile(selected);
    if (result.error !== undefined) setNote(result.error);
  };

  return (
    <SettingsGroup title="Profiles">
      <Text size="sm" data-testid="profiles-active">{`Active Profile: ${activeProfile || "default"}`}</Text>
      <Group align="flex-end">
        <Select
          data={profiles}
          value={selected}
          onChange={setSelected}
          disabled={isLoading || isSwitching}
          allowDeselect={false}
          aria-label="Profile to switch to"
          data-testid="profiles-select"
        />
        <Button
          disabled={isLoading || isSwitching || !selected || selected === activeProfile}
          onClick={() => void switchProfile()}
          data-testid="profiles-switch"
        >
          {isSwitching ? "Switching..." : "Switch Current Window"}
        </Button>
      </Group>
      <Text size="xs" c="dimmed">
        Switching saves the current profile config, closes live terminals, and reloads this window using the selected profile.
      </Text>
      <Group align="flex-end">
        <TextInput
          label="Create Profile"
          placeholder="retro-lab"
          value={newName}
          onChange={(e) => setNewName(e.currentTarget.value)}
          data-testid="profiles-new-name"
        />
        <Button disabled={newName.trim() === "" || isCreating || isSwitching} onClick={() => void create()} data-testid="profiles-create">
          {isCreating ? "Creating..." : "Create Profile"}
        </Button>
      </Group>
      {note !== "" && (
        <Text size="sm" data-testid="profiles-note">
          {note}
        </Text>
      )}
    </SettingsGroup>
  );
}
