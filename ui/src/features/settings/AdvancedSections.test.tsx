import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type CustomShellProfile, type PresetState } from "../../config/schema";
import { COLS_LIMITS, DEFAULT_COLS, DEFAULT_ROWS, ROWS_LIMITS, terminalSizeFromField } from "../../config/terminalSize";
import { inputLabelled, mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { defaultRuntimeConfig, useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import {
  AppTourSection,
  CustomShellsSection,
  DefaultShellSection,
  defaultShellOptions,
  FeaturesSection,
  PrivacySection,
  themeStateRows,
  WindowSizeSection,
  withoutShellProfile,
} from "./AdvancedSections";
import { useSettingsPanel } from "./settingsWindow";

const usage = vi.hoisted(() => ({ events: [] as Array<[string, unknown]> }));
vi.mock("../../lib/usage", () => ({ trackEvent: (name: string, props: unknown) => usage.events.push([name, props]) }));

let root: Root | null = null;
const config = () => useConfigStore.getState().config;
const quiet = { persist: false, broadcast: false };

beforeEach(() => {
  useConfigStore.getState().replaceConfig(createDefaultConfig(), quiet);
  useSettingsPanel.setState({ shellInfo: null });
  usage.events = [];
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  // A change the case made may still wait for its auto-save: saving now cancels that timer, which
  // would otherwise fire after the file's page is gone.
  // (The store's own save: a case may have put a stand-in in its place.)
  await act(async () => void (await useConfigStore.getInitialState().saveConfig()));
  document.body.innerHTML = "";
});

/** Types `text` into a controlled input as the browser would. */
function type(input: HTMLInputElement, text: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  setter.call(input, text);
  input.dispatchEvent(new Event("input", { bubbles: true }));
}

const profile = (id: string, command: string): CustomShellProfile => ({ id, label: id.toUpperCase(), command });

describe("new-tab size", () => {
  it.each([
    ["letters", "abc", 120, 30],
    ["0", "0", 120, 30],
    ["500 (beyond the offered range, within what a terminal takes)", "500", 500, 500],
    ["a size no terminal can take", "70000", COLS_LIMITS.max, ROWS_LIMITS.max],
    ["a size too small to be of use", "3", COLS_LIMITS.min, ROWS_LIMITS.min],
    ["a fraction", "88.9", 88, 88],
    ["an empty field", "", 120, 30],
  ])("typing %s stores a size the PTY can take", (_what, typed, cols, rows) => {
    expect(terminalSizeFromField(typed, COLS_LIMITS, DEFAULT_COLS)).toBe(cols);
    expect(terminalSizeFromField(typed, ROWS_LIMITS, DEFAULT_ROWS)).toBe(rows);
  });

  it("the fields write what they read to the configuration at once", async () => {
    root = await mountWithMantine(<WindowSizeSection />);
    await act(async () => type(inputLabelled("Default Cols"), "9999"));
    await act(async () => type(inputLabelled("Default Rows"), "abc"));
    expect(config().window).toMatchObject({ defaultCols: COLS_LIMITS.max, defaultRows: DEFAULT_ROWS });
  });
});

describe("theme state", () => {
  const state = (partial: Partial<PresetState>): PresetState => ({
    ...createDefaultConfig().theme.presetState,
    activeCustomThemeId: null,
    activeBundlePresetId: null,
    lastAppliedSections: [],
    lastAppliedTarget: null,
    ...partial,
  });
  it.each([
    ["nothing applied", state({}), { activeTheme: "(None)", lastApplied: "(None)" }],
    ["a custom theme over a preset", state({ activeCustomThemeId: "mine", activeBundlePresetId: "p" }), { activeTheme: "custom:mine", lastApplied: "(None)" }],
    [
      "a preset with its sections",
      state({ activeBundlePresetId: "p", lastAppliedSections: ["terminal", "app"], lastAppliedTarget: "all" }),
      { activeTheme: "p", lastApplied: "terminal, app" },
    ],
    ["only a target", state({ lastAppliedTarget: "terminal" }), { activeTheme: "(None)", lastApplied: "terminal" }],
  ])("%s", (_what, presetState, rows) => {
    expect(themeStateRows(presetState)).toEqual(rows);
  });
});

describe("default shell", () => {
  const info = { defaultShell: "bash", availableShells: [{ id: "zsh", label: "Zsh", command: "/bin/zsh" }], wslAvailable: false, platform: "linux" };

  it("lists only the custom profiles until the shells are loaded, and a saved shell nobody lists", () => {
    expect(defaultShellOptions("/opt/fish", null, [profile("a", "/usr/bin/a")])).toEqual([
      { value: "default", label: "Automatic (system detected)" },
      { value: "/opt/fish", label: "Saved shell (/opt/fish)" },
      { value: "/usr/bin/a", label: "A" },
    ]);
    expect(defaultShellOptions("/bin/zsh", info, []).map((o) => o.label)).toEqual(["Automatic (bash)", "Zsh"]);
  });

  it("shows the saved shell as the chosen option", async () => {
    useConfigStore.getState().updateConfig({ window: { defaultShell: "/opt/fish" } }, quiet);
    root = await mountWithMantine(<DefaultShellSection />);
    const select = document.querySelector('[data-testid="settings-default-shell-select"]') as HTMLSelectElement;
    expect(select.selectedOptions[0]?.textContent).toBe("Saved shell (/opt/fish)");
    await act(async () => useSettingsPanel.setState({ shellInfo: info }));
    expect(Array.from(select.options, (o) => o.textContent)).toEqual(["Automatic (bash)", "Saved shell (/opt/fish)", "Zsh"]);
  });
});

describe("custom shell profiles", () => {
  const window = { defaultShell: "/usr/bin/a", customShellProfiles: [profile("a", "/usr/bin/a"), profile("b", "/usr/bin/b")] };

  it.each([
    ["the default shell's profile resets the default shell", "a", "default", ["b"]],
    ["another profile leaves it", "b", "/usr/bin/a", ["a"]],
  ])("removing %s", (_what, id, defaultShell, left) => {
    const next = withoutShellProfile(window, id);
    expect(next.defaultShell).toBe(defaultShell);
    expect(next.customShellProfiles.map((p) => p.id)).toEqual(left);
  });

  it("adds an empty profile with a fresh id, edits it in place and removes it", async () => {
    root = await mountWithMantine(<CustomShellsSection />);
    const add = document.querySelector('[data-testid="settings-add-custom-shell"]') as HTMLButtonElement;
    await act(async () => add.click());
    await act(async () => add.click());
    const [first, second] = config().window.customShellProfiles;
    expect(first).toMatchObject({ label: "", command: "" });
    expect(first!.id).not.toBe(second!.id);
    await act(async () => type(document.querySelectorAll<HTMLInputElement>('input[placeholder="MSYS2 UCRT64"]')[1]!, "Fish"));
    expect(config().window.customShellProfiles.map((p) => p.label)).toEqual(["", "Fish"]);
    const remove = Array.from(document.querySelectorAll("button")).filter((b) => b.textContent === "Remove");
    await act(async () => remove[0]!.click());
    expect(config().window.customShellProfiles.map((p) => p.label)).toEqual(["Fish"]);
  });
});

describe("switches", () => {
  it("the boot animation box is ticked while the splash is not dismissed, and unticking dismisses it", async () => {
    root = await mountWithMantine(<FeaturesSection />);
    const box = inputLabelled("Show Marrowlark boot animation");
    expect(box.checked).toBe(true);
    await act(async () => box.click());
    expect(config().features.bootSplashDismissed).toBe(true);
  });

  it("replaying the tour turns it back on, saves at once and closes the window", async () => {
    useConfigStore.getState().updateConfig({ features: { appOnboardingCompleted: true } }, quiet);
    const order: string[] = [];
    const saveConfig = vi.fn(async () => {
      order.push(`saved completed=${config().features.appOnboardingCompleted}`);
      return { ok: true as const };
    });
    useConfigStore.setState({ saveConfig });
    useSettingsPanel.setState({ close: () => order.push("closed") });
    root = await mountWithMantine(<AppTourSection />);
    await act(async () => (document.querySelector('[data-testid="settings-replay-tour"]') as HTMLButtonElement).click());
    expect(order).toEqual(["saved completed=false", "closed"]);
    expect(usage.events).toEqual([["onboarding_tour_replayed", { surface: "settings-window", featureKey: "guidedOnboarding" }]]);
  });
});

describe("privacy details", () => {
  afterEach(() => useRuntimeConfigStore.setState(useRuntimeConfigStore.getInitialState()));

  it("show the window's runtime configuration and follow it when it changes", async () => {
    root = await mountWithMantine(<PrivacySection />);
    const details = () => document.querySelector('[data-testid="settings-runtime-details"]')!.textContent;
    expect(details()).toContain("Source: Production defaults");
    expect(details()).toContain("Feedback Base: https://marrowlark.app/mrlk-metrics");
    expect(details()).not.toContain("Last error");
    const fetched = {
      ...defaultRuntimeConfig(),
      source: "production-remote" as const,
      feedbackBaseUrl: "https://feedback.example",
      lastError: "Runtime config values ignored (not allowed): analyticsBaseUrl.",
    };
    act(() => useRuntimeConfigStore.setState({ runtimeConfig: fetched }));
    expect(details()).toContain("Source: Production server");
    expect(details()).toContain("Feedback Base: https://feedback.example");
    expect(details()).toContain("Last error: Runtime config values ignored (not allowed): analyticsBaseUrl.");
  });
});
