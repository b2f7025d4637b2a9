// App Look: the interface's colours, one picker per key (Panel BG writes all the panel surfaces).
import type { AppTheme, DeepPartial } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { ColorField, SettingsGroup } from "./controls";

type Picker = { label: string; read(app: AppTheme): string; write(color: string): DeepPartial<AppTheme> };

const key = <G extends keyof AppTheme>(group: G, name: keyof AppTheme[G] & string, label: string): Picker => ({
  label,
  read: (app) => String(app[group][name]),
  write: (color) => ({ [group]: { [name]: color } }) as DeepPartial<AppTheme>,
});

/** "Panel BG" is one colour for every panel surface. */
export function panelBackgroundChange(color: string): DeepPartial<AppTheme> {
  return {
    shell: { backgroundSecondary: color },
    presetDock: { background: color, headerBackground: color },
    settings: { background: color, headerBackground: color },
    assistant: { background: color, headerBackground: color },
  };
}

const GROUPS: Array<{ title: string; note?: string; pickers: Picker[] }> = [
  {
    title: "Shell Colors",
    pickers: [
      key("shell", "background", "Background"),
      key("shell", "border", "Border"),
      key("shell", "textMain", "Text"),
      key("shell", "textDim", "Text Dim"),
      key("shell", "accent", "Accent"),
      key("shell", "accentHover", "Accent Hover"),
      { label: "Panel BG", read: (app) => app.shell.backgroundSecondary, write: panelBackgroundChange },
    ],
  },
  {
    title: "Tab Colors",
    pickers: [
      key("tabs", "activeBackground", "Active BG"),
      key("tabs", "idleBackground", "Idle BG"),
      key("tabs", "activeBorder", "Active Border"),
      key("tabs", "textActive", "Text Active"),
    ],
  },
  {
    title: "Preset Panels",
    note: "Preset button label color still follows Shell Colors → Text Dim. These controls change the button surfaces and dock accent.",
    pickers: [
      key("presetDock", "buttonBackground", "Button BG"),
      key("presetDock", "buttonHover", "Button Hover"),
      key("presetDock", "widthAccent", "Dock Accent"),
    ],
  },
  {
    title: "Status Bar",
    pickers: [key("statusBar", "background", "Background"), key("statusBar", "text", "Text")],
  },
];

export function AppLookTab() {
  const app = useConfigStore((s) => s.config.theme.app);
  const update = useConfigStore((s) => s.updateAppTheme);
  return (
    <>
      {GROUPS.map((group) => (
        <SettingsGroup key={group.title} title={group.title} note={group.note}>
          <div className="settings-grid">
            {group.pickers.map((picker) => (
              <ColorField key={picker.label} label={picker.label} value={picker.read(app)} onChange={(color) => update(picker.write(color))} />
            ))}
          </div>
        </SettingsGroup>
      ))}
    </>
  );
}
