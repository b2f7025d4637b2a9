import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { CONFIG_AUTO_SAVE_DELAY_MS, useConfigStore } from "../../stores/configStore";
import { ShortcutsTab } from "./ShortcutsTab";

let root: Root | null = null;
let host: FakeHost;

const row = (action: string) => document.querySelector(`[data-testid="settings-shortcut-${action}"]`) as HTMLElement;
const field = (action: string) => row(action).querySelector("input") as HTMLInputElement;
const shown = (action: string) => field(action).value;
const stored = () => useConfigStore.getState().config.keyboard.customShortcuts;

/** A key press in a field; answers whether the field let the browser act on it. */
async function press(action: string, init: KeyboardEventInit): Promise<boolean> {
  let passed = false;
  await act(async () => {
    passed = field(action).dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, cancelable: true, ...init }));
  });
  return passed;
}

beforeEach(async () => {
  host = installFakeHost("settings");
  useConfigStore.setState({ config: createDefaultConfig("unix") });
  root = await mountWithMantine(<ShortcutsTab />);
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  // A change the case made may still wait for its auto-save: saving now cancels that timer, which
  // would otherwise fire after the file's page is gone.
  await useConfigStore.getState().saveConfig();
  setBridgeForTests(null);
  document.body.innerHTML = "";
  vi.useRealTimers();
});

describe("the Shortcuts tab", () => {
  it("shows every action with its default chord, and the note while shortcuts are off", () => {
    expect(Array.from(document.querySelectorAll(".settings-shortcut-row label"), (l) => l.textContent)).toEqual([
      "New terminal",
      "Close active terminal",
      "Next tab",
      "Previous tab",
      "Split horizontally",
      "Split vertically",
      "Toggle split layout",
      "Open Shortcuts settings",
      "Increase terminal text size",
      "Decrease terminal text size",
      "Reset terminal text size",
    ]);
    expect(shown("open-settings")).toBe("Ctrl+Alt+Comma");
    expect(field("new-tab").placeholder).toBe("Press a shortcut");
    expect(document.body.textContent).toContain("Custom app shortcuts are off. Configure them now and enable them when you are ready.");
  });

  it("captures a chord, takes it from the action that held it, and saves the change", async () => {
    vi.useFakeTimers();
    expect(await press("zoom-in", { key: "t", ctrlKey: true, altKey: true })).toBe(false);
    expect(shown("zoom-in")).toBe("Ctrl+Alt+T");
    expect(shown("new-tab")).toBe("");
    await act(async () => vi.advanceTimersByTimeAsync(CONFIG_AUTO_SAVE_DELAY_MS));
    const saved = host.calls.filter((call) => call.cmd === "save_config").at(-1);
    expect(JSON.parse(String(saved?.args.config)).keyboard.customShortcuts).toMatchObject({ "zoom-in": "Ctrl+Alt+T", "new-tab": "" });
  });

  it.each([
    ["a digit other than 0", { key: "1", ctrlKey: true, altKey: true }],
    ["a key without a modifier", { key: "t" }],
    ["a modifier alone", { key: "Control", ctrlKey: true }],
    ["Escape", { key: "Escape" }],
  ])("swallows %s and stores nothing", async (_what, init) => {
    expect(await press("new-tab", init)).toBe(false);
    expect(stored()).toEqual(createDefaultConfig("unix").keyboard.customShortcuts);
  });

  it.each([
    ["Backspace", { key: "Backspace" }],
    ["Delete", { key: "Delete" }],
  ])("%s empties the chord, as Clear does", async (_what, init) => {
    await press("new-tab", init);
    expect(stored()["new-tab"]).toBe("");
    await act(async () => (row("close-tab").querySelector("button") as HTMLButtonElement).click());
    expect(stored()["close-tab"]).toBe("");
    expect(stored()["next-tab"]).toBe("Ctrl+Alt+PageDown");
  });

  it("lets plain Tab move the focus on, while Shift+Tab is a chord like any other", async () => {
    expect(await press("new-tab", { key: "Tab" })).toBe(true);
    expect(shown("new-tab")).toBe("Ctrl+Alt+T");
    expect(await press("new-tab", { key: "Tab", shiftKey: true })).toBe(false);
    expect(shown("new-tab")).toBe("Shift+Tab");
  });

  it("the tick turns the shortcuts on and the note goes", async () => {
    const tick = document.querySelector('[data-testid="settings-shortcuts-enabled"]') as HTMLInputElement;
    await act(async () => tick.click());
    expect(useConfigStore.getState().config.keyboard.customShortcutsEnabled).toBe(true);
    expect(document.querySelector('[data-testid="settings-shortcuts-off"]')).toBeNull();
  });
});
