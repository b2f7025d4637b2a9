// The once-asked contact preference: whether a reply e-mail goes with feedback and to the vote
// page. One record in web storage, read once per window and kept in memory.
import { useSyncExternalStore } from "react";

export const CONTACT_PREFERENCES_KEY = "marrowlark.contact-preferences.v1";
/** Longest reply e-mail kept (longer than any real address, short enough for a form field). */
export const MAX_EMAIL_LENGTH = 160;
/** The stored record is indented like this so a person can read it in the storage inspector. */
const JSON_INDENT = 2;

export type ContactPreference = "important-only" | "occasional-updates" | "do-not-share";
export const CONTACT_PREFERENCE_VALUES: readonly ContactPreference[] = ["important-only", "occasional-updates", "do-not-share"];
const DEFAULT_PREFERENCE: ContactPreference = "do-not-share";

export interface ContactPreferences {
  identityId: string;
  email: string;
  preference: ContactPreference;
  onboardingComplete: boolean;
  updatedAt: string | null;
}

const EMAIL_PATTERN = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export const cleanEmail = (text: string) => text.trim().slice(0, MAX_EMAIL_LENGTH);

export function isValidEmail(text: string): boolean {
  return EMAIL_PATTERN.test(cleanEmail(text));
}

function storage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The record as stored, with every field brought within its rules. */
export function normalizeContactPreferences(value: unknown, current: ContactPreference = DEFAULT_PREFERENCE): ContactPreferences {
  const raw = value !== null && typeof value === "object" && !Array.isArray(value) ? (value as Record<string, unknown>) : {};
  const identityId = typeof raw.identityId === "string" && raw.identityId.trim() !== "" ? raw.identityId : crypto.randomUUID();
  const preference = CONTACT_PREFERENCE_VALUES.includes(raw.preference as ContactPreference) ? (raw.preference as ContactPreference) : current;
  const email = preference === "do-not-share" || typeof raw.email !== "string" ? "" : cleanEmail(raw.email);
  const updatedAt = typeof raw.updatedAt === "string" && raw.updatedAt.trim() !== "" ? raw.updatedAt : null;
  return { identityId, email, preference, onboardingComplete: raw.onboardingComplete === true, updatedAt };
}

function store(record: ContactPreferences): void {
  try {
    storage()?.setItem(CONTACT_PREFERENCES_KEY, JSON.stringify(record, null, JSON_INDENT));
  } catch {
    // A full or refused storage: the record stays in memory for this window.
  }
}

let record: ContactPreferences | null = null;
const listeners = new Set<() => void>();

function load(): ContactPreferences {
  let stored: unknown = null;
  try {
    stored = JSON.parse(storage()?.getItem(CONTACT_PREFERENCES_KEY) ?? "null");
  } catch {
    stored = null;
  }
  const loaded = normalizeContactPreferences(stored);
  // Written back at once, so an identity id made here is the one every later read finds.
  if (storage()) store(loaded);
  return loaded;
}

export function readContactPreferences(): ContactPreferences {
  record ??= load();
  return record;
}

export function updateContactPreferences(change: Partial<Pick<ContactPreferences, "preference" | "email" | "onboardingComplete">>): ContactPreferences {
  const current = readContactPreferences();
  const next = normalizeContactPreferences({ ...current, ...change, updatedAt: new Date().toISOString() }, current.preference);
  record = next;
  store(next);
  for (const listener of listeners) listener();
  return next;
}

/** The address offered as the reply contact: none while the user chose not to share one. */
export function replyEmail(preferences: ContactPreferences = readContactPreferences()): string {
  return preferences.preference === "do-not-share" ? "" : preferences.email;
}

export function subscribeContactPreferences(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export function useContactPreferences(): ContactPreferences {
  return useSyncExternalStore(subscribeContactPreferences, readContactPreferences);
}

export function forgetContactPreferencesForTests(): void {
  record = null;
  listeners.clear();
}
