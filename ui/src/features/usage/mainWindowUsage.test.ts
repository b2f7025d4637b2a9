import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type AppConfig } from "../../config/schema";
import { QUEUE_KEY, persistAnalyticsQueue, resetAnalyticsForTests, type QueuedEvent } from "../../lib/usage";
import { forwardControlTelemetry } from "../app/controlBridge";
import { defaultRuntimeConfig, mergeRuntimeConfig, useRuntimeConfigStore, type RuntimeConfig } from "../../stores/runtimeConfigStore";
import { resetMainWindowUsageForTests, startMainWindowUsage, usageThemeId, type MainWindowUsageSources } from "./mainWindowUsage";

const queued = (): QueuedEvent[] => (persistAnalyticsQueue(), JSON.parse(localStorage.getItem(QUEUE_KEY) ?? "[]"));
const names = () => queued().map((event) => event.name);

function withPresets(presetState: Partial<AppConfig["theme"]["presetState"]>): AppConfig {
  const config = createDefaultConfig();
  return { ...config, theme: { ...config.theme, presetState: { ...config.theme.presetState, ...presetState } } };
}

function fakeSources() {
  let runtime: RuntimeConfig = defaultRuntimeConfig();
  let profile = "default";
  const listeners = new Set<() => void>();
  const target = new EventTarget();
  const sources: MainWindowUsageSources = {
    runtime: () => runtime,
    subscribeRuntime: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    profile: () => profile,
    subscribeProfile: (listener) => (listeners.add(listener), () => listeners.delete(listener)),
    config: () => withPresets({ activeCustomThemeId: "basic2" }),
    window: target as unknown as Window,
  };
  const change = (next: { runtime?: Partial<RuntimeConfig>; profile?: string }) => {
    runtime = { ...runtime, ...next.runtime };
    profile = next.profile ?? profile;
    for (const listener of listeners) listener();
  };
  return { sources, change, target };
}

beforeEach(() => {
  localStorage.clear();
  resetAnalyticsForTests();
  resetMainWindowUsageForTests();
  // Requests never settle, so the queue shows every event recorded.
  vi.stubGlobal(
    "fetch",
    vi.fn(() => new Promise(() => {})),
  );
});

afterEach(() => {
  resetAnalyticsForTests();
  vi.unstubAllGlobals();
});

describe("main window usage", () => {
  it("records install once per profile, open once per run, close on page hide", () => {
    const { sources, change, target } = fakeSources();
    const stop = startMainWindowUsage(sources);
    expect(names()).toEqual(["app_installed", "app_opened"]);
    expect(queued()[1].props).toMatchObject({ surface: "main", themeId: "basic2" });

    change({ profile: "work" });
    change({ profile: "default" });
    expect(names()).toEqual(["app_installed", "app_opened", "app_installed"]);

    target.dispatchEvent(new Event("pagehide"));
    expect(names().at(-1)).toBe("app_closed");
    stop();

    resetAnalyticsForTests();
    startMainWindowUsage(fakeSources().sources)();
    expect(names().filter((name) => name === "app_opened")).toHaveLength(1);
  });

  it("follows the runtime switch and forwards control telemetry", () => {
    const { sources, change } = fakeSources();
    const stop = startMainWindowUsage(sources);
    forwardControlTelemetry({ name: "control_cli_status", props: { surface: "control-cli", tabCount: 2, bytesSent: 9 } });
    expect(queued().at(-1)).toMatchObject({ name: "control_cli_status", props: { surface: "control-cli", tabCount: 2 } });
    expect(queued().at(-1)?.props).not.toHaveProperty("bytesSent");

    change({ runtime: { analyticsEnabled: false } });
    const before = names().length;
    forwardControlTelemetry({ name: "control_cli_tabs", props: { surface: "control-cli", tabCount: 1 } });
    expect(names()).toHaveLength(before);
    stop();
  });

  it("follows the window's runtime configuration store", () => {
    const stop = startMainWindowUsage();
    const control = () => forwardControlTelemetry({ name: "control_cli_tabs", props: { surface: "control-cli", tabCount: 1 } });
    try {
      useRuntimeConfigStore.setState({ runtimeConfig: mergeRuntimeConfig({ analyticsEnabled: false }) });
      const before = names().length;
      control();
      expect(names()).toHaveLength(before);
      useRuntimeConfigStore.setState({ runtimeConfig: mergeRuntimeConfig({ analyticsEnabled: true }) });
      control();
      expect(names()).toHaveLength(before + 1);
    } finally {
      stop();
      useRuntimeConfigStore.setState(useRuntimeConfigStore.getInitialState());
    }
  });

  it.each([
    [{ activeCustomThemeId: "basic2" }, "basic2"],
    [{ activeCustomThemeId: "my-secret-project" }, "custom-theme"],
    [{ activeCustomThemeId: null, activeBundlePresetId: "nord" }, "nord"],
    [{ activeCustomThemeId: null, activeBundlePresetId: null }, "custom-edited"],
  ])("theme %o is reported as %s", (presets, expected) => {
    expect(usageThemeId(withPresets(presets))).toBe(expected);
  });
});
