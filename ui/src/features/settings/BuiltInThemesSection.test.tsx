import { MantineProvider } from "@mantine/core";
import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { loadPresetLibrary } from "../themes/presetLibraryLoader";
import { BuiltInThemesSection } from "./BuiltInThemesSection";
import { useSettingsPanel } from "./settingsWindow";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;
const initialPanel = useSettingsPanel.getState();

async function show() {
  await loadPresetLibrary();
  const element = document.createElement("div");
  document.body.append(element);
  await act(async () => {
    root = createRoot(element);
    root.render(
      <MantineProvider>
        <BuiltInThemesSection />
      </MantineProvider>,
    );
  });
  await act(async () => {});
}

const byTestId = (id: string) => Array.from(document.querySelectorAll<HTMLElement>(`[data-testid="${id}"]`));
const shownGroups = () => Array.from(document.querySelectorAll("[data-preset-group]"), (node) => node.getAttribute("data-preset-group"));
const cardsOf = (group: string) => document.querySelectorAll(`[data-preset-group="${group}"] [data-preset-id]`).length;

async function search(query: string) {
  const input = byTestId("preset-search")[0] as HTMLInputElement;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!.call(input, query);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout"] });
  useConfigStore.setState({ config: createDefaultConfig("unix") });
  useSettingsPanel.setState(initialPanel, true);
});

afterEach(() => {
  act(() => root?.unmount());
  root = null;
  document.body.replaceChildren();
  vi.useRealTimers();
});

// Rendering the whole catalogue is slow in the test DOM when every suite runs at once.
const CATALOGUE_RENDER_TIMEOUT_MS = 30_000;

describe("Built-In Themes", { timeout: CATALOGUE_RENDER_TIMEOUT_MS }, () => {
  it("shows every group with the Gogh imports folded, and unfolds a group on its toggle", async () => {
    await show();
    expect(byTestId("preset-count")[0].textContent).toBe("428 themes shown");
    expect(shownGroups()).toEqual(["core", "v2", "v3", "v4"]);
    expect([cardsOf("core"), cardsOf("v2"), cardsOf("v3"), cardsOf("v4")]).toEqual([51, 8, 5, 0]);
    await act(async () => byTestId("preset-group-toggle")[3].click());
    expect(cardsOf("v4")).toBe(364);
  });

  it("filters, hides groups without a match and shows the matching groups expanded", async () => {
    await show();
    await search("solar");
    expect(shownGroups()).toEqual(["v4"]);
    expect(cardsOf("v4")).toBeGreaterThan(0);
    expect(byTestId("preset-count")[0].textContent).toBe(`${cardsOf("v4")} themes shown`);
    await search("nothing is called this");
    expect(document.body.textContent).toContain("No themes match that filter.");
  });

  it("applies a preset with the ticked sections, selects it and expands its group", async () => {
    await show();
    useSettingsPanel.getState().togglePresetGroup("v4");
    await search("dracula");
    const card = document.querySelector<HTMLElement>('[data-preset-id="v4-dracula"]')!;
    await act(async () => card.querySelector<HTMLElement>('[data-testid="preset-apply"]')!.click());
    expect(useConfigStore.getState().config.theme.presetState.activeBundlePresetId).toBe("v4-dracula");
    expect(useSettingsPanel.getState().selectedPresetId).toBe("v4-dracula");
    expect(useSettingsPanel.getState().expandedPresetGroups).toContain("v4");
    expect(document.body.textContent).toContain("Selected: v4-Dracula");
  });
});
