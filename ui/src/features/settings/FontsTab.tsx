// Fonts: one editor per interface zone, the Google Fonts switch and the terminal's font, with the
// choices of the font registry (only the packed fonts while Google fonts are off).
import { Button, Checkbox, Group, Select, Text, TextInput } from "@mantine/core";
import { useEffect } from "react";
import { INTERFACE_TYPOGRAPHY_ZONES, type InterfaceTypographyZone, type TypographyZone } from "../../config/schema";
import { sanitizeConfigFonts } from "../../config/fontSanitizer";
import { ALL_FONT_WEIGHTS, fileNamesOf, resolveFontName, weightsOf, type FontOption } from "../../config/fontRegistry";
import { useConfigStore } from "../../stores/configStore";
import { shareZoneFontAcrossApp } from "../themes/applyTheme";
import { chooseTerminalFont, chooseZoneFont, fontOptions, nearestWeight, randomizePackedFonts } from "../themes/fontControls";
import { detectWeights } from "../themes/fontLoading";
import { NumberField, SettingsGroup, type NumberRange } from "./controls";
import { useSettingsPanel } from "./settingsWindow";

const ZONE_TITLES: Record<InterfaceTypographyZone, string> = {
  shell: "Shell (UI)",
  tabs: "Tabs",
  presetDock: "Command Dock",
  settings: "Settings Dialog",
  assistant: "AI Help Window",
  statusBar: "Status Bar",
};
const FONT_SIZE: NumberRange = { min: 8, max: 32, fallback: 14 };
const WEIGHTS = ALL_FONT_WEIGHTS.map((weight) => ({ value: String(weight), label: String(weight) }));
const FALLBACK_WEIGHT = 400;
const FALLBACK_BOLD_WEIGHT = 700;
// The select's value for the "(System Default)" and "(Default Mono)" entries.
const DEFAULT_CHOICE = "";

function WeightSelect({
  label,
  value,
  onChange,
  data = WEIGHTS,
}: {
  label: string;
  value: number;
  onChange(weight: number): void;
  data?: Array<{ value: string; label: string }>;
}) {
  return <Select label={label} data={data} value={String(value)} allowDeselect={false} onChange={(next) => onChange(next ? Number(next) : FALLBACK_WEIGHT)} />;
}

function optionLabel(option: FontOption, localMark: string): string {
  if (option.bundled) return `${option.name} (bundled)`;
  return option.source === "local" ? `${option.name} ${localMark}` : option.name;
}

/** A select over registry fonts; the current record's font is chosen when it is offered. */
function FontSelect({
  label,
  defaultLabel,
  options,
  localMark,
  current,
  onChange,
  testId,
}: {
  label: string;
  defaultLabel: string;
  options: FontOption[];
  localMark: string;
  current: string;
  onChange(name: string | null): void;
  testId: string;
}) {
  const data = [{ value: DEFAULT_CHOICE, label: defaultLabel }, ...options.map((option) => ({ value: option.name, label: optionLabel(option, localMark) }))];
  const value = options.some((option) => option.name === current) ? current : DEFAULT_CHOICE;
  return (
    <Select label={label} data={data} value={value} searchable allowDeselect={false} data-testid={testId} onChange={(next) => onChange(next ? next : null)} />
  );
}

/** "Randomize Bundled Fonts": a random packed font per zone; colours and effects stay. */
export function RandomizeFontsButton() {
  return (
    <Group>
      <Button onClick={() => randomizePackedFonts(useConfigStore)} data-testid="randomize-fonts">
        Randomize Bundled Fonts
      </Button>
    </Group>
  );
}

/**
 * While the tab shows: a packed terminal font's file weights are its weights (a stored weight it
 * lacks moves to the nearest); any other font is checked for the weights that render differently.
 */
function useTerminalWeights(stack: string, name: string) {
  useEffect(() => {
    const panel = useSettingsPanel.getState();
    const fileWeights = weightsOf(name);
    if (fileWeights.length > 0) {
      panel.setDetectedWeights(fileWeights, false);
      const state = useConfigStore.getState();
      const weight = state.config.theme.terminal.fontWeight;
      const nearest = nearestWeight(weight, fileWeights);
      if (nearest !== weight) state.updateTerminalFontSettings({ fontWeight: nearest });
      return;
    }
    let current = true;
    panel.setDetectedWeights(panel.detectedWeights, true);
    detectWeights(stack).then(
      (weights) => current && useSettingsPanel.getState().setDetectedWeights(weights, false),
      () => current && useSettingsPanel.getState().setDetectedWeights(useSettingsPanel.getState().detectedWeights, false),
    );
    return () => {
      current = false;
    };
  }, [stack, name]);
}

function ZoneEditor({ zone, options }: { zone: InterfaceTypographyZone; options: FontOption[] }) {
  const record = useConfigStore((s) => s.config.theme.typography[zone]);
  const updateTypography = useConfigStore((s) => s.updateTypography);
  const set = (partial: Partial<TypographyZone>) => updateTypography({ [zone]: partial });
  return (
    <SettingsGroup title={ZONE_TITLES[zone]}>
      <FontSelect
        label="Font"
        defaultLabel="(System Default)"
        options={options}
        localMark="(system)"
        current={resolveFontName(record.googleFont, record.fontFamily)}
        onChange={(name) => chooseZoneFont(useConfigStore, zone, name)}
        testId={`zone-font-${zone}`}
      />
      <TextInput label="Custom Font Stack" value={record.fontFamily} onChange={(e) => set({ fontFamily: e.currentTarget.value })} />
      <Group grow>
        <NumberField label="Size" value={record.fontSize} range={FONT_SIZE} onChange={(fontSize) => set({ fontSize })} />
        <WeightSelect label="Weight" value={record.fontWeight} onChange={(fontWeight) => set({ fontWeight })} />
      </Group>
    </SettingsGroup>
  );
}

export function FontsTab() {
  const googleFontsEnabled = useConfigStore((s) => s.config.features.googleFontsEnabled);
  const terminal = useConfigStore((s) => s.config.theme.terminal);
  const store = useConfigStore;
  const detected = useSettingsPanel((s) => s.detectedWeights);
  const checking = useSettingsPanel((s) => s.checkingWeights);
  const zoneOptions = fontOptions(googleFontsEnabled);
  const monoOptions = fontOptions(googleFontsEnabled, true);
  const terminalFont = resolveFontName(terminal.googleFont, terminal.fontFamily);
  useTerminalWeights(terminal.fontFamily, terminalFont);
  const fileWeights = weightsOf(terminalFont);
  const offered = fileWeights.length > 0 ? fileWeights : [...ALL_FONT_WEIGHTS];
  const weightData = offered.map((weight) => ({
    value: String(weight),
    label: detected.includes(weight) ? `${weight} (detected)` : String(weight),
  }));

  const setGoogleFonts = (enabled: boolean) => {
    const state = store.getState();
    const next = { ...state.config, features: { ...state.config.features, googleFontsEnabled: enabled } };
    // Off: the whole configuration takes its packed-font form in the same change.
    state.replaceConfig(!enabled ? sanitizeConfigFonts(next) : next);
  };

  return (
    <>
      <SettingsGroup
        title="V5 Whole-App Fonts"
        note="Copies font family, Google font, weight, spacing, and text transform across the shell, tabs, dock, settings, AI Help, and status bar while preserving each area's own size."
      >
        <Group>
          <Button onClick={() => shareZoneFontAcrossApp(store, "shell")}>Use Shell UI font across the app</Button>
          <Button onClick={() => shareZoneFontAcrossApp(store, "assistant")}>Use AI Help font across the app</Button>
        </Group>
      </SettingsGroup>
      {INTERFACE_TYPOGRAPHY_ZONES.map((zone) => (
        <ZoneEditor key={zone} zone={zone} options={zoneOptions} />
      ))}
      <SettingsGroup
        title="Google Fonts"
        note="Off by default. When disabled, the current theme is sanitized to bundled fonts and the selectors below only show bundled choices."
      >
        <Checkbox label="Enable Google Fonts loading" checked={googleFontsEnabled} onChange={(e) => setGoogleFonts(e.currentTarget.checked)} />
      </SettingsGroup>
      <SettingsGroup title="Terminal Font">
        <FontSelect
          label="Font"
          defaultLabel="(Default Mono)"
          options={monoOptions}
          localMark="(local)"
          current={terminalFont}
          onChange={(name) => chooseTerminalFont(store, name)}
          testId="terminal-font"
        />
        <TextInput
          label="Font Stack"
          value={terminal.fontFamily}
          onChange={(e) => store.getState().updateTerminalFontSettings({ fontFamily: e.currentTarget.value })}
        />
        <Group grow>
          <NumberField
            label="Size"
            value={terminal.fontSize}
            range={FONT_SIZE}
            onChange={(fontSize) => store.getState().updateTerminalFontSettings({ fontSize })}
          />
          <WeightSelect
            label="Weight"
            data={weightData}
            value={terminal.fontWeight}
            onChange={(fontWeight) => store.getState().updateTerminalFontSettings({ fontWeight })}
          />
          <WeightSelect
            label="Bold Weight"
            data={weightData}
            value={terminal.fontWeightBold || FALLBACK_BOLD_WEIGHT}
            onChange={(fontWeightBold) => store.getState().updateTerminalTheme({ fontWeightBold })}
          />
        </Group>
        <Checkbox
          label="Bold text uses bright ANSI colors"
          checked={terminal.drawBoldTextInBrightColors}
          onChange={(e) => store.getState().updateTerminalTheme({ drawBoldTextInBrightColors: e.currentTarget.checked })}
        />
        <Text size="xs" c="dimmed" data-testid="terminal-weights-note">
          {checking
            ? "Checking which weights render differently for this font..."
            : `Likely distinct weights in this app: ${detected.join(", ")}. This is a rendering heuristic, not an OS font inventory.`}
        </Text>
        <Text size="xs" c="dimmed">
          Dark backgrounds usually make the same terminal glyphs look heavier because canvas antialiasing blooms against dark pixels. If you want the thinner
          light-theme look, lower this weight here; browsers will often synthesize a lighter result even when the font only ships one real weight file.
        </Text>
        <Text size="xs" c="dimmed">
          Bold weight and bright-bold color handling come from xterm.js, so they affect terminal rendering directly rather than only the saved theme metadata.
        </Text>
        {fileWeights.length > 0 && (
          <>
            <Text size="xs" c="dimmed">{`Actual file weights for this font: ${fileWeights.join(", ")}.`}</Text>
            <Text size="xs" c="dimmed">{`Files: ${fileNamesOf(terminalFont).join(", ")}.`}</Text>
          </>
        )}
      </SettingsGroup>
    </>
  );
}
