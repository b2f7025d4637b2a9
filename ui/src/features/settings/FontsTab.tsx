// Fonts: one editor per interface zone, the Google Fonts switch and the terminal's font. The
// font choices of the font registry join these fields when it exists.
import { Button, Checkbox, Group, Select, TextInput } from "@mantine/core";
import { INTERFACE_TYPOGRAPHY_ZONES, type InterfaceTypographyZone, type TypographyZone } from "../../config/schema";
import { packedFontSanitizer } from "../../config/fontSanitizer";
import { useConfigStore } from "../../stores/configStore";
import { shareZoneFontAcrossApp } from "../themes/applyTheme";
import { NumberField, SettingsGroup, type NumberRange } from "./controls";

const ZONE_TITLES: Record<InterfaceTypographyZone, string> = {
  shell: "Shell (UI)",
  tabs: "Tabs",
  presetDock: "Command Dock",
  settings: "Settings Dialog",
  assistant: "AI Help Window",
  statusBar: "Status Bar",
};
const FONT_SIZE: NumberRange = { min: 8, max: 32, fallback: 14 };
const WEIGHTS = Array.from({ length: 9 }, (_, i) => String((i + 1) * 100));
const FALLBACK_WEIGHT = 400;
const FALLBACK_BOLD_WEIGHT = 700;

function WeightSelect({ label, value, onChange }: { label: string; value: number; onChange(weight: number): void }) {
  return (
    <Select
      label={label}
      data={WEIGHTS}
      value={String(value)}
      allowDeselect={false}
      onChange={(next) => onChange(next ? Number(next) : FALLBACK_WEIGHT)}
    />
  );
}

function ZoneEditor({ zone }: { zone: InterfaceTypographyZone }) {
  const record = useConfigStore((s) => s.config.theme.typography[zone]);
  const updateTypography = useConfigStore((s) => s.updateTypography);
  const set = (partial: Partial<TypographyZone>) => updateTypography({ [zone]: partial });
  return (
    <SettingsGroup title={ZONE_TITLES[zone]}>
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

  const setGoogleFonts = (enabled: boolean) => {
    const state = store.getState();
    const next = { ...state.config, features: { ...state.config.features, googleFontsEnabled: enabled } };
    // Off: the whole configuration takes its packed-font form in the same change.
    state.replaceConfig(!enabled && packedFontSanitizer ? packedFontSanitizer(next) : next);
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
        <ZoneEditor key={zone} zone={zone} />
      ))}
      <SettingsGroup
        title="Google Fonts"
        note="Off by default. When disabled, the current theme is sanitized to bundled fonts and the selectors below only show bundled choices."
      >
        <Checkbox label="Enable Google Fonts loading" checked={googleFontsEnabled} onChange={(e) => setGoogleFonts(e.currentTarget.checked)} />
      </SettingsGroup>
      <SettingsGroup title="Terminal Font">
        <TextInput
          label="Font Stack"
          value={terminal.fontFamily}
          onChange={(e) => store.getState().updateTerminalFontSettings({ fontFamily: e.currentTarget.value })}
        />
        <Group grow>
          <NumberField label="Size" value={terminal.fontSize} range={FONT_SIZE} onChange={(fontSize) => store.getState().updateTerminalFontSettings({ fontSize })} />
          <WeightSelect label="Weight" value={terminal.fontWeight} onChange={(fontWeight) => store.getState().updateTerminalFontSettings({ fontWeight })} />
          <WeightSelect
            label="Bold Weight"
            value={terminal.fontWeightBold || FALLBACK_BOLD_WEIGHT}
            onChange={(fontWeightBold) => store.getState().updateTerminalTheme({ fontWeightBold })}
          />
        </Group>
        <Checkbox
          label="Bold text uses bright ANSI colors"
          checked={terminal.drawBoldTextInBrightColors}
          onChange={(e) => store.getState().updateTerminalTheme({ drawBoldTextInBrightColors: e.currentTarget.checked })}
        />
      </SettingsGroup>
    </>
  );
}
