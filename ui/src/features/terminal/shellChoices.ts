// The shells a user can open: the host's detected shells merged with the custom shell profiles.
import type { ShellInfo } from "../../host/commands";
import type { CustomShellProfile } from "../../config/schema";

export interface ShellChoice {
  id: string;
  label: string;
  command: string;
  source: "detected" | "custom";
}

/** Two command lines name the same shell when they match without surrounding blanks, ignoring case. */
export function shellCommandKey(command: string): string {
  return command.trim().toLocaleLowerCase();
}

export function shellChoices(info: ShellInfo | null | undefined, customProfiles: readonly CustomShellProfile[]): ShellChoice[] {
  const choices: ShellChoice[] = [];
  const positions = new Map<string, number>();

  for (const shell of info?.availableShells ?? []) {
    const label = shell.label.trim();
    const command = shell.command.trim();
    if (!label || !command) continue;
    const key = shellCommandKey(command);
    if (positions.has(key)) continue;
    positions.set(key, choices.length);
    choices.push({ id: `detected:${key}`, label, command, source: "detected" });
  }

  for (const profile of customProfiles) {
    const label = profile.label.trim();
    const command = profile.command.trim();
    if (!profile.id || !label || !command) continue;
    const choice: ShellChoice = { id: profile.id, label, command, source: "custom" };
    const key = shellCommandKey(command);
    const at = positions.get(key);
    if (at === undefined) {
      positions.set(key, choices.length);
      choices.push(choice);
    } else {
      choices[at] = choice;
    }
  }
  return choices;
}
