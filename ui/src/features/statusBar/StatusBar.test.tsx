import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { terminalRegistry, type TerminalActions } from "../../stores/terminalRegistry";
import { StatusBar } from "./StatusBar";

let root: Root | null = null;
const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLElement;
const config = () => useConfigStore.getState().config;

beforeEach(() => {
  installFakeHost("main");
  useTabStore.setState({
    tabs: [{ id: "a", kind: "terminal", ptyId: 1, title: "a", shell: "default", displayContent: null }],
    activeTabId: "a",
    workspaceLayout: null,
    visibleTabIds: [],
  });
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  terminalRegistry.unregister("a");
  useTabStore.getState().resetTabs();
  // A change the case made may still wait for its auto-save: saving now cancels that timer, which
  // would otherwise fire after the file's page is gone.
  await act(async () => void (await useConfigStore.getState().saveConfig()));
  setBridgeForTests(null);
  document.body.innerHTML = "";
});

describe("status bar", () => {
  it("follows the registered pane's renderer, and reads inactive without one", async () => {
    root = await mountWithMantine(<StatusBar />);
    expect(byTestId("status-bar-renderer-toggle").textContent).toBe("Renderer: inactive");
    expect(byTestId("status-bar-tabs").textContent).toBe("Tab 1 of 1");
    await act(async () => {
      terminalRegistry.register("a", {} as TerminalActions);
      terminalRegistry.setRuntime("a", { renderer: "webgl", webglRequested: true, webLinks: true });
    });
    expect(byTestId("status-bar-renderer-toggle").textContent).toBe("Renderer: webgl");
    expect(byTestId("status-bar-gpu").textContent).toMatch(/ \| GPU on \| Links on/);
  });

  it.each([
    ["10", 0.25],
    ["150", 1],
    ["", 0.25],
    ["80", 0.8],
  ])("stores opacity %j typed in its field as %d", async (typed, stored) => {
    useConfigStore.getState().updateConfig({ window: { ...config().window, opacity: 0.5 } });
    root = await mountWithMantine(<StatusBar />);
    await act(async () => byTestId("status-bar-opacity-trigger").click());
    const input = byTestId("status-bar-opacity-input") as HTMLInputElement;
    await act(async () => {
      const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      setter.call(input, typed);
      input.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(config().window.opacity).toBe(stored);
  });
});
