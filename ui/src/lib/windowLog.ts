// Console logging for the window code until the shared logger module is in place; the three
// functions keep its signatures so switching is a change of this file only.
type Payload = unknown;

function line(scope: string, message: string): string {
  return `[marrowlark:${scope}] ${message}`;
}

export function logDebug(scope: string, message: string, payload?: Payload): void {
  if (payload === undefined) console.debug(line(scope, message));
  else console.debug(line(scope, message), payload);
}

export function logWarn(scope: string, message: string, payload?: Payload): void {
  if (payload === undefined) console.warn(line(scope, message));
  else console.warn(line(scope, message), payload);
}

export function logError(scope: string, message: string, payload?: Payload): void {
  if (payload === undefined) console.error(line(scope, message));
  else console.error(line(scope, message), payload);
}
