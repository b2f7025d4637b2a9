// Whatever JSON a configuration holds at any of its places (a hand-edited config.json, a synced
// copy from another window), the loaded configuration renders in the main window, the settings
// window on each of its tabs, and AI Help, without a view throwing.
import { MantineProvider } from "@mantine/core";
import fc from "fast-check";
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterAll, beforeAll, describe, expect, it, vi } from "vitest";
import App from "./App";
import DetachedAssistantWindow from "./DetachedAssistantWindow";
import DetachedSettingsWindow from "./DetachedSettingsWindow";
import { normalizeConfig } from "./config/normalize";
import { isPlainObject } from "./config/plainObject";
import { createDefaultConfig, type AppConfig } from "./config/schema";
import { useConversationStore } from "./features/assistant/conversationStore";
import { CONTACT_PREFERENCES_KEY, forgetContactPreferencesForTests } from "./features/feedback/contactPreferences";
import { AppLocalizationProvider } from "./features/localization/AppLocalizationProvider";
import { SETTINGS_TABS } from "./features/settings/settingsTabs";
import { requestPanelOpen, useSettingsPanel } from "./features/settings/settingsWindow";
import { setBridgeForTests } from "./host/bridge";
import { installFakeHost } from "./host/testHost";
import { hostileJson } from "./lib/hostileValues.testing";
import { setLogSink } from "./lib/logger";
import { resetAnalyticsForTests } from "./lib/usage";
import { useConfigStore } from "./stores/configStore";

// The real pane needs a terminal widget, and the AI Help window's mirror asks the main window
// over the bridge: neither is what this property is about.
vi.mock("./features/terminal/TerminalPane", () => ({ TerminalPane: () => <div className="fake-pane" /> }));
vi.mock("./features/assistant/terminalMirror", async (original) => ({
  ...(await original<typeof import("./features/assistant/terminalMirror")>()),
  startTerminalMirror: () => () => {},
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// Three whole roots render here, once per case.
vi.setConfig({ testTimeout: 240_000, hookTimeout: 60_000 });

const RUNS = 30;

/** The defaults with an item in every list, so that every item key is a place too. */
function validConfig(): AppConfig {
  const config = createDefaultConfig("unix");
  config.theme.terminal.gradientColors = ["#101010", "#202020"];
  config.theme.presetState.lastAppliedSections = ["app", "fonts"];
  config.assistant.apiKey = "sk-valid-0123456789";
  config.sshPresets = [{ label: "Box", command: "ssh box", sendEnter: false }];
  config.window.customShellProfiles = [{ id: "c1", label: "Zsh", command: "/bin/zsh" }];
  config.layout.bottomPanels = [{ id: "b1", type: "presets", title: "More", size: 20, visible: true }];
  config.plugins = { enabled: ["a"], installed: ["a"] };
  config.features = { ...config.features, bootSplashDismissed: true, appOnboardingCompleted: true, assistantDebugPanel: true };
  config.localization.firstRunLanguageConfirmed = true;
  return config;
}

type Path = Array<string | number>;

/** Every place of `value`: each key of a record, each item of a list and the place after its last. */
function placesOf(value: unknown, path: Path = []): Path[] {
  if (Array.isArray(value)) {
    return [...value.flatMap((item, index) => [[...path, index], ...placesOf(item, [...path, index])]), [...path, value.length]];
  }
  if (isPlainObject(value)) return Object.entries(value).flatMap(([key, item]) => [[...path, key], ...placesOf(item, [...path, key])]);
  return [];
}

function placed(config: AppConfig, path: Path, value: unknown): Record<string, unknown> {
  const copy = JSON.parse(JSON.stringify(config)) as Record<string, unknown>;
  let at: Record<string | number, unknown> = copy;
  for (const key of path.slice(0, -1)) at = at[key] as Record<string | number, unknown>;
  at[path[path.length - 1]] = value;
  // What reaches normalisation has been through JSON (the file or a window's message).
  return JSON.parse(JSON.stringify(copy)) as Record<string, unknown>;
}

const failures: unknown[] = [];
const roots: Root[] = [];

async function settle() {
  for (let i = 0; i < 3; i++) await act(async () => await new Promise((r) => setTimeout(r, 0)));
}

async function mountRoot(node: ReactNode) {
  const element = document.createElement("div");
  document.body.append(element);
  const root = createRoot(element, {
    onUncaughtError: (error) => failures.push(error),
    onCaughtError: (error) => failures.push(error),
  });
  roots.push(root);
  await act(async () => {
    root.render(
      <AppLocalizationProvider windowLabel="main">
        <MantineProvider>{node}</MantineProvider>
      </AppLocalizationProvider>,
    );
  });
}

const valid = validConfig();
const places = placesOf(valid);
// List items and their keys are where a single bad value used to blank a window: chosen more often,
// and null, which no view can read a key of, more often than the other values.
const insideLists = places.filter((path) => path.some((key) => typeof key === "number"));
const items = places.filter((path) => typeof path[path.length - 1] === "number");
const where = fc.oneof(
  { weight: 1, arbitrary: fc.constantFrom(...places) },
  { weight: 1, arbitrary: fc.constantFrom(...insideLists) },
  { weight: 2, arbitrary: fc.constantFrom(...items) },
);
const stored = fc.oneof({ weight: 3, arbitrary: hostileJson }, { weight: 1, arbitrary: fc.constant(null) });
const tab = fc.constantFrom(...SETTINGS_TABS.map((entry) => entry.id));

beforeAll(async () => {
  for (const level of ["log", "warn", "error", "info", "debug"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  vi.stubGlobal(
    "fetch",
    vi.fn(async () => new Response("{}", { status: 503 })),
  );
  localStorage.setItem(CONTACT_PREFERENCES_KEY, JSON.stringify({ identityId: "id", preference: "do-not-share", onboardingComplete: true }));
  forgetContactPreferencesForTests();
  const host = installFakeHost("main");
  let nextPty = 1;
  host.answers = {
    load_config: () => JSON.stringify(valid),
    get_active_profile: () => "default",
    list_profiles: () => ["default"],
    create_pty_id: () => nextPty++,
    list_custom_themes: () => ({ texts: [], skipped: [] }),
    list_custom_theme_ids: () => [],
    list_custom_shaders: () => ({ texts: [], skipped: [] }),
    "window:get_all_windows": () => ["main"],
  };
  await mountRoot(<App windowLabel="main" />);
  await mountRoot(<DetachedSettingsWindow windowLabel="settings" />);
  await mountRoot(<DetachedAssistantWindow windowLabel="assistant" />);
  await settle();
  requestPanelOpen("themes");
  act(() => useConversationStore.getState().setShowSettings(true));
  await settle();
});

afterAll(async () => {
  for (const root of roots) await act(async () => root.unmount());
  // Saving now cancels the last case's pending auto-save, which would fire after the file's end.
  await act(async () => void (await useConfigStore.getState().saveConfig()));
  // The main window's usage client keeps its flush and store timers.
  resetAnalyticsForTests();
  setLogSink(null);
  setBridgeForTests(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  document.body.innerHTML = "";
});

describe("loaded configurations render in every window", () => {
  it("any JSON value at any place of a valid configuration loads to one that all three windows render", async () => {
    // The views this property watches are all up with the valid configuration.
    expect(document.querySelector("[data-root=App] .fake-pane")).not.toBeNull();
    expect(document.querySelector('[data-testid="assistant-drawer"]')).not.toBeNull();
    expect(useSettingsPanel.getState().isOpen).toBe(true);
    expect(failures).toEqual([]);
    await fc.assert(
      fc.asyncProperty(where, stored, tab, async (path, value, settingsTab) => {
        const config = normalizeConfig(placed(valid, path, value));
        await act(async () => {
          useSettingsPanel.getState().setTab(settingsTab);
          useConfigStore.setState({ config });
        });
        await settle();
        expect(failures, `with ${JSON.stringify(value)} at ${path.join(".")}`).toEqual([]);
      }),
      // The first: a hand-edited file seen blanking the main window.
      { numRuns: RUNS, examples: [[["layout", "bottomPanels", 0], null, "layout"]] },
    );
  });
});
