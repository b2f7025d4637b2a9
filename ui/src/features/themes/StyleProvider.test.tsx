import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { openSettingsWindow } from "../windows/openWindows";
import { useConfigStore } from "../../stores/configStore";
import { themeCssVariables } from "./cssVariables";
import { googleFontLink } from "./googleFonts";
import { createFontLoadTracker, OPACITY_FAILURE_WARNING, resolveColorScheme, StyleProvider } from "./StyleProvider";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

// A system colour preference that the test can switch.
function fakeSystemScheme(dark: boolean) {
  const listeners = new Set<(event: { matches: boolean }) => void>();
  const query = {
    get matches() {
      return dark;
    },
    addEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.add(listener),
    removeEventListener: (_: string, listener: (event: { matches: boolean }) => void) => listeners.delete(listener),
  };
  vi.spyOn(window, "matchMedia").mockImplementation(() => query as unknown as MediaQueryList);
  return (next: boolean) => {
    dark = next;
    for (const listener of listeners) listener({ matches: dark });
  };
}

let root: Root | null = null;
let host: FakeHost;
let warnings: ReturnType<typeof vi.spyOn>;

async function mount() {
  const element = document.createElement("div");
  document.body.appendChild(element);
  root = createRoot(element);
  await act(async () =>
    root!.render(
      <StyleProvider>
        <p>child</p>
      </StyleProvider>,
    ),
  );
}

beforeEach(() => {
  warnings = vi.spyOn(console, "warn").mockImplementation(() => {});
  useConfigStore.setState({ config: createDefaultConfig() });
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  setBridgeForTests(null);
  vi.restoreAllMocks();
  document.head.querySelectorAll("link[id^='google-font-link-']").forEach((link) => link.remove());
  document.body.innerHTML = "";
});

describe("style provider", () => {
  it("sets the theme's custom properties and follows changes", async () => {
    host = installFakeHost("main");
    fakeSystemScheme(true);
    await mount();
    const style = document.documentElement.style;
    expect(style.getPropertyValue("--app-bg")).toBe("#1e1e1e");
    expect(style.getPropertyValue("--tab-height")).toBe("36px");
    expect(style.getPropertyValue("--panel-gap")).toBe("8px");
    await act(async () =>
      useConfigStore.getState().updateAppTheme({ shell: { background: "#050508" }, tabs: { height: 35 } }, { persist: false, broadcast: false }),
    );
    expect(style.getPropertyValue("--app-bg")).toBe("#050508");
    expect(style.getPropertyValue("--tab-height")).toBe("35px");
  });

  it("asks the host for the opacity and logs a refusal as a warning", async () => {
    host = installFakeHost("settings");
    fakeSystemScheme(true);
    const refusal = "Window opacity can only be changed from the main Marrowlark window.";
    host.answers.set_main_window_opacity = () => Promise.reject(refusal);
    await mount();
    expect(host.calls).toContainEqual({ cmd: "set_main_window_opacity", args: { opacity: 1 } });
    await act(async () => useConfigStore.getState().updateConfig({ window: { opacity: 0.5 } }, { persist: false, broadcast: false }));
    expect(host.calls).toContainEqual({ cmd: "set_main_window_opacity", args: { opacity: 0.5 } });
    expect(warnings).toHaveBeenCalledWith(OPACITY_FAILURE_WARNING, refusal);
  });

  it("adds Google font links only while Google fonts are on, once per font", async () => {
    host = installFakeHost("main");
    fakeSystemScheme(true);
    const config = createDefaultConfig();
    config.theme.typography.shell.googleFont = "Noto Sans";
    config.theme.typography.tabs.googleFont = "Noto Sans";
    config.theme.terminal.googleFont = "Press Start 2P";
    useConfigStore.setState({ config });
    await mount();
    expect(document.head.querySelectorAll("link[id^='google-font-link-']")).toHaveLength(0);

    await act(async () => useConfigStore.getState().updateConfig({ features: { googleFontsEnabled: true } }, { persist: false, broadcast: false }));
    const links = [...document.head.querySelectorAll<HTMLLinkElement>("link[id^='google-font-link-']")];
    expect(links.map((link) => link.id)).toEqual(["google-font-link-noto+sans", "google-font-link-press+start+2p"]);
    expect(links[1].getAttribute("href")).toBe("https://fonts.googleapis.com/css2?family=Press+Start+2P:wght@100;200;300;400;500;600;700;800;900&display=swap");
  });

  it("shows a failed window opening in the window that asked, settings and AI Help included", async () => {
    host = installFakeHost("assistant");
    fakeSystemScheme(true);
    vi.spyOn(console, "error").mockImplementation(() => {});
    host.answers["webview:create_webview_window"] = () => Promise.reject("no display");
    await mount();
    await act(async () => {
      await openSettingsWindow().catch(() => undefined);
    });
    await vi.waitFor(() => expect(document.body.textContent).toContain("no display"));
  });

  it("follows the system colour scheme while the mode is system", async () => {
    host = installFakeHost("main");
    const switchSystem = fakeSystemScheme(true);
    await mount();
    expect(document.documentElement.getAttribute("data-mantine-color-scheme")).toBe("dark");
    await act(async () => switchSystem(false));
    expect(document.documentElement.getAttribute("data-mantine-color-scheme")).toBe("light");
    await act(async () => useConfigStore.getState().updateTheme({ mode: "dark" }, { persist: false, broadcast: false }));
    expect(document.documentElement.getAttribute("data-mantine-color-scheme")).toBe("dark");
  });
});

describe("style helpers", () => {
  it.each([
    ["dark", false, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["system", false, "light"],
  ] as const)("mode %s with a dark system %s → %s", (mode, dark, scheme) => {
    expect(resolveColorScheme(mode, dark)).toBe(scheme);
  });

  it("encodes a Google font's name in its address and refuses names that are not plain", () => {
    expect(googleFontLink("Noto Sans")?.href).toContain("family=Noto+Sans:wght@");
    expect(googleFontLink("x&family=Evil")).toBeNull();
    expect(googleFontLink("")).toBeNull();
  });

  it("loads each family and weight once and retries a failed load on the next run", async () => {
    let fail = true;
    const load = vi.fn(() => (fail ? Promise.reject(new Error("no face")) : Promise.resolve()));
    const run = createFontLoadTracker(() => load);
    const records = [
      { fontFamily: "'Roboto Bundled', sans-serif", fontWeight: 400 },
      { fontFamily: "'Roboto Bundled', Arial", fontWeight: 400 },
      { fontFamily: "'Roboto Bundled', sans-serif", fontWeight: 500 },
    ];
    run(records);
    expect(load).toHaveBeenCalledTimes(2);
    await Promise.resolve();
    await Promise.resolve();
    fail = false;
    run(records);
    expect(load).toHaveBeenCalledTimes(4);
    run(records);
    expect(load).toHaveBeenCalledTimes(4);
  });

  it("writes the interface sizes in pixels and the fonts as stacks", () => {
    const config = createDefaultConfig();
    config.theme.app.layout.gapScale = 1.5;
    config.theme.typography.tabs.letterSpacing = 2;
    const variables = new Map(themeCssVariables(config));
    expect(variables.get("--panel-gap")).toBe("12px");
    expect(variables.get("--font-tabs-spacing")).toBe("2px");
    expect(variables.get("--font-tabs-weight")).toBe("400");
    expect(variables.get("--font-status-transform")).toBe("none");
    expect(variables.get("--font-terminal")).toBe(config.theme.typography.terminal.fontFamily);
    expect(variables.size).toBe(73);
  });
});
