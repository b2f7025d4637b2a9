// Taking a temporary look back out of a configuration that may have been edited meanwhile: what
// still holds the previewed value gets the value from before the preview; what the user changed
// since keeps the change.
import { isPlainObject } from "./normalize";

function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  return JSON.stringify(a) === JSON.stringify(b);
}

/** `current` with every value that still equals `previewed` set back to `before`. */
export function revertPreviewed<T>(current: T, previewed: unknown, before: unknown): T {
  if (same(current, previewed)) return before as T;
  if (!isPlainObject(current) || !isPlainObject(previewed) || !isPlainObject(before)) return current;
  const result: Record<string, unknown> = { ...current };
  for (const key of Object.keys(current)) {
    if (!(key in previewed)) continue;
    if (key in before) result[key] = revertPreviewed(current[key], previewed[key], before[key]);
    else if (same(current[key], previewed[key])) delete result[key];
  }
  return result as T;
}
