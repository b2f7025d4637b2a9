// Layout: tab sizes, the status bar's height, panel density and the left dock's auto-hide.
import { Checkbox, SegmentedControl } from "@mantine/core";
import type { LayoutConfig } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { NumberField, SettingsGroup, type NumberRange } from "./controls";

const TAB_FIELDS: Array<{ key: "height" | "paddingX" | "gap" | "radius"; label: string; range: NumberRange }> = [
  { key: "height", label: "Height", range: { min: 28, max: 60, fallback: 36 } },
  { key: "paddingX", label: "Padding X", range: { min: 4, max: 24, fallback: 10 } },
  { key: "gap", label: "Gap", range: { min: 0, max: 16, fallback: 4 } },
  { key: "radius", label: "Radius", range: { min: 0, max: 12, fallback: 4 } },
];
const STATUS_HEIGHT: NumberRange = { min: 18, max: 40, fallback: 24 };
const GAP_SCALE: NumberRange = { min: 0.5, max: 2, step: 0.25, fallback: 1 };
const AUTO_HIDE_MS: NumberRange = { min: 500, max: 30_000, step: 250, fallback: 4000, clamp: true };
const REST_OPACITY: NumberRange = { min: 0.2, max: 1, step: 0.05, fallback: 0.35, clamp: true };
const DENSITIES = [
  { value: "compact", label: "Compact" },
  { value: "default", label: "Default" },
  { value: "spacious", label: "Spacious" },
];

export function LayoutTab() {
  const app = useConfigStore((s) => s.config.theme.app);
  const layout = useConfigStore((s) => s.config.layout);
  const updateAppTheme = useConfigStore((s) => s.updateAppTheme);
  const updateConfig = useConfigStore((s) => s.updateConfig);
  const setLayout = (partial: Partial<LayoutConfig>) => updateConfig({ layout: partial });
  const autoHide = layout.leftPresetDockAutoHide;

  return (
    <>
      <SettingsGroup title="Tab Styling">
        <div className="settings-grid">
          {TAB_FIELDS.map((field) => (
            <NumberField
              key={field.key}
              label={field.label}
              value={app.tabs[field.key]}
              range={field.range}
              onChange={(value) => updateAppTheme({ tabs: { [field.key]: value } })}
              testId={`layout-tabs-${field.key}`}
            />
          ))}
        </div>
      </SettingsGroup>
      <SettingsGroup title="Status Bar">
        <NumberField label="Height" value={app.statusBar.height} range={STATUS_HEIGHT} onChange={(height) => updateAppTheme({ statusBar: { height } })} />
      </SettingsGroup>
      <SettingsGroup title="Panel Density">
        <SegmentedControl
          data={DENSITIES}
          value={app.layout.panelDensity}
          onChange={(panelDensity) => updateAppTheme({ layout: { panelDensity: panelDensity as typeof app.layout.panelDensity } })}
        />
        <NumberField label="Gap Scale" value={app.layout.gapScale} range={GAP_SCALE} onChange={(gapScale) => updateAppTheme({ layout: { gapScale } })} />
      </SettingsGroup>
      <SettingsGroup title="Left Panel Auto-Hide">
        <Checkbox
          label="Auto-hide the left preset dock on mouse-leave"
          checked={autoHide}
          onChange={(event) => setLayout({ leftPresetDockAutoHide: event.currentTarget.checked })}
        />
        <div className={autoHide ? undefined : "settings-dimmed"}>
          <div className="settings-grid">
            <NumberField
              label="Idle before fade (ms)"
              value={layout.leftPresetDockAutoHideMs}
              range={AUTO_HIDE_MS}
              onChange={(leftPresetDockAutoHideMs) => setLayout({ leftPresetDockAutoHideMs })}
            />
            <NumberField
              label="Rest-state opacity"
              value={layout.leftPresetDockOpacity}
              range={REST_OPACITY}
              onChange={(leftPresetDockOpacity) => setLayout({ leftPresetDockOpacity })}
            />
          </div>
        </div>
      </SettingsGroup>
    </>
  );
}
