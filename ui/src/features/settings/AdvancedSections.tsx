// The Advanced tab's own sections: tour replay, theme state, new-tab size and shell, custom shells,
// keyboard and paste, feature switches, the website restriction, privacy notes and the terminal
// close control. Each control writes to the configuration store at once.
import { Button, Checkbox, Code, Group, NativeSelect, NumberInput, Stack, Text, TextInput } from "@mantine/core";
import type { CustomShellProfile, FeaturesConfig, KeyboardConfig, PresetState } from "../../config/schema";
import { COLS_LIMITS, DEFAULT_COLS, DEFAULT_ROWS, ROWS_LIMITS, terminalSizeFromField } from "../../config/terminalSize";
import type { ShellInfo } from "../../host/commands";
import { productSiteHost } from "../../host/site";
import { trackEvent } from "../../lib/usage";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../../stores/configStore";
import { RUNTIME_CONFIG_SOURCE_NAMES, useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import { shellChoices } from "../terminal/shellChoices";
import { SettingsGroup } from "./controls";
import { SETTINGS_SURFACE } from "./settingsPanel";
import { useSettingsPanel } from "./settingsWindow";

const NONE = "(None)";
// What "Default Cols" and "Default Rows" offer; the stored value may lie outside (see terminalSize).
const OFFERED_COLS = { min: 40, max: 400 };
const OFFERED_ROWS = { min: 10, max: 200 };
const AUTOMATIC_SHELL = "default";
/** An MSYS2 bash under drive C, its backslashes doubled as in a JSON or command-line string. */
const SHELL_COMMAND_PLACEHOLDER = "C:\\\\msys64\\\\usr\\\\bin\\\\bash.exe";

const features = () => useConfigStore.getState().config.features;
const setFeatures = (partial: Partial<FeaturesConfig>) => useConfigStore.getState().updateConfig({ features: partial });
const setKeyboard = (partial: Partial<KeyboardConfig>) => useConfigStore.getState().updateConfig({ keyboard: partial });

function Note({ children }: { children: string }) {
  return (
    <Text size="xs" c="dimmed">
      {children}
    </Text>
  );
}

/** "App Tour": turns the tour back on and closes the window, so the main window shows it. */
export function AppTourSection() {
  const { t } = useTranslation();
  const replay = async () => {
    trackEvent("onboarding_tour_replayed", { surface: SETTINGS_SURFACE, featureKey: "guidedOnboarding" });
    setFeatures({ ...features(), appOnboardingCompleted: false });
    await useConfigStore.getState().saveConfigOrNotify();
    useSettingsPanel.getState().close();
  };
  return (
    <SettingsGroup title={t("settings.onboarding.title")} testId="settings-app-tour">
      <Note>{t("settings.onboarding.note")}</Note>
      <Group>
        <Button variant="light" onClick={() => void replay()} data-testid="settings-replay-tour">
          {t("settings.onboarding.replay")}
        </Button>
      </Group>
    </SettingsGroup>
  );
}

/** The two rows of "Theme State". */
export function themeStateRows(state: PresetState): { activeTheme: string; lastApplied: string } {
  const activeTheme = state.activeCustomThemeId ? `custom:${state.activeCustomThemeId}` : state.activeBundlePresetId || NONE;
  const lastApplied = state.lastAppliedSections.length > 0 ? state.lastAppliedSections.join(", ") : state.lastAppliedTarget || NONE;
  return { activeTheme, lastApplied };
}

export function ThemeStateSection() {
  const state = useConfigStore((s) => s.config.theme.presetState);
  const rows = themeStateRows(state);
  return (
    <SettingsGroup title="Theme State" testId="settings-theme-state">
      <Text size="sm">{`Active Theme: ${rows.activeTheme}`}</Text>
      <Text size="sm">{`Last Applied: ${rows.lastApplied}`}</Text>
    </SettingsGroup>
  );
}

function SizeField({
  label,
  value,
  offered,
  onChange,
}: {
  label: string;
  value: number;
  offered: { min: number; max: number };
  onChange(typed: number | string): void;
}) {
  return <NumberInput label={label} value={value} min={offered.min} max={offered.max} decimalScale={0} clampBehavior="none" onChange={onChange} />;
}

export function WindowSizeSection() {
  const cols = useConfigStore((s) => s.config.window.defaultCols);
  const rows = useConfigStore((s) => s.config.window.defaultRows);
  const update = useConfigStore((s) => s.updateConfig);
  return (
    <SettingsGroup title="Window" testId="settings-window-size">
      <Group grow>
        <SizeField
          label="Default Cols"
          value={cols}
          offered={OFFERED_COLS}
          onChange={(typed) => update({ window: { defaultCols: terminalSizeFromField(typed, COLS_LIMITS, DEFAULT_COLS) } })}
        />
        <SizeField
          label="Default Rows"
          value={rows}
          offered={OFFERED_ROWS}
          onChange={(typed) => update({ window: { defaultRows: terminalSizeFromField(typed, ROWS_LIMITS, DEFAULT_ROWS) } })}
        />
      </Group>
      <Note>Applies to new tabs only</Note>
    </SettingsGroup>
  );
}

/** The options of "Default Shell": automatic, a saved shell no longer listed, then every shell. */
export function defaultShellOptions(
  setting: string,
  info: ShellInfo | null,
  customProfiles: readonly CustomShellProfile[],
): { value: string; label: string }[] {
  const choices = shellChoices(info, customProfiles);
  const options = [{ value: AUTOMATIC_SHELL, label: `Automatic (${info?.defaultShell ?? "system detected"})` }];
  if (setting !== AUTOMATIC_SHELL && !choices.some((choice) => choice.command === setting)) {
    options.push({ value: setting, label: `Saved shell (${setting})` });
  }
  return [...options, ...choices.map((choice) => ({ value: choice.command, label: choice.label }))];
}

export function DefaultShellSection() {
  const setting = useConfigStore((s) => s.config.window.defaultShell);
  const customProfiles = useConfigStore((s) => s.config.window.customShellProfiles);
  const info = useSettingsPanel((s) => s.shellInfo);
  const update = useConfigStore((s) => s.updateConfig);
  return (
    <SettingsGroup title="Default Shell" testId="settings-default-shell">
      <NativeSelect
        aria-label="Default Shell"
        data={defaultShellOptions(setting, info, customProfiles)}
        value={setting}
        onChange={(event) => update({ window: { defaultShell: event.currentTarget.value } })}
        data-testid="settings-default-shell-select"
      />
      <Note>This controls the shell used when a new terminal opens without an explicit shell choice.</Note>
    </SettingsGroup>
  );
}

/** The window settings after removing the custom profile `id`; a default shell it was goes back to automatic. */
export function withoutShellProfile(
  window: { defaultShell: string; customShellProfiles: CustomShellProfile[] },
  id: string,
): { defaultShell: string; customShellProfiles: CustomShellProfile[] } {
  const removed = window.customShellProfiles.find((profile) => profile.id === id);
  const resets = removed !== undefined && window.defaultShell !== AUTOMATIC_SHELL && window.defaultShell === removed.command;
  return {
    defaultShell: resets ? AUTOMATIC_SHELL : window.defaultShell,
    customShellProfiles: window.customShellProfiles.filter((profile) => profile.id !== id),
  };
}

export function CustomShellsSection() {
  const profiles = useConfigStore((s) => s.config.window.customShellProfiles);
  const update = useConfigStore((s) => s.updateConfig);
  const current = () => useConfigStore.getState().config.window;
  const setProfiles = (customShellProfiles: CustomShellProfile[]) => update({ window: { customShellProfiles } });
  const edit = (id: string, field: "label" | "command", value: string) =>
    setProfiles(current().customShellProfiles.map((profile) => (profile.id === id ? { ...profile, [field]: value } : profile)));

  return (
    <SettingsGroup title="Custom Shell Profiles" testId="settings-custom-shells">
      <Note>
        Most terminals use a hybrid model: detect common shells from the system, then let you add your own entries on top. These custom profiles show up in the
        New Terminal menu and the default-shell picker.
      </Note>
      {profiles.map((profile) => (
        <Group key={profile.id} align="flex-end" data-testid="settings-custom-shell-row">
          <TextInput label="Label" placeholder="MSYS2 UCRT64" value={profile.label} onChange={(e) => edit(profile.id, "label", e.currentTarget.value)} />
          <TextInput
            label="Command"
            placeholder={SHELL_COMMAND_PLACEHOLDER}
            value={profile.command}
            onChange={(e) => edit(profile.id, "command", e.currentTarget.value)}
            style={{ flex: 1 }}
          />
          <Button variant="subtle" color="red" onClick={() => update({ window: withoutShellProfile(current(), profile.id) })}>
            Remove
          </Button>
        </Group>
      ))}
      <Group>
        <Button
          variant="light"
          onClick={() => setProfiles([...current().customShellProfiles, { id: crypto.randomUUID(), label: "", command: "" }])}
          data-testid="settings-add-custom-shell"
        >
          Add Custom Shell
        </Button>
      </Group>
      <Note>
        Custom profiles can be either a direct executable path or a full command line. That makes them useful for alternate shell installs, wrapper scripts, WSL
        distro launchers, VS developer prompts, or anything else the detector does not find yet.
      </Note>
    </SettingsGroup>
  );
}

const SHORTCUT_PRESETS = [
  { value: "platform-default", label: "Platform Default (Ctrl or Command)" },
  { value: "terminal-friendly", label: "Terminal Friendly (Ctrl+Shift on Windows and Linux)" },
];
const PASTE_MODES = [
  { value: "auto", label: "Auto" },
  { value: "direct", label: "Direct text paste" },
  { value: "bracketed", label: "Bracketed paste" },
];

export function KeyboardSection() {
  const keyboard = useConfigStore((s) => s.config.keyboard);
  return (
    <SettingsGroup title="Keyboard and Clipboard" testId="settings-keyboard">
      <NativeSelect
        label="Shortcut Preset"
        data={SHORTCUT_PRESETS}
        value={keyboard.shortcutPreset}
        onChange={(e) => setKeyboard({ shortcutPreset: e.currentTarget.value as KeyboardConfig["shortcutPreset"] })}
      />
      <NativeSelect
        label="Paste Mode"
        data={PASTE_MODES}
        value={keyboard.pasteMode}
        onChange={(e) => setKeyboard({ pasteMode: e.currentTarget.value as KeyboardConfig["pasteMode"] })}
      />
      <Checkbox
        label="Ignore bracketed paste mode requests from terminal apps"
        checked={keyboard.ignoreBracketedPasteMode}
        onChange={(e) => setKeyboard({ ignoreBracketedPasteMode: e.currentTarget.checked })}
      />
      <Note>Auto paste currently prefers direct paste on Windows and bracketed paste on macOS and Linux.</Note>
      <Note>Turn on ignore bracketed paste mode if a shell or full-screen program keeps forcing paste behavior you do not want.</Note>
    </SettingsGroup>
  );
}

export function FeaturesSection() {
  const current = useConfigStore((s) => s.config.features);
  return (
    <SettingsGroup title="Features" testId="settings-features">
      <Checkbox label="Enable GPU Acceleration" checked={current.gpuAcceleration} onChange={(e) => setFeatures({ gpuAcceleration: e.currentTarget.checked })} />
      <Checkbox
        label="Show Marrowlark boot animation"
        checked={!current.bootSplashDismissed}
        onChange={(e) => setFeatures({ bootSplashDismissed: !e.currentTarget.checked })}
      />
      <Note>This controls the local animated logo splash. It is separate from the hosted startup display tab below.</Note>
      <Checkbox
        label="Show Marrowlark startup display tab"
        checked={current.startupDisplayEnabled}
        onChange={(e) => setFeatures({ startupDisplayEnabled: e.currentTarget.checked })}
      />
      <Note>
        {`On startup Marrowlark can fetch a trusted display feed from ${productSiteHost()}/dsp/ and open a read-only information tab for updates, announcements, guides, or future voting pages.`}
      </Note>
      <Note>
        Anonymous usage analytics are enabled for the standard build. They send privacy-safe product usage events like tab creation, settings visits, theme
        applies, and AI Help usage, but not terminal contents, commands, clipboard contents, paths, or secrets.
      </Note>
      <Note>If you need a stricter enterprise or offline arrangement, send a message through the Feedback button to ask about that path.</Note>
    </SettingsGroup>
  );
}

export function SecuritySection() {
  const allowAny = useConfigStore((s) => s.config.features.allowAnyWebsiteInTabs);
  return (
    <SettingsGroup title="Security" testId="settings-security">
      <Checkbox label="Allow any website in tabs" checked={allowAny} onChange={(e) => setFeatures({ allowAnyWebsiteInTabs: e.currentTarget.checked })} />
      <Note>
        {`While this stays on, Marrowlark tries to load any http or https page inside a tab. Turn it off to limit in-app website tabs to ${productSiteHost()} and www.${productSiteHost()}.`}
      </Note>
      <Note>
        Some sites still refuse iframe embedding with their own headers, so this setting removes Marrowlark's restriction but cannot override the remote site's
        policy.
      </Note>
    </SettingsGroup>
  );
}

export function PrivacySection() {
  // This window's own store: the defaults until the window fetches the configuration.
  const runtime = useRuntimeConfigStore((s) => s.runtimeConfig);
  return (
    <SettingsGroup title="Privacy and Feedback" testId="settings-privacy">
      <Text size="sm">
        Marrowlark sends anonymous usage metrics so you can tell what parts of the app are actually useful and what keeps breaking in the real world.
      </Text>
      <Text size="sm">Normal analytics do not send terminal contents, commands, clipboard text, file paths, or secrets.</Text>
      <Text size="sm">Use the Feedback button in the status bar to send a bug report, complaint, idea, or feature request with an optional reply email.</Text>
      <details data-testid="settings-runtime-details">
        <summary>Runtime source details</summary>
        <Stack gap={4}>
          <Text size="xs">{`Source: ${RUNTIME_CONFIG_SOURCE_NAMES[runtime.source]}`}</Text>
          <Text size="xs">
            Config URL: <Code>{runtime.runtimeConfigUrl}</Code>
          </Text>
          <Text size="xs">
            Analytics Base: <Code>{runtime.analyticsBaseUrl}</Code>
          </Text>
          <Text size="xs">
            Feedback Base: <Code>{runtime.feedbackBaseUrl}</Code>
          </Text>
          {runtime.lastError && <Text size="xs" c="red">{`Last error: ${runtime.lastError}`}</Text>}
        </Stack>
      </details>
    </SettingsGroup>
  );
}

const CLOSE_AFFORDANCES = [
  { value: "button", label: "Top-right button on each terminal" },
  { value: "context-menu", label: "Put Close terminal in the terminal right-click menu" },
];

export function TerminalCloseSection() {
  const affordance = useConfigStore((s) => s.config.features.terminalCloseAffordance);
  return (
    <SettingsGroup title="Terminal Close Control" testId="settings-terminal-close">
      <NativeSelect
        aria-label="Terminal Close Control"
        data={CLOSE_AFFORDANCES}
        value={affordance}
        onChange={(e) => setFeatures({ terminalCloseAffordance: e.currentTarget.value as FeaturesConfig["terminalCloseAffordance"] })}
      />
      <Note>Split layouts now prefer tab actions for closing so pane controls do not look like remove-from-layout buttons.</Note>
    </SettingsGroup>
  );
}
