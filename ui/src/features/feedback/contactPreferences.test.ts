import { beforeEach, describe, expect, it } from "vitest";
import {
  CONTACT_PREFERENCES_KEY,
  forgetContactPreferencesForTests,
  isValidEmail,
  readContactPreferences,
  replyEmail,
  updateContactPreferences,
} from "./contactPreferences";

const stored = () => JSON.parse(localStorage.getItem(CONTACT_PREFERENCES_KEY) ?? "null");

beforeEach(() => {
  localStorage.clear();
  forgetContactPreferencesForTests();
});

describe("contact preferences", () => {
  it.each([
    ["nothing stored", null, { email: "", preference: "do-not-share", onboardingComplete: false, updatedAt: null }],
    ["an unknown choice", { identityId: "id-1", preference: "weekly", email: "a@b.co" }, { identityId: "id-1", preference: "do-not-share", email: "" }],
    [
      "a blank id and time",
      { identityId: "  ", preference: "important-only", email: " a@b.co ", updatedAt: " " },
      { preference: "important-only", email: "a@b.co", updatedAt: null },
    ],
    ["a long address", { preference: "occasional-updates", email: `${"x".repeat(200)}@b.co` }, { email: "x".repeat(160) }],
    ["not an object", "[1,2]", { preference: "do-not-share", onboardingComplete: false }],
  ])("reads %s within the rules and writes it back at once", (_name, record, expected) => {
    if (record !== null) localStorage.setItem(CONTACT_PREFERENCES_KEY, typeof record === "string" ? record : JSON.stringify(record));
    const read = readContactPreferences();
    expect(read).toMatchObject(expected);
    expect(read.identityId.trim()).not.toBe("");
    expect(stored()).toEqual(read);
    expect(localStorage.getItem(CONTACT_PREFERENCES_KEY)).toContain('\n  "identityId"');
  });

  it("keeps the identity, stamps changes and offers no reply address while not sharing", () => {
    const first = readContactPreferences();
    const shared = updateContactPreferences({ preference: "important-only", email: "me@site.example", onboardingComplete: true });
    expect(shared).toMatchObject({ identityId: first.identityId, onboardingComplete: true });
    expect(shared.updatedAt).not.toBeNull();
    expect(replyEmail()).toBe("me@site.example");
    expect(updateContactPreferences({ preference: "do-not-share" }).email).toBe("");
    expect(replyEmail()).toBe("");
  });

  it.each([
    ["me@site.example", true],
    ["  me@site.example  ", true],
    ["me@site", false],
    ["me site@x.example", false],
    ["a@b@c.example", false],
    ["", false],
  ])("%j is a valid address: %s", (text, valid) => expect(isValidEmail(text)).toBe(valid));
});
