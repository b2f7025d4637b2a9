import { describe, expect, it } from "vitest";
import { createDefaultConfig, type AppConfig } from "../../config/schema";
import { createStartup, type StartupDeps } from "./startup";
import type { DisplayContent } from "../../stores/tabStore";

function setup(options: { confirmed?: boolean; splashDismissed?: boolean; displayEnabled?: boolean; over?: Partial<StartupDeps> } = {}) {
  const log: string[] = [];
  let config: AppConfig = createDefaultConfig();
  config.localization.firstRunLanguageConfirmed = options.confirmed ?? true;
  config.features.bootSplashDismissed = options.splashDismissed ?? false;
  config.features.startupDisplayEnabled = options.displayEnabled ?? false;
  let failure: string | null = null;
  const deps: StartupDeps = {
    logDebug: (scope, message, payload) => void log.push(`debug ${scope}: ${message}${payload ? " " + JSON.stringify(payload) : ""}`),
    logError: (scope, message) => void log.push(`error ${scope}: ${message}`),
    takePreparedStart: () => null,
    initializeProfiles: async () => void log.push("initializeProfiles"),
    activeProfile: () => "work",
    loadConfig: async () => void log.push("loadConfig"),
    config: () => config,
    updateConfig: (partial) => {
      config = { ...config, ...partial } as AppConfig;
      log.push(`updateConfig ${JSON.stringify(partial)}`);
    },
    saveConfig: async () => void log.push("saveConfig"),
    addTab: async () => void log.push("addTab"),
    loadStartupDisplay: async () => null,
    openDisplayTab: (request) => void log.push(`openDisplayTab ${JSON.stringify(request)}`),
    notifyError: (message) => void log.push(`notifyError ${message}`),
    setConfigLoaded: () => void log.push("configLoaded"),
    setFirstRunDialog: (open) => void log.push(`firstRunDialog ${open}`),
    setFirstRunBusy: (busy) => void log.push(`busy ${busy}`),
    openBootSplash: () => void log.push("bootSplash"),
    setStartupFailure: (message) => {
      failure = message;
      if (message !== null) log.push(`failure ${message}`);
    },
    ...options.over,
  };
  return { startup: createStartup(deps), log, failure: () => failure };
}

describe("start-up chain", () => {
  it("loads the profile, then the configuration, then shows the splash and opens one tab", async () => {
    const { startup, log } = setup();
    await startup.runStartupChain();
    expect(log).toEqual([
      "debug app: Loading active profile and persisted config",
      "initializeProfiles",
      "loadConfig",
      'debug app: Config load completed {"profile":"work"}',
      "configLoaded",
      "bootSplash",
      "addTab",
    ]);
  });

  it("takes a start prepared before the root rendered instead of loading again, and adds no second tab", async () => {
    const { startup, log } = setup({ splashDismissed: true, over: { takePreparedStart: () => Promise.resolve({ firstTabAdded: true }) } });
    await startup.runStartupChain();
    await startup.openStartupTabs();
    expect(log).toEqual(["debug app: Loading active profile and persisted config", 'debug app: Config load completed {"profile":"work"}', "configLoaded"]);
  });

  it("skips a dismissed splash", async () => {
    const { startup, log } = setup({ splashDismissed: true });
    await startup.runStartupChain();
    expect(log).not.toContain("bootSplash");
    expect(log.at(-1)).toBe("addTab");
  });

  it("asks for the language first on a fresh profile and opens the tab only after the answer", async () => {
    const { startup, log } = setup({ confirmed: false });
    await startup.runStartupChain();
    expect(log.slice(-2)).toEqual(["configLoaded", "firstRunDialog true"]);
    expect(log).not.toContain("addTab");

    log.length = 0;
    await startup.confirmFirstRunLanguage({ mode: "manual", manualLocale: "de" });
    expect(log).toEqual([
      "busy true",
      'updateConfig {"localization":{"mode":"manual","manualLocale":"de","firstRunLanguageConfirmed":true}}',
      "saveConfig",
      "firstRunDialog false",
      "bootSplash",
      "addTab",
      "busy false",
    ]);
  });

  it("keeps the language dialog open with a red notification when the answer cannot be stored", async () => {
    const { startup, log } = setup({ confirmed: false, over: { saveConfig: () => Promise.reject("disk full") } });
    await startup.runStartupChain();
    log.length = 0;
    await startup.confirmFirstRunLanguage({ mode: "system", manualLocale: "en" });
    expect(log.filter((line) => !line.startsWith("updateConfig"))).toEqual(["busy true", "notifyError disk full", "busy false"]);
  });

  it("opens the start-up tabs once per page", async () => {
    const { startup, log } = setup();
    await startup.runStartupChain();
    await startup.openStartupTabs();
    await startup.runStartupChain();
    expect(log.filter((line) => line === "addTab")).toHaveLength(1);
  });

  it("shows a failed first tab to the user, and a retry opens it", async () => {
    let attempts = 0;
    const { startup, log, failure } = setup({
      over: {
        addTab: async () => {
          attempts += 1;
          if (attempts === 1) throw "the host is not available (command create_pty_id)";
          log.push("addTab");
        },
      },
    });
    await startup.runStartupChain();
    expect(log).toContain("error app: Startup initialization failed");
    expect(failure()).toBe("the host is not available (command create_pty_id)");

    await startup.runStartupChain();
    expect(failure()).toBeNull();
    expect(log.at(-1)).toBe("addTab");
  });

  it("opens the start-up display without focus and keeps the tab when the display fails", async () => {
    const record: DisplayContent = {
      key: "news",
      title: "News",
      sourceUrl: "https://example.test/feed",
      controlUrl: null,
      format: "markdown",
      body: "# hi",
      fetchedAt: "2026-01-01T00:00:00Z",
      launchUrl: null,
      focusOnOpen: true,
    };
    const shown = setup({ displayEnabled: true, over: { loadStartupDisplay: async () => record } });
    await shown.startup.runStartupChain();
    expect(JSON.parse(shown.log.at(-1)!.replace("openDisplayTab ", ""))).toEqual({
      key: "news",
      title: "News",
      content: { sourceUrl: record.sourceUrl, controlUrl: null, format: "markdown", body: "# hi", fetchedAt: record.fetchedAt, launchUrl: null },
      focusOnOpen: false,
    });

    const broken = setup({ displayEnabled: true, over: { loadStartupDisplay: () => Promise.reject(new Error("offline")) } });
    await broken.startup.runStartupChain();
    expect(broken.log.slice(-2)).toEqual(["addTab", "error startup-display: Failed to load startup display"]);
    expect(broken.failure()).toBeNull();
  });
});
