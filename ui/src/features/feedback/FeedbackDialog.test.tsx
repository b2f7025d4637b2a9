import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountWithMantine } from "../../lib/testMount";
import { CONTACT_PREFERENCES_KEY, forgetContactPreferencesForTests } from "./contactPreferences";
import { FeedbackDialog } from "./FeedbackDialog";

const notices = vi.hoisted(() => [] as { color: string; message: string }[]);
vi.mock("../../lib/notify", () => ({ notify: (color: string, message: string) => notices.push({ color, message }) }));
const events = vi.hoisted(() => [] as { name: string; props: Record<string, unknown> }[]);
vi.mock("../../lib/usage", async (original) => ({
  ...(await original<typeof import("../../lib/usage")>()),
  trackEvent: (name: string, props: Record<string, unknown>) => events.push({ name, props }),
}));

const BASE = "https://site.test/mrlk-metrics";
let root: Root | null = null;
let onClose: ReturnType<typeof vi.fn>;

async function open(base = BASE) {
  onClose = vi.fn();
  root = await mountWithMantine(<FeedbackDialog isOpen onClose={onClose as () => void} feedbackBaseUrl={base} surface="status-bar" />);
}

const byTestId = <T extends HTMLElement>(id: string) => document.querySelector<T>(`[data-testid="${id}"]`)!;
const field = (id: string) =>
  byTestId<HTMLElement>(id).closest(".mantine-InputWrapper-root")?.querySelector<HTMLInputElement>("input, textarea") ?? byTestId<HTMLInputElement>(id);
const sendButton = () => byTestId<HTMLButtonElement>("feedback-send");
const click = (element: HTMLElement) => act(async () => element.click());

async function type(id: string, value: string) {
  const input = field(id);
  await act(async () => {
    const proto = input instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, "value")!.set!.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  localStorage.clear();
  localStorage.setItem(
    CONTACT_PREFERENCES_KEY,
    JSON.stringify({ identityId: "ident", preference: "important-only", email: "saved@x.example", onboardingComplete: true }),
  );
  forgetContactPreferencesForTests();
  notices.length = 0;
  events.length = 0;
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  vi.useRealTimers();
  vi.unstubAllGlobals();
  document.body.innerHTML = "";
});

describe("the feedback dialog", () => {
  it("opens with the saved reply address and sends only a message that is not blank", async () => {
    await open();
    expect(field("feedback-contact").value).toBe("saved@x.example");
    expect(events).toEqual([{ name: "feedback_dialog_opened", props: { surface: "status-bar", panelName: "feature-request" } }]);
    expect(sendButton().disabled).toBe(true);
    await type("feedback-message", "   ");
    expect(sendButton().disabled).toBe(true);
    await type("feedback-message", "It works");
    expect(sendButton().disabled).toBe(false);
  });

  it("without an endpoint says so and keeps Send off", async () => {
    await open("");
    await type("feedback-message", "It works");
    expect(byTestId("feedback-unavailable").textContent).toBe("Feedback is temporarily unavailable because the feedback endpoint is not configured.");
    expect(sendButton().disabled).toBe(true);
  });

  it("on success thanks the user, records it and closes", async () => {
    vi.stubGlobal(
      "fetch",
      vi.fn(async () => new Response("{}", { status: 200 })),
    );
    await open();
    await type("feedback-message", "It works");
    await click(sendButton());
    expect(notices).toEqual([{ color: "teal", message: "Feedback sent. Thanks for the report or idea." }]);
    expect(events.at(-1)).toEqual({ name: "feedback_submitted", props: { surface: "status-bar", panelName: "feature-request", success: true } });
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("a server that never answers ends as a failure: the dialog unlocks and keeps the text", async () => {
    vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
    vi.stubGlobal(
      "fetch",
      vi.fn((_url: string, init: RequestInit) => new Promise((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(init.signal?.reason)))),
    );
    await open();
    await type("feedback-message", "Still there?");
    await click(sendButton());
    expect(sendButton().disabled).toBe(true);
    await click(byTestId("feedback-cancel"));
    expect(onClose).not.toHaveBeenCalled();
    await act(async () => vi.advanceTimersByTimeAsync(20_000));
    expect(notices).toEqual([{ color: "red", message: "The feedback server did not answer within 20 seconds." }]);
    expect(events.at(-1)).toEqual({
      name: "feedback_submit_failed",
      props: { surface: "status-bar", panelName: "feature-request", success: false, errorKind: "TimeoutError" },
    });
    expect(field("feedback-message").value).toBe("Still there?");
    expect(sendButton().disabled).toBe(false);
    expect(onClose).not.toHaveBeenCalled();
  });
});
