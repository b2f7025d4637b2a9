import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import { LazyTooltip } from "./lazyTooltip";
import { mountWithMantine } from "./testMount";

let root: Root | null = null;

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

const tooltip = () => document.querySelector('[role="tooltip"]');
const portals = () => document.querySelectorAll("[data-portal]").length;

describe("a tooltip mounted on first hover", () => {
  it("draws only its target until the pointer comes, then shows its label and keeps the target's node and handlers", async () => {
    const entered = vi.fn();
    const clicked = vi.fn();
    root = await mountWithMantine(
      <LazyTooltip label="Runs the preset">
        <button type="button" onMouseEnter={entered} onClick={clicked}>
          run
        </button>
      </LazyTooltip>,
    );
    const button = document.querySelector("button")!;
    expect(portals()).toBe(0);
    expect(tooltip()).toBeNull();

    // React takes its enter events from the mouseover that the browser sends with them.
    await act(async () => button.dispatchEvent(new MouseEvent("mouseover", { bubbles: true, relatedTarget: document.body })));
    expect(entered).toHaveBeenCalledTimes(1);
    expect(document.querySelector("button")).toBe(button);
    await act(async () => button.dispatchEvent(new MouseEvent("mousemove", { bubbles: true })));
    expect(tooltip()?.textContent).toBe("Runs the preset");

    await act(async () => button.dispatchEvent(new MouseEvent("mouseleave", { bubbles: false })));
    await act(async () => new Promise((resolve) => setTimeout(resolve, 200)));
    expect(tooltip()).toBeNull();
    await act(async () => button.click());
    expect(clicked).toHaveBeenCalledTimes(1);
  });
});
