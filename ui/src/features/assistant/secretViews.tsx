// The views' side of keeping API keys hidden: the key field, which never reveals what it holds,
// and the mask every shown text goes through.
import { TextInput } from "@mantine/core";
import { useConfigStore } from "../../stores/configStore";
import { maskKnownSecrets } from "../../lib/secretMask";

/** A masking function that follows the configuration's keys (the view renders again when they change). */
export function useSecretMask(): (text: string) => string {
  useConfigStore((state) => state.config.assistant.apiKey);
  useConfigStore((state) => state.config.assistant.namedProviders);
  return maskKnownSecrets;
}

/** A password field for an API key, without a button that shows it. */
export function ApiKeyInput(props: { label: string; value: string; testId?: string; placeholder?: string; onChange(value: string): void }) {
  return (
    <TextInput
      size="xs"
      type="password"
      autoComplete="off"
      spellCheck={false}
      label={props.label}
      placeholder={props.placeholder}
      value={props.value}
      data-testid={props.testId}
      onChange={(event) => props.onChange(event.currentTarget.value)}
    />
  );
}
