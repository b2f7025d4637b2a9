import { act } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";
import type { Root } from "react-dom/client";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { CONFIG_AUTO_SAVE_DELAY_MS, useConfigStore } from "../../stores/configStore";
import { allowConfigWritesForTests } from "../../stores/configWrites";
import { RootErrorBoundary } from "./RootErrorBoundary";

/** A view that cannot take a bottom panel: it throws as soon as one is configured. */
function FragileView() {
  const panels = useConfigStore((s) => s.config.layout.bottomPanels);
  if (panels.length > 0) throw new Error("the panel view broke");
  return <p data-testid="fragile-view">fine</p>;
}

let root: Root | null = null;

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  vi.useRealTimers();
  vi.restoreAllMocks();
  allowConfigWritesForTests();
  setBridgeForTests(null);
  document.body.innerHTML = "";
});

describe("a window whose view throws", () => {
  it("shows what failed with a reload, logs it to the debug log, and saves and sends nothing more", async () => {
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    const host = installFakeHost("settings");
    host.answers["window:get_all_windows"] = () => ["main", "settings"];
    vi.useFakeTimers();
    root = await mountWithMantine(
      <RootErrorBoundary windowLabel="settings">
        <FragileView />
      </RootErrorBoundary>,
    );
    expect(document.querySelector('[data-testid="fragile-view"]')).not.toBeNull();

    // The change that breaks the view has its auto-save pending when the view throws.
    await act(async () =>
      useConfigStore.getState().updateConfig({ layout: { bottomPanels: [{ id: "p", type: "presets", title: "", size: 20, visible: true }] } }),
    );
    const alert = document.querySelector('[data-testid="root-render-failure"]');
    expect(alert?.textContent).toContain("the panel view broke");
    expect(document.querySelector('[data-testid="root-render-reload"]')?.textContent).toBe("Reload window");
    const logged = host.calls.filter((call) => call.cmd === "debug_log");
    expect(logged.map((call) => [call.args.level, call.args.message])).toEqual([["error", "Window failed to render"]]);
    expect(JSON.parse(String(logged[0].args.payload))).toMatchObject({ window: "settings", error: "the panel view broke" });

    await act(async () => void vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS * 2));
    await act(async () => useConfigStore.getState().updateConfig({ layout: { leftPresetDockVisible: false } }));
    await act(async () => void vi.advanceTimersByTime(CONFIG_AUTO_SAVE_DELAY_MS * 2));
    expect((await useConfigStore.getState().saveConfig()).ok).toBe(false);
    expect(host.calls.filter((call) => call.cmd === "save_config")).toEqual([]);
    // The breaking change itself went to the other windows before the view threw; nothing after it.
    expect(host.emitted().filter((sent) => sent.event === "marrowlark:config-sync")).toHaveLength(1);
  });
});
