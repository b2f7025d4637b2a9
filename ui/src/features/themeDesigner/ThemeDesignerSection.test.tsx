import { act, useEffect, useState } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { ThemeDesignerSection } from "./ThemeDesignerSection";
import type { ThemeDesignerDeps } from "./themeDesignerPanel";
import { ThemeDesignerSession } from "./themeDesignerSession";

const DEPS: ThemeDesignerDeps = {
  config: () => useConfigStore.getState().config,
  configStore: useConfigStore,
  themeFields: () => ({ themeName: "", themeDescription: "" }),
  setThemeFields: () => {},
  saveGenerated: async () => ({ ok: false, message: "not here" }),
  reloadSavedThemes: async () => {},
};

let root: Root | null = null;
const byTestId = (id: string) => document.querySelector<HTMLElement>(`[data-testid="${id}"]`);
const brief = () => (byTestId("designer-brief") as HTMLTextAreaElement | null)?.value ?? null;

// A settings window in small: the session lasts, the section shows while its tab does.
let showSection: (shown: boolean) => void = () => {};
function SettingsWindow() {
  const [shown, setShown] = useState(true);
  useEffect(() => {
    showSection = setShown;
  }, []);
  return <ThemeDesignerSession deps={DEPS}>{shown ? <ThemeDesignerSection /> : null}</ThemeDesignerSession>;
}

async function writeBrief(text: string) {
  const field = byTestId("designer-brief") as HTMLTextAreaElement;
  await act(async () => {
    Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value")!.set!.call(field, text);
    field.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  installFakeHost("settings");
  useConfigStore.setState({ config: createDefaultConfig() });
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  setBridgeForTests(null);
  document.body.innerHTML = "";
});

describe("the theme designer's session", () => {
  it("keeps the open panel and its brief while the section comes and goes; a new session starts closed and blank", async () => {
    root = await mountWithMantine(<SettingsWindow />, "settings");
    await act(async () => byTestId("designer-toggle")!.click());
    await writeBrief("deep harbor water at night");
    // Another settings tab, then back.
    await act(async () => showSection(false));
    expect(byTestId("theme-designer")).toBeNull();
    await act(async () => showSection(true));
    expect(brief()).toBe("deep harbor water at night");

    await act(async () => root!.unmount());
    root = await mountWithMantine(<SettingsWindow />, "settings");
    expect(byTestId("designer-body")).toBeNull();
    await act(async () => byTestId("designer-toggle")!.click());
    expect(brief()).toBe("");
  });
});
