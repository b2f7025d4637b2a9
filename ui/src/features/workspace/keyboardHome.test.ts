import { afterEach, describe, expect, it, vi } from "vitest";
import { installKeyboardHome, KEYBOARD_HOME_WATCH_MS } from "./keyboardHome";

let uninstall: (() => void) | null = null;

afterEach(() => {
  uninstall?.();
  uninstall = null;
  document.body.innerHTML = "";
  vi.useRealTimers();
});

/** A page with the workspace (holding the active pane's text input) and a button outside it. */
function page(active: string | null = "tab-1") {
  vi.useFakeTimers();
  document.body.innerHTML = `<div id="terminal-workspace"><textarea class="pane-input"></textarea></div><div class="outside"><button class="control">ok</button></div>`;
  const workspace = document.getElementById("terminal-workspace")!;
  const paneInput = workspace.querySelector("textarea")!;
  const control = document.querySelector<HTMLButtonElement>(".control")!;
  const focusWhenReady = vi.fn(() => workspace.querySelector("textarea")?.focus());
  const panes = new Set<() => void>();
  const onPanesChanged = (listener: () => void) => {
    panes.add(listener);
    return () => panes.delete(listener);
  };
  uninstall = installKeyboardHome({ workspace, activeTerminalTab: () => active, focusWhenReady, onPanesChanged });
  focusWhenReady.mockClear();
  const panesChanged = () => panes.forEach((listener) => listener());
  return { workspace, paneInput, control, focusWhenReady, panesChanged };
}

const modal = () => {
  const overlay = document.createElement("section");
  overlay.setAttribute("aria-modal", "true");
  overlay.innerHTML = "<button>answer</button>";
  document.body.append(overlay);
  return overlay;
};

describe("keyboard home", () => {
  it.each([
    ["the focused control is removed (a dialog answered, a menu closed)", (control: HTMLElement) => control.parentElement!.remove()],
    ["the focused control gives the focus up", (control: HTMLElement) => control.blur()],
  ])("gives the active terminal the focus when %s", (_, leave) => {
    const { control, paneInput, focusWhenReady } = page();
    control.focus();
    leave(control);
    vi.advanceTimersByTime(KEYBOARD_HOME_WATCH_MS);
    expect(focusWhenReady).toHaveBeenCalledWith("tab-1");
    expect(document.activeElement).toBe(paneInput);
  });

  it("gives the focus to the active terminal once its pane is made again, as a new layout does", () => {
    const { workspace, paneInput, control, focusWhenReady, panesChanged } = page();
    paneInput.focus();
    paneInput.remove();
    vi.advanceTimersByTime(5 * KEYBOARD_HOME_WATCH_MS);
    expect(focusWhenReady).not.toHaveBeenCalled();
    const remade = document.createElement("textarea");
    workspace.append(remade);
    panesChanged();
    expect(focusWhenReady).toHaveBeenCalledWith("tab-1");
    expect(document.activeElement).toBe(remade);

    // A pane that comes while a person's focus is elsewhere leaves it there.
    focusWhenReady.mockClear();
    control.focus();
    panesChanged();
    expect(focusWhenReady).not.toHaveBeenCalled();
    expect(document.activeElement).toBe(control);
  });

  it("leaves the focus where a person put it, and keeps out while a modal dialog is open", () => {
    const { control, focusWhenReady } = page();
    control.focus();
    vi.advanceTimersByTime(5 * KEYBOARD_HOME_WATCH_MS);
    expect(document.activeElement).toBe(control);

    const overlay = modal();
    const answer = overlay.querySelector("button")!;
    answer.focus();
    answer.blur();
    vi.advanceTimersByTime(5 * KEYBOARD_HOME_WATCH_MS);
    expect(focusWhenReady).not.toHaveBeenCalled();

    overlay.remove();
    vi.advanceTimersByTime(KEYBOARD_HOME_WATCH_MS);
    expect(focusWhenReady).toHaveBeenCalledWith("tab-1");
  });

  it("does nothing without an active terminal tab, nor for focus that leaves a pane, and stops looking once the focus is home", () => {
    const display = page(null);
    display.control.focus();
    display.control.remove();
    vi.advanceTimersByTime(KEYBOARD_HOME_WATCH_MS);
    expect(display.focusWhenReady).not.toHaveBeenCalled();
    uninstall?.();

    const { paneInput, focusWhenReady } = page();
    paneInput.focus();
    paneInput.blur();
    vi.advanceTimersByTime(5 * KEYBOARD_HOME_WATCH_MS);
    expect(focusWhenReady).not.toHaveBeenCalled();
    expect(vi.getTimerCount()).toBe(0);
  });
});
