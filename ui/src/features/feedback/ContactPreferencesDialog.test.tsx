import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountWithMantine } from "../../lib/testMount";
import { CONTACT_PREFERENCES_KEY, forgetContactPreferencesForTests, readContactPreferences } from "./contactPreferences";
import { ContactPreferenceGate } from "./ContactPreferenceGate";

const notices = vi.hoisted(() => [] as { color: string; message: string }[]);
vi.mock("../../lib/notify", () => ({ notify: (color: string, message: string) => notices.push({ color, message }) }));

let root: Root | null = null;
const byTestId = <T extends HTMLElement>(id: string) => document.querySelector<T>(`[data-testid="${id}"]`);
const emailInput = () => byTestId<HTMLInputElement>("contact-preferences-email")!;
const click = (element: HTMLElement | null) => act(async () => element!.click());
const choose = (value: string) =>
  click(byTestId<HTMLElement>(`contact-preference-${value}`)!.querySelector("input") ?? byTestId(`contact-preference-${value}`));

async function typeEmail(value: string) {
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(emailInput(), value);
    emailInput().dispatchEvent(new Event("input", { bubbles: true }));
  });
}

/** The dialog's chunk has loaded and the modal shows. */
const shown = () => vi.waitFor(() => expect(byTestId("contact-preferences-email")).not.toBeNull());
/** The modal leaves after its closing transition. */
const closed = () => vi.waitFor(() => expect(byTestId("contact-preferences-save")).toBeNull());

beforeEach(() => {
  localStorage.clear();
  forgetContactPreferencesForTests();
  notices.length = 0;
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

describe("the contact preference question", () => {
  it("waits for a tab, refuses a sharing choice without a valid address, then saves and goes away", async () => {
    root = await mountWithMantine(<ContactPreferenceGate canAsk={false} />);
    expect(byTestId("contact-preferences-save")).toBeNull();
    await act(async () => root!.unmount());
    root = await mountWithMantine(<ContactPreferenceGate canAsk />);
    await shown();
    expect(emailInput().disabled).toBe(true);

    await choose("important-only");
    expect(emailInput().disabled).toBe(false);
    await click(byTestId("contact-preferences-save"));
    expect(notices).toEqual([{ color: "yellow", message: "Add a valid reply email, or choose Do not share email address if you want to skip this." }]);
    expect(readContactPreferences().onboardingComplete).toBe(false);

    await typeEmail("me@site");
    expect(byTestId("contact-preferences-hint")!.textContent).toBe("Enter a valid email address or choose Do not share email address.");
    await typeEmail(" me@site.example ");
    await click(byTestId("contact-preferences-save"));
    expect(notices.at(-1)).toEqual({ color: "teal", message: "Contact preference saved for this install." });
    expect(JSON.parse(localStorage.getItem(CONTACT_PREFERENCES_KEY)!)).toMatchObject({
      preference: "important-only",
      email: "me@site.example",
      onboardingComplete: true,
    });
    await closed();
  });

  it("skipping stores no address and asks no more", async () => {
    root = await mountWithMantine(<ContactPreferenceGate canAsk />);
    await shown();
    await choose("occasional-updates");
    await typeEmail("me@site.example");
    await click(byTestId("contact-preferences-skip"));
    expect(readContactPreferences()).toMatchObject({ preference: "do-not-share", email: "", onboardingComplete: true });
    expect(notices).toEqual([]);
    await closed();
  });
});
