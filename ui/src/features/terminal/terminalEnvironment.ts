// What the terminal stores read from the rest of the interface: the configuration's shell and
// paste settings, the logger and the usage-event client. Each is a replaceable function, read at
// every use; tests put fakes in place.
import type { CustomShellProfile, KeyboardConfig } from "../../config/schema";
import { logError } from "../../lib/logger";
import { useConfigStore } from "../../stores/configStore";

export type { CustomShellProfile };
export type PasteModeSetting = KeyboardConfig["pasteMode"];
export type UsageProps = Record<string, string | number | boolean>;

export interface TerminalEnvironment {
  /** `window.defaultShell` of the configuration. */
  defaultShell(): string;
  /** `window.customShellProfiles` of the configuration. */
  customShellProfiles(): CustomShellProfile[];
  /** `keyboard.pasteMode` of the configuration. */
  pasteMode(): PasteModeSetting;
  logError(scope: string, message: string, payload?: unknown): void;
  /** The usage-event client; the main window's start-up connects it. */
  trackEvent(name: string, props: UsageProps): void;
}

const config = () => useConfigStore.getState().config;

const defaults: TerminalEnvironment = {
  defaultShell: () => config().window.defaultShell,
  customShellProfiles: () => config().window.customShellProfiles,
  pasteMode: () => config().keyboard.pasteMode,
  logError,
  trackEvent: () => {},
};

let current: TerminalEnvironment = { ...defaults };

export function terminalEnvironment(): TerminalEnvironment {
  return current;
}

/** Replaces some of the functions; the others stay as they are. */
export function configureTerminalEnvironment(parts: Partial<TerminalEnvironment>): void {
  current = { ...current, ...parts };
}

export function resetTerminalEnvironment(): void {
  current = { ...defaults };
}
