// Advanced tab: the Quick Secrets switches. The vault and its key live in the main window only;
// a change here reaches it through the configuration sync, where switching the vault off hides the
// panel and so locks it at once, and a new auto-lock time restarts its countdown.
import { Checkbox, NumberInput, Text } from "@mantine/core";
import { useConfigStore } from "../../stores/configStore";
import { AUTO_LOCK_DEFAULT_MINUTES, AUTO_LOCK_MAX_MINUTES } from "../secretVault/vaultStore";
import { SettingsGroup } from "./controls";

/**
 * What the auto-lock field stores: the typed number held to 0–240, else 15. An empty field is the
 * default too: 0 means "never", which a cleared field must not turn on by itself.
 */
export function autoLockMinutesFromField(value: number | string): number {
  const text = typeof value === "number" ? null : value.trim();
  const minutes = text === null ? (value as number) : text === "" ? Number.NaN : Number(text);
  if (!Number.isFinite(minutes)) return AUTO_LOCK_DEFAULT_MINUTES;
  return Math.min(Math.max(minutes, 0), AUTO_LOCK_MAX_MINUTES);
}

export function QuickSecretsSection() {
  const enabled = useConfigStore((s) => s.config.features.secretVaultEnabled);
  const minutes = useConfigStore((s) => s.config.features.secretVaultAutoLockMinutes);
  const updateConfig = useConfigStore((s) => s.updateConfig);

  return (
    <SettingsGroup title="Quick Secrets" testId="settings-quick-secrets">
      <Checkbox
        label="Enable Quick Secrets Vault"
        checked={enabled}
        onChange={(event) => updateConfig({ features: { secretVaultEnabled: event.currentTarget.checked } })}
      />
      <Text size="xs" c="dimmed">
        Shows or hides the encrypted secrets panel in the left dock. If you turn it off while unlocked, the vault is locked immediately.
      </Text>
      <NumberInput
        label="Quick Secrets Auto-Lock"
        value={minutes}
        min={0}
        max={AUTO_LOCK_MAX_MINUTES}
        step={1}
        decimalScale={0}
        disabled={!enabled}
        onChange={(value) => updateConfig({ features: { secretVaultAutoLockMinutes: autoLockMinutesFromField(value) } })}
      />
      <Text size="xs" c="dimmed">
        Set how many minutes the unlock code stays active after you open the vault. Use 0 to require manual locking only.
      </Text>
    </SettingsGroup>
  );
}
