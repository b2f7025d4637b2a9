// Terminal: colour scheme mode, the terminal's colours and font, the gradient background and the
// 16 ANSI colours with a preview.
import { ActionIcon, Checkbox, Group, SegmentedControl, Select, Slider, Text, TextInput } from "@mantine/core";
import { useEffect } from "react";
import type { AnsiColors, GradientType, ThemeMode } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { gradientStops } from "../themes/gradient";
import { ColorField, NumberField, SettingsGroup, type NumberRange } from "./controls";
import { useSettingsPanel } from "./settingsWindow";

const FONT_SIZE: NumberRange = { min: 8, max: 40, fallback: 14 };
const ANGLE: NumberRange = { min: 0, max: 360, fallback: 135 };
const SPEED = { min: 2, max: 60, step: 1 };
// A new stop copies the last one; with none this one.
const NEW_STOP_FALLBACK = "#ffffff";
// The editor never goes below two stops: a gradient needs two.
export const MIN_GRADIENT_STOPS = 2;

const MODES: Array<{ value: ThemeMode; label: string }> = [
  { value: "system", label: "System" },
  { value: "dark", label: "Dark" },
  { value: "light", label: "Light" },
];
const TYPES: Array<{ value: GradientType; label: string }> = [
  { value: "linear", label: "Linear" },
  { value: "radial", label: "Radial" },
  { value: "conic", label: "Conic" },
  { value: "repeating-linear", label: "Repeating Linear" },
  { value: "repeating-radial", label: "Repeating Radial" },
  { value: "repeating-conic", label: "Repeating Conic" },
];
const POSITIONS = ["center", "top", "bottom", "left", "right", "top left", "top right", "bottom left", "bottom right"].map((value) => ({
  value,
  label: value.replace(/\b\w/g, (c) => c.toUpperCase()),
}));
const SHAPES = [
  { value: "circle", label: "Circle" },
  { value: "ellipse", label: "Ellipse" },
];
const ANSI_KEYS: Array<{ key: keyof AnsiColors; label: string; sample: string }> = (
  ["black", "red", "green", "yellow", "blue", "magenta", "cyan", "white"] as const
).flatMap((name, i) => {
  const samples = ["blk", "red", "grn", "ylw", "blu", "mag", "cyn", "wht"];
  const title = name[0]!.toUpperCase() + name.slice(1);
  return [{ key: name, label: title, sample: samples[i]! }];
});
const BRIGHT_KEYS = ANSI_KEYS.map(({ key, label, sample }) => ({
  key: `bright${key[0]!.toUpperCase()}${key.slice(1)}` as keyof AnsiColors,
  label: `Bright ${label}`,
  sample: `b-${sample}`,
}));

const hasAngle = (type: GradientType) => !type.includes("radial");
const hasPosition = (type: GradientType) => type.includes("radial") || type.includes("conic");
const hasShape = (type: GradientType) => type.includes("radial");

/** The stops after adding a copy of the last one, or removing stop `index` (never below two). */
export function addGradientStop(stops: readonly string[]): string[] {
  return [...stops, stops[stops.length - 1] ?? NEW_STOP_FALLBACK];
}
export function removeGradientStop(stops: readonly string[], index: number): string[] {
  if (stops.length <= MIN_GRADIENT_STOPS) return [...stops];
  return stops.filter((_, i) => i !== index);
}

function GradientSection() {
  const terminal = useConfigStore((s) => s.config.theme.terminal);
  const update = useConfigStore((s) => s.updateTerminalTheme);
  const type = terminal.gradientType;
  const stops = gradientStops(terminal);
  const setStops = (gradientColors: string[]) => update({ gradientColors });

  return (
    <SettingsGroup title="Gradient">
      <Checkbox label="Animate Gradient" checked={terminal.gradientAnimation} onChange={(e) => update({ gradientAnimation: e.currentTarget.checked })} />
      {terminal.gradientAnimation && (
        <div>
          <Text size="sm">{`Speed: ${terminal.gradientSpeed}s`}</Text>
          <Slider
            {...SPEED}
            value={terminal.gradientSpeed}
            thumbLabel={`Speed: ${terminal.gradientSpeed}s`}
            onChange={(gradientSpeed) => update({ gradientSpeed })}
          />
        </div>
      )}
      <Select label="Type" data={TYPES} value={type} allowDeselect={false} onChange={(value) => value && update({ gradientType: value as GradientType })} />
      {hasAngle(type) && (
        <NumberField label="Angle (deg)" value={terminal.gradientAngle} range={ANGLE} onChange={(gradientAngle) => update({ gradientAngle })} />
      )}
      {hasPosition(type) && (
        <Select
          label="Position"
          data={POSITIONS}
          value={terminal.gradientRadialPosition}
          allowDeselect={false}
          onChange={(value) => value && update({ gradientRadialPosition: value })}
        />
      )}
      {hasShape(type) && (
        <Select
          label="Shape"
          data={SHAPES}
          value={terminal.gradientRadialShape}
          allowDeselect={false}
          onChange={(value) => value && update({ gradientRadialShape: value as "circle" | "ellipse" })}
        />
      )}
      <Text size="sm" fw={600}>
        Color Stops
      </Text>
      {stops.map((stop, index) => (
        <Group key={index} gap="xs" align="flex-end">
          <ColorField label={String(index + 1)} value={stop} onChange={(color) => setStops(stops.map((s, i) => (i === index ? color : s)))} />
          <ActionIcon
            variant="default"
            aria-label={`Remove stop ${index + 1}`}
            disabled={stops.length <= MIN_GRADIENT_STOPS}
            onClick={() => setStops(removeGradientStop(stops, index))}
          >
            −
          </ActionIcon>
        </Group>
      ))}
      <ActionIcon variant="default" aria-label="Add stop" onClick={() => setStops(addGradientStop(stops))}>
        +
      </ActionIcon>
      {type.startsWith("repeating-") && (
        <Text size="xs" c="dimmed">
          Repeating gradients tile the stop sequence. Stops are auto-spaced across a 30% window.
        </Text>
      )}
      {type.includes("conic") && (
        <Text size="xs" c="dimmed">
          Animation shifts the background origin — most visible with linear and radial types.
        </Text>
      )}
    </SettingsGroup>
  );
}

function AnsiSection() {
  const ansi = useConfigStore((s) => s.config.theme.terminal.ansiColors);
  const background = useConfigStore((s) => s.config.theme.terminal.background);
  const update = useConfigStore((s) => s.updateTerminalTheme);
  const all = [...ANSI_KEYS, ...BRIGHT_KEYS];
  return (
    <SettingsGroup
      title="ANSI Colors"
      note="This preview updates immediately. Terminal themes can override all 16 ANSI colors, and those colors only show up in terminal output that actually uses ANSI escapes."
    >
      <Group gap={6}>
        {all.map(({ key, label, sample }) => (
          <span key={key} className="settings-ansi-chip" title={label} style={{ background }}>
            <span className="settings-ansi-swatch" style={{ background: ansi[key] }} />
            <span className="settings-ansi-sample" style={{ color: ansi[key] }}>
              {sample}
            </span>
          </span>
        ))}
      </Group>
      <div className="settings-grid">
        {all.map(({ key, label }) => (
          <ColorField key={key} label={label} value={ansi[key]} onChange={(color) => update({ ansiColors: { [key]: color } })} />
        ))}
      </div>
    </SettingsGroup>
  );
}

export function TerminalTab() {
  const mode = useConfigStore((s) => s.config.theme.mode);
  const terminal = useConfigStore((s) => s.config.theme.terminal);
  const updateTheme = useConfigStore((s) => s.updateTheme);
  const update = useConfigStore((s) => s.updateTerminalTheme);
  const updateFonts = useConfigStore((s) => s.updateTerminalFontSettings);

  // The Advanced tab's default-shell choice lists the discovered shells once this tab was shown.
  useEffect(() => {
    useSettingsPanel.getState().loadShells();
  }, []);

  return (
    <>
      <SettingsGroup title="Theme Mode">
        <SegmentedControl data={MODES} value={mode} onChange={(value) => updateTheme({ mode: value as ThemeMode })} />
      </SettingsGroup>
      <SettingsGroup title="Terminal">
        <div className="settings-grid">
          <ColorField label="Background" value={terminal.background} onChange={(background) => update({ background })} testId="terminal-background" />
          <ColorField label="Foreground" value={terminal.foreground} onChange={(foreground) => update({ foreground })} />
          <ColorField label="Cursor" value={terminal.cursor} onChange={(cursor) => update({ cursor })} />
        </div>
        <TextInput label="Terminal Font Family" value={terminal.fontFamily} onChange={(event) => updateFonts({ fontFamily: event.currentTarget.value })} />
        <NumberField
          label="Font Size"
          value={terminal.fontSize}
          range={FONT_SIZE}
          onChange={(fontSize) => updateFonts({ fontSize })}
          testId="terminal-font-size"
        />
        <Checkbox label="Cursor Blink" checked={terminal.cursorBlink} onChange={(e) => update({ cursorBlink: e.currentTarget.checked })} />
        <Checkbox
          label="Terminal Gradient Background"
          checked={terminal.useGradient}
          onChange={(e) => update({ useGradient: e.currentTarget.checked })}
          data-testid="terminal-use-gradient"
        />
      </SettingsGroup>
      {terminal.useGradient && <GradientSection />}
      <AnsiSection />
    </>
  );
}
