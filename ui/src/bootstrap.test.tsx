import { afterEach, describe, expect, it, vi } from "vitest";
import { bootstrap, rootKindForLabel } from "./bootstrap";
import { setBridgeForTests } from "./host/bridge";
import { installFakeHost } from "./host/testHost";

afterEach(() => {
  setBridgeForTests(null);
  document.body.innerHTML = "";
  vi.restoreAllMocks();
});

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
  it("renders the settings root in the settings window", async () => {
    installFakeHost("settings");
    document.body.innerHTML = '<div id="root"></div>';
    await bootstrap();
    await vi.waitFor(() => expect(document.querySelector("[data-root]")?.getAttribute("data-root")).toBe("DetachedSettingsWindow"));
    expect(document.title).toBe("Marrowlark");
  });

  it("reports a page without a root element and renders nothing", async () => {
    const errors = vi.spyOn(console, "error").mockImplementation(() => undefined);
    await bootstrap();
    expect(errors).toHaveBeenCalledWith("Failed to bootstrap Marrowlark", new Error("Could not find the app root element."));
  });
});
