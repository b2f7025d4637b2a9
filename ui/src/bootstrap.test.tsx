import { afterEach, describe, expect, it, vi } from "vitest";
import { bootstrap, rootKindForLabel, showBootstrapFailure } from "./bootstrap";
import { setBridgeForTests } from "./host/bridge";
import { installFakeHost } from "./host/testHost";
import { PACKED_THEME_IDS } from "./config/builtInThemeIds";
import { CONFIG_SYNC_EVENT, useConfigStore } from "./stores/configStore";

afterEach(() => {
  setBridgeForTests(null);
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

// The settings root loads its tabs and the preset catalogue the first time; that takes a while
// when every suite runs at once.
const SETTINGS_ROOT_TIMEOUT_MS = 20_000;

describe("root chosen by window label", () => {
  it.each([
    ["main", "App"],
    ["settings", "DetachedSettingsWindow"],
    ["assistant", "DetachedAssistantWindow"],
    [null, "App"],
    ["web-page-abc", "App"],
    ["Settings", "App"],
    ["", "App"],
  ] as const)("%s → %s", (label, root) => {
    expect(rootKindForLabel(label)).toBe(root);
  });
});

describe("bootstrap", () => {
  it(
    "renders the settings root in the settings window, which loads the profile's configuration and follows the others",
    async () => {
      const host = installFakeHost("settings");
      host.answers.load_config = () => JSON.stringify({ window: { defaultShell: "/bin/zsh" } });
      // The main window seeded the built-in themes earlier in the start.
      host.answers.list_custom_theme_ids = () => [...PACKED_THEME_IDS];
      document.body.innerHTML = '<div id="root"></div>';
      await bootstrap();
      await vi.waitFor(() => expect(document.querySelector("[data-root]")?.getAttribute("data-root")).toBe("DetachedSettingsWindow"));
      // The localisation provider names the window in its language, natively too, and sends the menu labels.
      await vi.waitFor(() => expect(host.calls.find((call) => call.cmd === "window:set_title")?.args).toEqual({ value: "Settings" }));
      expect(document.title).toBe("Settings");
      expect(host.calls.find((call) => call.cmd === "rebuild_app_menu")?.args.labels).toMatchObject({ file: "File", about: "About Marrowlark" });
      await vi.waitFor(() => expect(useConfigStore.getState().config.window.defaultShell).toBe("/bin/zsh"), { timeout: 8000 });
      host.deliver(CONFIG_SYNC_EVENT, { sourceWindowLabel: "main", config: { window: { defaultShell: "/bin/fish" } } });
      expect(useConfigStore.getState().config.window.defaultShell).toBe("/bin/fish");
    },
    SETTINGS_ROOT_TIMEOUT_MS,
  );

  it("reports a page without a root element and renders nothing", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await bootstrap();
    expect(errors).toHaveBeenCalledWith("Failed to bootstrap Marrowlark", new Error("Could not find the app root element."));
  });
});

describe("a root that cannot start", () => {
  it("shows the reason and a retry that reloads the page", () => {
    document.body.innerHTML = '<div id="root"></div>';
    const root = document.getElementById("root")!;
    const reload = vi.fn();
    vi.spyOn(window, "location", "get").mockReturnValue({ ...window.location, reload } as Location);
    showBootstrapFailure(root, new Error("chunk failed to load"));
    expect(root.querySelector('[role="alert"] p')?.textContent).toBe("Marrowlark could not start: chunk failed to load");
    root.querySelector("button")!.click();
    expect(reload).toHaveBeenCalledOnce();
  });
});
