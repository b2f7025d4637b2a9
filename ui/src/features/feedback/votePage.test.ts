import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { INSTALL_KEY_PREFIX, configureAnalytics, resetAnalyticsForTests } from "../../lib/usage";
import { CONTACT_PREFERENCES_KEY, forgetContactPreferencesForTests } from "./contactPreferences";
import { addVotePageQuery } from "./votePage";

const BASE = "https://marrowlark.app/mrlk-metrics";

function withContact(preference: string, email: string) {
  localStorage.setItem(CONTACT_PREFERENCES_KEY, JSON.stringify({ identityId: "ident-1", preference, email, onboardingComplete: true }));
  forgetContactPreferencesForTests();
}

beforeEach(() => {
  localStorage.clear();
  resetAnalyticsForTests();
  localStorage.setItem(`${INSTALL_KEY_PREFIX}.default`, "install-1");
  configureAnalytics({ enabled: true, endpointBaseUrl: BASE, profile: "default" });
});
// Configured analytics keep a flush timer armed; it must not outlive the file.
afterEach(() => resetAnalyticsForTests());

const keys = (address: string) => Object.fromEntries(new URL(address).searchParams);
const common = { mk_identity_id: "ident-1", mk_install_id: "install-1", mk_app_version: "0.9.3", mk_feedback_base: BASE };

describe("vote page address", () => {
  it.each([
    [
      "the site",
      "https://marrowlark.app/dsp/vote.html",
      "important-only",
      "me@x.example",
      { ...common, mk_contact_pref: "important-only", mk_email: "me@x.example" },
    ],
    [
      "its www form, other keys kept",
      "https://www.marrowlark.app/dsp/vote.html?lang=de",
      "occasional-updates",
      "me@x.example",
      { lang: "de", ...common, mk_contact_pref: "occasional-updates", mk_email: "me@x.example" },
    ],
    [
      "an address that carried an e-mail, not sharing",
      "https://marrowlark.app/dsp/vote.html?mk_email=old@x.example&mk_install_id=forged",
      "do-not-share",
      "",
      { ...common, mk_contact_pref: "do-not-share" },
    ],
  ])("on %s gets the keys", (_name, address, preference, email, expected) => {
    withContact(preference, email);
    expect(keys(addVotePageQuery(address, ` ${BASE} `))).toEqual(expected);
  });

  it.each([
    "https://elsewhere.example/dsp/vote.html",
    "https://marrowlark.app.evil.example/dsp/vote.html",
    "http://marrowlark.app/dsp/vote.html",
    "https://marrowlark.app/blog/vote.html",
    "not an address",
  ])("%s stays unchanged", (address) => {
    withContact("important-only", "me@x.example");
    expect(addVotePageQuery(address, BASE)).toBe(address);
  });

  it("leaves out the feedback base when it is blank", () => {
    withContact("do-not-share", "");
    expect(keys(addVotePageQuery("https://marrowlark.app/dsp/vote.html", "  "))).not.toHaveProperty("mk_feedback_base");
  });
});
