// Typed wrappers of the host's commands: one function per command, answer passed on unchanged.
import { invoke } from "./bridge";

export function getSystemLocale(): Promise<string | null> {
  return invoke<string | null>("get_system_locale");
}
