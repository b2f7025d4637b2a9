import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { notifications } from "@mantine/notifications";
import { mountWithMantine } from "../../lib/testMount";
import { installFakeHost } from "../../host/testHost";
import { setBridgeForTests } from "../../host/bridge";
import { useConfigStore } from "../../stores/configStore";
import { mergeRuntimeConfig, useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import { useTabStore } from "../../stores/tabStore";
import { DisplayTabPane } from "./DisplayTabPane";
import { makeWebDisplay } from "./displayContent";
import { openWebPageTab } from "./WebPageDialog";

let root: Root | null = null;

function allowAnyWebsite(on: boolean) {
  const config = useConfigStore.getState().config;
  useConfigStore.setState({ config: { ...config, features: { ...config.features, allowAnyWebsiteInTabs: on } } });
}

async function show(address: string, body = "") {
  const content = { ...makeWebDisplay(address)!, body };
  root = await mountWithMantine(<DisplayTabPane title="Page" content={content} isVisible />);
}

beforeEach(() => {
  installFakeHost("main");
  allowAnyWebsite(true);
});
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  setBridgeForTests(null);
  useRuntimeConfigStore.setState(useRuntimeConfigStore.getInitialState());
  vi.restoreAllMocks();
});

describe("display tab pane", () => {
  it("puts the page in a sandboxed frame that can neither reach the window nor navigate it", async () => {
    await show("https://other.example/page");
    const frame = document.querySelector("iframe.display-tab-frame")!;
    expect(frame.getAttribute("src")).toBe("https://other.example/page");
    expect(frame.getAttribute("sandbox")).toBe("allow-scripts allow-forms allow-popups");
    expect(frame.getAttribute("sandbox")).not.toMatch(/same-origin|top-navigation/);
    expect(frame.getAttribute("allow")).toBe("");
    expect(frame.getAttribute("referrerpolicy")).toBe("strict-origin-when-cross-origin");
    expect(document.body.textContent).toContain("other.example is loading inside this tab.");
    expect(document.querySelector(".display-tab-shell--html-only")).not.toBeNull();
  });

  it("shows the restriction instead of another site's page while any-website is off; the site's www form still embeds", async () => {
    allowAnyWebsite(false);
    await show("https://other.example/page", "# Hello");
    expect(document.querySelector("iframe")).toBeNull();
    expect(document.body.textContent).toContain("Inline website tabs are limited to marrowlark.app because");
    expect(document.body.textContent).toContain("Turn Allow any website in tabs back on under Settings, Advanced, Security");
    expect(document.querySelector("h1")?.textContent).toBe("Hello");
    expect(document.querySelector(".display-tab-shell--html-only")).toBeNull();
    await act(async () => root?.unmount());
    await show("https://www.marrowlark.app/dsp/vote.html");
    // The site's page also gets the contact preference and ids in its query.
    const embedded = new URL(document.querySelector("iframe")?.getAttribute("src") ?? "");
    expect(`${embedded.origin}${embedded.pathname}`).toBe("https://www.marrowlark.app/dsp/vote.html");
    expect(embedded.searchParams.get("mk_contact_pref")).toBe("do-not-share");
    expect(embedded.searchParams.get("mk_feedback_base")).toBe("https://marrowlark.app/mrlk-metrics");
    expect(embedded.searchParams.has("mk_email")).toBe(false);
    // A feedback address from the site's configuration reaches the page it shows.
    act(() => useRuntimeConfigStore.setState({ runtimeConfig: mergeRuntimeConfig({ feedbackBaseUrl: "https://feedback.example/" }) }));
    const moved = new URL(document.querySelector("iframe")?.getAttribute("src") ?? "");
    expect(moved.searchParams.get("mk_feedback_base")).toBe("https://feedback.example");
  });

  it("opens web pages from the dialog, refusing bad and restricted addresses", () => {
    const shown = vi.spyOn(notifications, "show");
    const open = vi.spyOn(useTabStore.getState(), "openDisplayTab").mockReturnValue("tab");
    expect(openWebPageTab("not an address", "", true)).toBe(false);
    expect(shown).toHaveBeenLastCalledWith(expect.objectContaining({ color: "red", message: "Enter a valid http:// or https:// web address." }));
    expect(openWebPageTab("https://other.example", "", false)).toBe(false);
    expect(shown).toHaveBeenLastCalledWith(
      expect.objectContaining({
        color: "yellow",
        message: expect.stringMatching(/^Inline website tabs are limited to marrowlark\.app\. .* to lift the limit\.$/),
      }),
    );
    expect(open).not.toHaveBeenCalled();
    expect(openWebPageTab(" https://other.example/a ", " Docs ", true)).toBe(true);
    expect(open).toHaveBeenCalledWith(
      expect.objectContaining({
        key: "web:https://other.example/a",
        title: "Docs",
        focusOnOpen: true,
        content: expect.objectContaining({ launchUrl: "https://other.example/a" }),
      }),
    );
  });
});
