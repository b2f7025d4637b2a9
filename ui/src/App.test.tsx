import { MantineProvider } from "@mantine/core";
import { AppLocalizationProvider } from "./features/localization/AppLocalizationProvider";
import { act, StrictMode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import App from "./App";
import { CONTACT_PREFERENCES_KEY, forgetContactPreferencesForTests } from "./features/feedback/contactPreferences";
import { CONTROL_BRIDGE_REQUEST_EVENT } from "./features/app/controlBridge";
import { setBridgeForTests } from "./host/bridge";
import { WINDOW_BRIDGE_REQUEST_EVENT } from "./host/windowBridge";
import { CONFIG_SYNC_EVENT } from "./stores/configStore";
import { installFakeHost, type FakeHost } from "./host/testHost";
import { PACKED_THEME_IDS } from "./config/builtInThemeIds";
import { setLogSink } from "./lib/logger";
import { resetAnalyticsForTests } from "./lib/usage";
import { useTabStore } from "./stores/tabStore";

// The real pane needs a terminal widget; the root only needs to see which panes it mounts.
vi.mock("./features/terminal/TerminalPane", () => ({
  TerminalPane: (props: { tabId: string; ptyId: number; isVisible: boolean; isFocused: boolean }) => (
    <div className="fake-pane" data-tab-id={props.tabId} data-visible={String(props.isVisible)} data-focused={String(props.isFocused)} />
  ),
}));

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;
// The whole root renders here; on a machine loaded by parallel suites that takes seconds, not the
// default five.
vi.setConfig({ testTimeout: 30_000 });

const LANGUAGE_CHOSEN = { mode: "system", manualLocale: "en", firstRunLanguageConfirmed: true };
// A profile past the splash and the tour, so a test starts at the workspace.
const PAST_INTRODUCTION = { bootSplashDismissed: true, appOnboardingCompleted: true };
const STORED_CONFIG = JSON.stringify({ localization: LANGUAGE_CHOSEN, features: PAST_INTRODUCTION });

let host: FakeHost;
let root: Root | null = null;

function givenHost(answers: FakeHost["answers"] = {}) {
  host = installFakeHost("main");
  let nextPty = 7;
  host.answers = {
    load_config: () => STORED_CONFIG,
    get_active_profile: () => "default",
    list_profiles: () => ["default"],
    create_pty_id: () => nextPty++,
    "window:get_all_windows": () => ["main"],
    // A profile whose folder already holds the built-in themes: nothing to seed.
    list_custom_theme_ids: () => [...PACKED_THEME_IDS],
    ...answers,
  };
}

async function mount({ strict = false } = {}) {
  const element = document.createElement("div");
  document.body.append(element);
  const page = (
    <AppLocalizationProvider windowLabel="main">
      <MantineProvider>
        <App windowLabel="main" />
      </MantineProvider>
    </AppLocalizationProvider>
  );
  await act(async () => {
    root = createRoot(element);
    root.render(strict ? <StrictMode>{page}</StrictMode> : page);
  });
  await settle();
}

/** Counts the window's listeners by event type ("keydown capture" for a capturing one) from now on. */
function countWindowListeners(): () => Record<string, number> {
  const live = new Map<string, Set<unknown>>();
  const keyOf = (type: string, options?: boolean | AddEventListenerOptions) =>
    (typeof options === "boolean" ? options : options?.capture) ? `${type} capture` : type;
  const add = window.addEventListener.bind(window);
  const remove = window.removeEventListener.bind(window);
  vi.spyOn(window, "addEventListener").mockImplementation((type, listener, options) => {
    const key = keyOf(type, options);
    live.set(key, (live.get(key) ?? new Set()).add(listener));
    add(type, listener, options);
  });
  vi.spyOn(window, "removeEventListener").mockImplementation((type, listener, options) => {
    live.get(keyOf(type, options))?.delete(listener);
    remove(type, listener, options);
  });
  return () => Object.fromEntries(Array.from(live, ([key, set]) => [key, set.size] as const).filter(([, size]) => size > 0));
}

/** The element once its part's chunk has loaded and drawn it. */
function shown(selector: string): Promise<Element> {
  return vi.waitFor(
    () => {
      const found = document.querySelector(selector);
      if (!found) throw new Error(`no ${selector} yet`);
      return found;
    },
    { timeout: 5000, interval: 20 },
  );
}

async function settle() {
  for (let i = 0; i < 5; i++) await act(async () => await new Promise((r) => setTimeout(r, 0)));
}

const commands = () => host.calls.map((call) => (call.cmd === "debug_log" ? `log ${String(call.args.message)}` : call.cmd));
const syncs = () => host.calls.filter((call) => call.cmd === "sync_control_state").map((call) => call.args.payload);

beforeEach(() => {
  useTabStore.getState().resetTabs();
  // The product site is not reached from tests: its requests stay pending.
  vi.stubGlobal(
    "fetch",
    vi.fn(() => new Promise(() => {})),
  );
  // A returning user: the contact question was answered in an earlier run.
  localStorage.setItem(CONTACT_PREFERENCES_KEY, JSON.stringify({ identityId: "id", preference: "do-not-share", onboardingComplete: true }));
  forgetContactPreferencesForTests();
  for (const level of ["log", "warn", "error"] as const) vi.spyOn(console, level).mockImplementation(() => undefined);
  // The runtime configuration asks the product site, which tests never reach.
  vi.spyOn(globalThis, "fetch").mockImplementation(async () => new Response("{}", { status: 503 }));
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  useTabStore.getState().resetTabs();
  setBridgeForTests(null);
  setLogSink(null);
  // The started window armed the usage client's flush timer; it must not outlive the file.
  resetAnalyticsForTests();
  document.body.innerHTML = "";
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

// Each test mounts the whole root; on a loaded machine that takes seconds, not milliseconds.
const WHOLE_ROOT_TIMEOUT_MS = 20_000;

describe("main window start-up", { timeout: WHOLE_ROOT_TIMEOUT_MS }, () => {
  it("loads the configuration before it opens the first tab, and reports the tabs to the control session", async () => {
    givenHost();
    await mount();
    const order = commands();
    const at = (entry: string) => order.indexOf(entry);
    expect(at("log Loading active profile and persisted config")).toBeGreaterThanOrEqual(0);
    expect(at("log Loading active profile and persisted config")).toBeLessThan(at("load_config"));
    expect(at("load_config")).toBeLessThan(at("log Config load completed"));
    expect(at("log Config load completed")).toBeLessThan(at("create_pty_id"));
    expect(order.filter((cmd) => cmd === "create_pty_id")).toHaveLength(1);

    const tab = useTabStore.getState().tabs[0];
    expect(syncs()[0]).toEqual({ tabs: [], activeTabId: null });
    expect(syncs().at(-1)).toEqual({ tabs: [{ tabId: tab.id, ptyId: 7, title: "term1", shell: "default" }], activeTabId: tab.id });
    expect(document.querySelectorAll("#terminal-workspace.single-view .fake-pane[data-visible=true]")).toHaveLength(1);
  });

  it("holds back the first tab on a fresh profile until the language is chosen", async () => {
    givenHost({ load_config: () => JSON.stringify({ localization: { firstRunLanguageConfirmed: false }, features: PAST_INTRODUCTION }) });
    await mount();
    expect(useTabStore.getState().tabs).toHaveLength(0);
    const dialog = await shown(".first-run-language-dialog");
    expect(dialog.textContent).toContain("Continue");
    await act(async () => (dialog.querySelector("button") as HTMLButtonElement).click());
    await settle();
    expect(useTabStore.getState().tabs).toHaveLength(1);
    const saved = host.calls.filter((call) => call.cmd === "save_config").at(-1);
    expect(JSON.parse(String(saved?.args.config)).localization.firstRunLanguageConfirmed).toBe(true);
  });

  it("shows a failed start-up with a retry instead of an empty window", async () => {
    let fail = true;
    givenHost({
      create_pty_id: () => {
        if (fail) throw "the PTY service is down";
        return 3;
      },
    });
    await mount();
    const alert = document.querySelector('[data-testid="startup-failure"]');
    expect(alert?.textContent).toContain("the PTY service is down");
    expect(commands()).toContain("log Startup initialization failed");

    fail = false;
    await act(async () => (document.querySelector('[data-testid="startup-retry"]') as HTMLButtonElement).click());
    await settle();
    expect(useTabStore.getState().tabs.map((tab) => tab.ptyId)).toEqual([3]);
    expect(document.querySelector('[data-testid="startup-failure"]')).toBeNull();
  });

  it("acts on menu events from the host", async () => {
    givenHost();
    await mount();
    await act(async () => host.deliver("menu-event", "new-tab"));
    await settle();
    expect(useTabStore.getState().tabs).toHaveLength(2);
    await act(async () => host.deliver("menu-event", "split-toggle"));
    await settle();
    expect(useTabStore.getState().workspaceLayout).not.toBeNull();
    expect(document.querySelectorAll("#terminal-workspace.split-view .terminal-panel-slot .fake-pane")).toHaveLength(2);
    expect(host.calls.some((call) => call.cmd === "debug_log" && call.args.message === "Received menu event")).toBe(true);

    await act(async () => host.deliver("menu-event", "about"));
    await settle();
    await shown("#about-dialog-title");
    expect(document.getElementById("about-dialog-title")?.textContent).toBe("Why Marrowlark exists");
    await act(async () => (document.querySelector(".about-dialog-primary") as HTMLButtonElement).click());
    expect(document.querySelector(".about-dialog")).toBeNull();
  });

  it("shows the boot splash, then the tour once the splash has gone, and remembers a skipped tour", async () => {
    givenHost({ load_config: () => JSON.stringify({ localization: LANGUAGE_CHOSEN, features: { appOnboardingCompleted: false } }) });
    await mount();
    await shown('[data-testid="boot-splash"]');
    expect(document.querySelector(".app-onboarding-tour")).toBeNull();
    await act(async () => (document.querySelector('[data-testid="boot-splash-ok"]') as HTMLButtonElement).click());
    const tour = await vi.waitFor(
      () => {
        const found = document.querySelector(".app-onboarding-tour");
        if (!found) throw new Error("no tour yet");
        return found;
      },
      { timeout: 5000, interval: 50 },
    );
    expect(document.querySelector('[data-testid="boot-splash"]')).toBeNull();
    await act(async () => (tour.querySelector(".app-onboarding-close") as HTMLButtonElement).click());
    await settle();
    expect(document.querySelector(".app-onboarding-tour")).toBeNull();
    const saved = host.calls.filter((call) => call.cmd === "save_config").at(-1);
    expect(JSON.parse(String(saved?.args.config)).features).toMatchObject({ appOnboardingCompleted: true, bootSplashDismissed: false });
  });

  it("on a first start asks for the contact preference only once the guided tour has ended", async () => {
    localStorage.removeItem(CONTACT_PREFERENCES_KEY);
    forgetContactPreferencesForTests();
    givenHost({ load_config: () => JSON.stringify({ localization: LANGUAGE_CHOSEN, features: { bootSplashDismissed: true, appOnboardingCompleted: false } }) });
    await mount();
    const tour = await vi.waitFor(
      () => {
        const found = document.querySelector(".app-onboarding-tour");
        if (!found) throw new Error("no tour yet");
        return found;
      },
      { timeout: 5000, interval: 50 },
    );
    await settle();
    expect(document.querySelector('[data-testid="contact-preferences-save"]')).toBeNull();
    await act(async () => (tour.querySelector(".app-onboarding-close") as HTMLButtonElement).click());
    await settle();
    expect(document.querySelector(".app-onboarding-tour")).toBeNull();
    await shown('[data-testid="contact-preferences-save"]');
  });

  it("reports uncaught errors and rejections to the debug log", async () => {
    givenHost();
    await mount();
    window.dispatchEvent(new ErrorEvent("error", { message: "boom", filename: "app.js", lineno: 3, colno: 9 }));
    const rejection = new Event("unhandledrejection") as PromiseRejectionEvent;
    Object.assign(rejection, { reason: new Error("lost") });
    window.dispatchEvent(rejection);
    const errors = host.calls.filter((call) => call.cmd === "debug_log" && call.args.level === "error");
    expect(errors.map((call) => [call.args.message, JSON.parse(String(call.args.payload))])).toEqual([
      ["Unhandled window error", { message: "boom", source: "app.js", line: 3, column: 9 }],
      ["Unhandled promise rejection", { reason: "Error: lost" }],
    ]);
  });
});

describe("main window services", { timeout: WHOLE_ROOT_TIMEOUT_MS }, () => {
  it("start once under strict mode, stay single across re-renders, and leave nothing behind on unmount", async () => {
    givenHost();
    const windowListeners = countWindowListeners();
    const once = {
      host: { [CONFIG_SYNC_EVENT]: 1, [WINDOW_BRIDGE_REQUEST_EVENT]: 1, [CONTROL_BRIDGE_REQUEST_EVENT]: 1, "menu-event": 1 },
      window: { error: 1, unhandledrejection: 1 },
    };
    await mount({ strict: true });
    expect(host.listening()).toMatchObject(once.host);
    expect(windowListeners()).toMatchObject(once.window);

    for (let i = 0; i < 2; i++) {
      await act(async () => host.deliver("menu-event", "new-tab"));
      await settle();
    }
    expect(useTabStore.getState().tabs).toHaveLength(3);
    expect(host.listening()).toMatchObject(once.host);
    expect(windowListeners()).toMatchObject(once.window);

    await act(async () => root?.unmount());
    root = null;
    expect(host.listening()).toEqual({});
    expect(windowListeners()).toEqual({});
  });
});
