import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { CONTACT_PREFERENCES_KEY, forgetContactPreferencesForTests } from "./contactPreferences";
import { FEEDBACK_TIMEOUT_MS, buildFeedbackRequest, sendFeedback } from "./feedback";

const BASE = "https://site.test/mrlk-metrics/";
const identity = { installId: "inst", sessionId: "sess", appVersion: "0.9.3", os: "linux", locale: "en-US" };
const contact = (preference: "important-only" | "do-not-share", email: string) => ({
  identityId: "ident",
  preference,
  email,
  onboardingComplete: true,
  updatedAt: null,
});

beforeEach(() => {
  localStorage.clear();
  forgetContactPreferencesForTests();
});

afterEach(() => {
  vi.useRealTimers();
  vi.unstubAllGlobals();
});

describe("the feedback request", () => {
  it.each([
    ["a typed contact wins", contact("important-only", "saved@x.example"), " typed@x.example ", "typed@x.example"],
    ["the saved reply address fills an empty contact", contact("important-only", "saved@x.example"), "", "saved@x.example"],
    ["nothing when the user shares no address", contact("do-not-share", ""), "", ""],
  ])("%s", (_name, stored, typed, expected) => {
    const request = buildFeedbackRequest({ category: "bug-report", contact: typed, message: "  broken  " }, identity, stored);
    expect(request).toEqual({
      installId: "inst",
      sessionId: "sess",
      category: "bug-report",
      message: "broken",
      contact: expected,
      appVersion: "0.9.3",
      meta: { os: "linux", locale: "en-US", identityId: "ident", replyPreference: stored.preference },
    });
  });

  it("cuts a long message to its first 2,000 characters", () => {
    const message = "a".repeat(2_000) + "b".repeat(500);
    expect(buildFeedbackRequest({ category: "other", contact: "", message }, identity, contact("do-not-share", "")).message).toBe("a".repeat(2_000));
  });
});

describe("sending", () => {
  it.each([
    ["no endpoint", "  //", "hi", "Feedback endpoint is not configured right now."],
    ["a blank message", BASE, "   ", "Add a message before sending feedback."],
  ])("refuses %s before any request", async (_name, base, message, error) => {
    vi.stubGlobal("fetch", vi.fn());
    await expect(sendFeedback(base, { category: "other", contact: "", message })).rejects.toThrow(error);
    expect(fetch).not.toHaveBeenCalled();
  });

  it("posts JSON and answers the reply, or the status as the failure", async () => {
    localStorage.setItem(CONTACT_PREFERENCES_KEY, JSON.stringify(contact("important-only", "saved@x.example")));
    const fetchMock = vi.fn(async () => new Response('{"ok":true}', { status: 200 }));
    vi.stubGlobal("fetch", fetchMock);
    await expect(sendFeedback(BASE, { category: "ui-idea", contact: "", message: "idea" })).resolves.toEqual({ ok: true });
    const [url, init] = fetchMock.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("https://site.test/mrlk-metrics/api/v1/feedback");
    expect(init.headers).toEqual({ "Content-Type": "application/json" });
    expect(JSON.parse(String(init.body))).toMatchObject({ category: "ui-idea", contact: "saved@x.example", message: "idea" });

    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("", { status: 502 })),
    );
    await expect(sendFeedback(BASE, { category: "ui-idea", contact: "", message: "idea" })).rejects.toThrow("Feedback request failed with 502.");
  });

  it("gives up on a server that never answers, as a failure", async () => {
    vi.useFakeTimers();
    vi.stubGlobal(
      "fetch",
      vi.fn(
        (_url: string, init: RequestInit) =>
          new Promise((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError")))),
      ),
    );
    const sending = sendFeedback(BASE, { category: "other", contact: "", message: "hello" });
    const outcome = expect(sending).rejects.toMatchObject({ name: "TimeoutError", message: "The feedback server did not answer within 20 seconds." });
    await vi.advanceTimersByTimeAsync(FEEDBACK_TIMEOUT_MS);
    await outcome;
  });
});
