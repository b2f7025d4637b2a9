// Themes: the bundled theme files, the profile's own theme library with save, export and import,
// and the apply scope that decides which sections applying a theme changes.
import { Badge, Button, Checkbox, Group, Stack, Text, TextInput } from "@mantine/core";
import { useRef } from "react";
import { APPLY_SECTIONS } from "../../config/applySections";
import { BUILT_IN_THEMES, BUILT_IN_THEME_IDS } from "../../config/builtInThemes";
import { exportThemeFile, type ThemeFile } from "../../config/themeFile";
import type { ThemeSection } from "../../config/schema";
import { trackEvent } from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { openExternalLink } from "../../host/commands";
import { applyThemeFileWithStatus, exportCurrentTheme, importThemeFile, openThemeFolder, saveCurrentTheme } from "../themes/themeLibrary";
import { SettingsGroup } from "./controls";
import { BuiltInThemesSection } from "./BuiltInThemesSection";
import { RandomizeFontsButton } from "./FontsTab";
import { ThemeDesignerSection } from "../themeDesigner/ThemeDesignerSection";
import { LOADING_TEXT } from "./settingsPanel";
import { useSettingsPanel } from "./settingsWindow";

const DATE_LENGTH = 10;

/** The built-in themes in their order, each replaced by the profile's saved copy of its id. */
export function bundledThemeCards(builtIns: readonly ThemeFile[], saved: readonly ThemeFile[]): ThemeFile[] {
  const savedById = new Map(saved.map((theme) => [theme.metadata.id, theme]));
  return builtIns.map((theme) => savedById.get(theme.metadata.id) ?? theme);
}

/** The profile's own themes: saved ones whose ids are not built-in ids (already newest first). */
export function libraryThemes(saved: readonly ThemeFile[], builtInIds: ReadonlySet<string>): ThemeFile[] {
  return saved.filter((theme) => !builtInIds.has(theme.metadata.id));
}

function applyTheme(theme: ThemeFile) {
  const panel = useSettingsPanel.getState();
  const message = applyThemeFileWithStatus(useConfigStore, theme, panel.applySections, trackEvent);
  if (message === null) return;
  panel.setSelectedPreset(null);
  panel.setThemeFields({ themeName: theme.metadata.name, themeDescription: theme.metadata.description });
  panel.setThemeStatus(message);
}

function ThemeCard({ theme, tag, fallbackDescription, selected }: { theme: ThemeFile; tag: string; fallbackDescription: string; selected: boolean }) {
  const { metadata } = theme;
  return (
    <div className="settings-group settings-theme-card" data-selected={selected} data-theme-id={metadata.id}>
      <Group justify="space-between" wrap="nowrap">
        <Text fw={600}>{metadata.name}</Text>
        <Group gap={6}>
          <Badge variant="light">{tag}</Badge>
          <Text size="xs" c="dimmed">
            {String(metadata.updatedAt ?? "").slice(0, DATE_LENGTH)}
          </Text>
        </Group>
      </Group>
      <Text size="xs" c="dimmed">
        {metadata.description || fallbackDescription}
      </Text>
      <Group gap="xs">
        <Button size="xs" onClick={() => applyTheme(theme)} data-testid="theme-apply">
          Apply
        </Button>
        <Button size="xs" onClick={() => exportThemeFile(theme)}>
          Export
        </Button>
      </Group>
    </div>
  );
}

function CustomLibrary() {
  const fileInput = useRef<HTMLInputElement>(null);
  const name = useSettingsPanel((s) => s.themeName);
  const description = useSettingsPanel((s) => s.themeDescription);
  const folder = useSettingsPanel((s) => s.themeFolder);
  const status = useSettingsPanel((s) => s.themeStatus);
  const saved = useSettingsPanel((s) => s.savedThemes);
  const loading = useSettingsPanel((s) => s.themesLoading);
  const activeId = useConfigStore((s) => s.config.theme.presetState.activeCustomThemeId);
  const panel = useSettingsPanel.getState;
  const own = libraryThemes(saved, BUILT_IN_THEME_IDS);

  const save = async () => {
    const result = await saveCurrentTheme({ name, description, config: useConfigStore.getState().config, saved }, undefined, trackEvent);
    if (result.ok) await panel().reloadSavedThemes();
    panel().setThemeStatus(result.message);
  };
  const exportCurrent = () => {
    panel().setThemeStatus(exportCurrentTheme({ name, description, config: useConfigStore.getState().config, saved }).message);
  };
  const openFolder = async () => {
    const failure = await openThemeFolder(folder, openExternalLink);
    if (failure !== null) panel().setThemeStatus(failure);
  };
  const importFile = async (file: File | undefined) => {
    if (!file) return;
    const result = await importThemeFile(file, applyTheme);
    if (result.ok) await panel().reloadSavedThemes();
    // The import's message follows the one applying it left.
    panel().setThemeStatus(result.message);
  };

  return (
    <SettingsGroup
      title="Custom Theme Library"
      note="Save the current fonts, colors, gradients, and effects into your active profile, then export a copy as JSON whenever you want to share or back it up."
    >
      <Group grow>
        <TextInput label="Theme name" placeholder="e.g. Neon Ops" value={name} onChange={(e) => panel().setThemeFields({ themeName: e.currentTarget.value })} />
        <TextInput
          label="Description"
          placeholder="Short note about this look"
          value={description}
          onChange={(e) => panel().setThemeFields({ themeDescription: e.currentTarget.value })}
        />
      </Group>
      <Group gap="xs">
        <Button onClick={() => void save()} data-testid="theme-save-current">
          Save current theme
        </Button>
        <Button onClick={exportCurrent}>Export current theme</Button>
        <Button onClick={() => fileInput.current?.click()} data-testid="theme-import">
          Import theme JSON
        </Button>
        <Button disabled={folder === LOADING_TEXT} onClick={() => void openFolder()} data-testid="theme-open-folder">
          Open theme folder
        </Button>
        <input
          ref={fileInput}
          type="file"
          accept="application/json,.json"
          hidden
          data-testid="theme-import-file"
          onChange={(e) => {
            const file = e.currentTarget.files?.[0];
            e.currentTarget.value = "";
            void importFile(file);
          }}
        />
      </Group>
      <Text size="xs">{`Profile theme folder: ${folder}`}</Text>
      {status !== "" && (
        <Text size="sm" data-testid="theme-status">
          {status}
        </Text>
      )}
      <Stack gap="xs">
        {loading && own.length === 0 ? (
          <Text size="sm">Loading saved themes...</Text>
        ) : own.length === 0 ? (
          <Text size="sm">No profile-only saved themes yet.</Text>
        ) : (
          own.map((theme) => (
            <ThemeCard key={theme.metadata.id} theme={theme} tag="custom" fallbackDescription="Custom saved theme" selected={theme.metadata.id === activeId} />
          ))
        )}
      </Stack>
    </SettingsGroup>
  );
}

function ApplyScope() {
  const sections = useSettingsPanel((s) => s.applySections);
  const toggle = (id: ThemeSection, on: boolean) => {
    const next = APPLY_SECTIONS.map((section) => section.id).filter((s) => (s === id ? on : sections.includes(s)));
    useSettingsPanel.getState().setApplySections(next);
  };
  return (
    <SettingsGroup
      title="Theme Apply Scope"
      note="Choose exactly which appearance sections applying a theme should change, or randomize the bundled fonts without changing the rest of the current look."
    >
      <Group>
        {APPLY_SECTIONS.map((section) => (
          <Checkbox
            key={section.id}
            label={section.label}
            checked={sections.includes(section.id)}
            onChange={(e) => toggle(section.id, e.currentTarget.checked)}
          />
        ))}
      </Group>
      <RandomizeFontsButton />
    </SettingsGroup>
  );
}

export function ThemesTab() {
  const saved = useSettingsPanel((s) => s.savedThemes);
  const activeId = useConfigStore((s) => s.config.theme.presetState.activeCustomThemeId);
  return (
    <>
      <SettingsGroup
        title="Bundled House Themes"
        note="These shipped JSON themes are bundled with the app, shown first here, and copied into your profile theme folder when the app starts."
      >
        <div className="settings-grid">
          {bundledThemeCards(BUILT_IN_THEMES, saved).map((theme) => (
            <ThemeCard
              key={theme.metadata.id}
              theme={theme}
              tag="bundled"
              fallbackDescription="Bundled custom theme"
              selected={theme.metadata.id === activeId}
            />
          ))}
        </div>
      </SettingsGroup>
      <CustomLibrary />
      <ApplyScope />
      <BuiltInThemesSection />
      <ThemeDesignerSection />
    </>
  );
}
