import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { mountWithMantine } from "../../lib/testMount";
import { AboutDialog } from "./AboutDialog";
import { GuidedTour, placeTourCard } from "./GuidedTour";
import { TOUR_STEPS } from "./tourSteps";

const usage = vi.hoisted(() => ({ events: [] as Array<[string, Record<string, unknown>]> }));
vi.mock("../../lib/usage", () => ({ trackEvent: (name: string, props: Record<string, unknown>) => usage.events.push([name, props]) }));

const WINDOW = { width: 1360, height: 800 };
let root: Root | null = null;

beforeEach(() => {
  usage.events = [];
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

describe("placing the tour card", () => {
  it.each([
    ["no target: centred", null, 220, { width: 360 }],
    ["a target at the top: below it", { top: 40, left: 100, width: 300, height: 40 }, 220, { width: 360, top: 98, left: 100 }],
    ["a target near the bottom: above it", { top: 740, left: 100, width: 300, height: 30 }, 220, { width: 360, top: 502, left: 100 }],
    ["a target at the right edge: held inside the window", { top: 40, left: 1300, width: 40, height: 20 }, 220, { width: 360, top: 78, left: 982 }],
    ["a target filling the window: level with it, inside the window", { top: 0, left: 0, width: 1360, height: 800 }, 220, { width: 360, top: 18, left: 18 }],
  ])("%s", (_what, rect, height, placement) => {
    expect(placeTourCard(rect, WINDOW, height)).toEqual(placement);
  });

  it("a card made taller by a longer translation still fits: above a target near the bottom, never past the window's edge", () => {
    const target = { top: 700, left: 100, width: 300, height: 30 };
    expect(placeTourCard(target, WINDOW, 420)).toMatchObject({ top: 700 - 420 - 18 });
    const tall = placeTourCard({ top: 300, left: 100, width: 300, height: 200 }, WINDOW, 600);
    expect(tall.top! + 600).toBeLessThanOrEqual(WINDOW.height - 18);
    expect(placeTourCard(target, { width: 300, height: 500 }, 220).width).toBe(264);
  });
});

const byClass = (name: string) => document.querySelector(`.${name}`) as HTMLElement | null;
const button = (text: string) => Array.from(document.querySelectorAll("button")).find((b) => b.textContent === text)!;
const click = (element: HTMLElement) => act(async () => element.click());

describe("guided tour", () => {
  it("walks every step to Done, reporting each view and the completion", async () => {
    const finish = vi.fn();
    root = await mountWithMantine(<GuidedTour onFinish={finish} />);
    expect(document.querySelector('[role="dialog"]')!.getAttribute("aria-labelledby")).toBe("app-onboarding-title");
    expect(button("Back").disabled).toBe(true);
    for (let i = 1; i < TOUR_STEPS.length; i += 1) {
      expect(byClass("app-onboarding-kicker")!.textContent).toBe(`Step ${i} of ${TOUR_STEPS.length}`);
      await click(button("Next"));
    }
    expect(document.getElementById("app-onboarding-title")!.textContent).toBe("Replay this any time");
    expect(document.querySelectorAll(".app-onboarding-progress .is-active")).toHaveLength(1);
    await click(button("Done"));
    expect(finish).toHaveBeenCalledWith("completed");
    const names = usage.events.map(([name]) => name);
    expect(names.filter((n) => n === "onboarding_tour_viewed")).toHaveLength(TOUR_STEPS.length);
    expect(usage.events.at(-1)).toEqual(["onboarding_tour_completed", { surface: "main", featureKey: "guidedOnboarding", stepIndex: 7, stepCount: 8 }]);
  });

  it("highlights a target that is on screen and centres the card for one that is not", async () => {
    const presets = document.createElement("div");
    presets.dataset.onboardingTarget = "presets";
    presets.getBoundingClientRect = () => ({ top: 40, left: 10, width: 500, height: 30, right: 510, bottom: 70, x: 10, y: 40, toJSON: () => ({}) });
    document.body.append(presets);
    root = await mountWithMantine(<GuidedTour onFinish={() => {}} />);
    expect(byClass("app-onboarding-highlight")).toBeNull();
    expect(byClass("app-onboarding-card")!.classList.contains("is-centred")).toBe(true);
    await click(button("Next"));
    expect(byClass("app-onboarding-highlight")!.style.top).toBe("34px");
    expect(byClass("app-onboarding-card")!.style.top).toBe("88px");
    await click(button("Next"));
    // The left dock is not on this page: no highlight, the card centred.
    expect(byClass("app-onboarding-highlight")).toBeNull();
    expect(byClass("app-onboarding-card")!.classList.contains("is-centred")).toBe(true);
  });

  it.each([
    ["Skip", () => click(button("Skip"))],
    ["the close button", () => click(byClass("app-onboarding-close")!)],
    ["Escape", () => act(async () => void window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" })))],
  ])("%s skips the tour", async (_what, skip) => {
    const finish = vi.fn();
    root = await mountWithMantine(<GuidedTour onFinish={finish} />);
    await click(button("Next"));
    await skip();
    expect(finish).toHaveBeenCalledWith("skipped");
    expect(usage.events.at(-1)).toEqual(["onboarding_tour_skipped", { surface: "main", featureKey: "guidedOnboarding", stepIndex: 1, stepCount: 8 }]);
  });
});

describe("about dialog", () => {
  it("shows the welcome card and closes on Done, the × and a press on the backdrop, not on one inside", async () => {
    const close = vi.fn();
    root = await mountWithMantine(<AboutDialog onClose={close} />);
    expect(document.getElementById("about-dialog-title")!.textContent).toBe("Why Marrowlark exists");
    expect(byClass("about-dialog-kicker")!.textContent).toBe("MARROWLARK");
    const press = (element: HTMLElement) => act(async () => void element.dispatchEvent(new MouseEvent("mousedown", { bubbles: true })));
    await press(byClass("about-dialog")!);
    expect(close).not.toHaveBeenCalled();
    await press(byClass("about-dialog-backdrop")!);
    await click(byClass("about-dialog-primary")!);
    await click(document.querySelector('[aria-label="Done"]') as HTMLElement);
    expect(close).toHaveBeenCalledTimes(3);
  });
});
