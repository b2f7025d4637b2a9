// Where the active profile's configuration file lives.
import { Code } from "@mantine/core";
import { SettingsGroup } from "./controls";
import { useSettingsPanel } from "./settingsWindow";

export function ConfigLocationSection() {
  const path = useSettingsPanel((s) => s.configPath);
  return (
    <SettingsGroup title="Config Location">
      <Code data-testid="settings-config-path">{path}</Code>
    </SettingsGroup>
  );
}
