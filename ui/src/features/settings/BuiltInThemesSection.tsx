// "Built-In Themes": the catalogue of built-in presets, searchable and grouped, each applied with
// the ticked sections. The catalogue is loaded when the section first shows.
import { Badge, Button, Group, Stack, Text, TextInput, UnstyledButton } from "@mantine/core";
import { useEffect, useState } from "react";
import { trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { loadPresetLibrary, type PresetLibrary } from "../themes/presetLibraryLoader";
import type { CatalogueEntry } from "../themes/presets/types";
import { SettingsGroup } from "./controls";
import { LOADING_TEXT } from "./settingsPanel";
import { useSettingsPanel } from "./settingsWindow";

function usePresetLibrary(): PresetLibrary | null {
  const [library, setLibrary] = useState<PresetLibrary | null>(null);
  useEffect(() => {
    let current = true;
    loadPresetLibrary().then(
      (loaded) => current && setLibrary(loaded),
      (error: unknown) => console.error("Failed to load the built-in theme presets", error),
    );
    return () => {
      current = false;
    };
  }, []);
  return library;
}

function PresetCard({ entry, selected, library }: { entry: CatalogueEntry; selected: boolean; library: PresetLibrary }) {
  const panel = useSettingsPanel.getState;
  const apply = () => {
    if (library.applyBuiltInPreset(useConfigStore, entry.id, panel().applySections, trackEvent)) panel().selectPreset(entry.id);
  };
  return (
    <div className="settings-group settings-theme-card" data-selected={selected} data-preset-id={entry.id} onClick={() => panel().selectPreset(entry.id)}>
      <Group justify="space-between" wrap="nowrap">
        <Text fw={600}>{entry.name}</Text>
        <Badge variant="light">{entry.mood}</Badge>
      </Group>
      {entry.author && (
        <Text size="xs" c="dimmed">
          {entry.author}
        </Text>
      )}
      <Text size="xs" c="dimmed">
        {entry.description}
      </Text>
      <Group gap="xs">
        <Button
          size="xs"
          data-testid="preset-apply"
          onClick={(event) => {
            event.stopPropagation();
            apply();
          }}
        >
          Apply
        </Button>
      </Group>
    </div>
  );
}

export function BuiltInThemesSection() {
  const library = usePresetLibrary();
  const [query, setQuery] = useState("");
  const selectedId = useSettingsPanel((s) => s.selectedPresetId);
  const expanded = useSettingsPanel((s) => s.expandedPresetGroups);

  if (!library) {
    return (
      <SettingsGroup title="Built-In Themes">
        <Text size="sm">{LOADING_TEXT}</Text>
      </SettingsGroup>
    );
  }
  const groups = library.groupedCatalogue(query);
  const shown = groups.reduce((count, { entries }) => count + entries.length, 0);
  const selected = selectedId ? library.catalogueEntry(selectedId) : null;
  const searching = query.trim() !== "";
  return (
    <SettingsGroup title="Built-In Themes" testId="built-in-themes">
      <TextInput
        label="Search Themes"
        placeholder="Filter by name, id, mood, or author"
        value={query}
        onChange={(event) => setQuery(event.currentTarget.value)}
        data-testid="preset-search"
      />
      <Text size="xs" data-testid="preset-count">{`${shown} themes shown`}</Text>
      <Text size="xs">{selected ? `Selected: ${selected.name}` : "Select a theme to preview its group and apply it."}</Text>
      {groups.length === 0 && <Text size="sm">No themes match that filter.</Text>}
      {groups.map(({ group, entries }) => {
        const open = searching || expanded.includes(group.id);
        return (
          <Stack key={group.id} gap="xs" data-preset-group={group.id}>
            <UnstyledButton onClick={() => useSettingsPanel.getState().togglePresetGroup(group.id)} data-testid="preset-group-toggle">
              <Group justify="space-between" wrap="nowrap">
                <Text fw={600}>{`${group.label} (${entries.length})`}</Text>
                <Text fw={600}>{open ? "-" : "+"}</Text>
              </Group>
              <Text size="xs" c="dimmed">
                {group.description}
              </Text>
            </UnstyledButton>
            {open && (
              <div className="settings-grid">
                {entries.map((entry) => (
                  <PresetCard key={entry.id} entry={entry} selected={entry.id === selectedId} library={library} />
                ))}
              </div>
            )}
          </Stack>
        );
      })}
    </SettingsGroup>
  );
}
