// Plain JSON objects as stored and received: the test for one, and the keys never to copy.

/** An object made by a JSON text or a literal: not a list, not an instance of a class. */
export function isPlainObject(value: unknown): value is Record<string, unknown> {
  if (value === null || typeof value !== "object" || Array.isArray(value)) return false;
  const proto = Object.getPrototypeOf(value);
  return proto === Object.prototype || proto === null;
}

/** Keys that would reach an object's prototype instead of the object itself. */
export const FORBIDDEN_KEYS = new Set(["__proto__", "constructor", "prototype"]);
