// What the terminal stores read from the rest of the interface: the configuration's shell and
// paste settings, the logger and the usage-event client. Each is a replaceable function, so the
// window's start-up points them at the configuration store, the logger and the metrics client, and
// tests at fakes.

export interface CustomShellProfile {
  id: string;
  label: string;
  command: string;
}

export type PasteModeSetting = "auto" | "direct" | "bracketed";

export type UsageProps = Record<string, string | number | boolean>;

export interface TerminalEnvironment {
  /** `window.defaultShell` of the configuration. */
  defaultShell(): string;
  /** `window.customShellProfiles` of the configuration. */
  customShellProfiles(): CustomShellProfile[];
  /** `keyboard.pasteMode` of the configuration. */
  pasteMode(): PasteModeSetting;
  logError(scope: string, message: string, payload?: unknown): void;
  trackEvent(name: string, props: UsageProps): void;
}

function consoleError(scope: string, message: string, payload?: unknown): void {
  if (payload === undefined) console.error(`[marrowlark:${scope}] ${message}`);
  else console.error(`[marrowlark:${scope}] ${message}`, payload);
}

const defaults: TerminalEnvironment = {
  defaultShell: () => "default",
  customShellProfiles: () => [],
  pasteMode: () => "auto",
  logError: consoleError,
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
