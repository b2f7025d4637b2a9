// Walks every kind of event the main window records, with user text, terminal output, clipboard
// text, paths, vault secrets and web addresses planted wherever the code could pick them up, and
// checks each key and value that would leave against the allowed list.
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import { forgetSecretsForTests, setSecretSource } from "../../lib/secretMask";
import {
  ALLOWED_PROPERTY_KEYS,
  MAX_TEXT_VALUE_LENGTH,
  QUEUE_KEY,
  configureAnalytics,
  persistAnalyticsQueue,
  resetAnalyticsForTests,
  trackEvent,
  type QueuedEvent,
} from "../../lib/usage";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { useTerminalTextStore } from "../../stores/terminalTextStore";
import { connectControlTelemetry, forwardControlTelemetry } from "../app/controlBridge";
import { sendFeedback } from "../feedback/feedback";
import { shareRecommendation, shareText } from "../feedback/share";
import { writeClipboard } from "../terminal/clipboard";
import { resetMainWindowUsageForTests, startMainWindowUsage } from "./mainWindowUsage";
import { useProfileStore } from "../../stores/profileStore";

const MARK = "PLANTED";
const planted = {
  title: `${MARK}-tab title`,
  output: `${MARK}-terminal output\r\n$ `,
  clipboard: `${MARK}-clipboard text`,
  path: `/home/someone/${MARK}/project`,
  secret: `sk-${MARK}-vault-secret`,
  web: `https://bank.example/${MARK}?account=1`,
  message: `${MARK} feedback message`,
  email: `${MARK.toLowerCase()}@mail.example`,
};

const NUMBER_KEYS = new Set(["tabCount", "stepCount", "stepIndex"]);
const BOOLEAN_KEYS = new Set(["success"]);
/** The words each enumerated key may carry in the main window; ids and names follow `TOKEN`. */
const ENUMERATED: Record<string, ReadonlySet<string>> = {
  surface: new Set(["main", "status-bar", "control-cli", "secret-vault", "top", "left", "bottom"]),
  layoutMode: new Set(["horizontal", "vertical", "grid", "single"]),
  displayKey: new Set(["web", "marrowlark-direct-vote-page", "marrowlark-direct-zest-guide", "marrowlark-startup-display"]),
  panelName: new Set(["secret-vault", "bug-report", "feature-request", "ui-idea", "ai-help", "performance", "pricing", "other"]),
  presetKind: new Set(["preset", "shell", "ssh"]),
  mode: new Set(["run", "type-only"]),
  featureFlag: new Set(["locked", "enabled", "disabled"]),
  accessState: new Set(["enabled", "disabled"]),
};
/** Ids, versions, platform and language names: one word of letters, digits and a few joiners. */
const TOKEN = /^[A-Za-z0-9][A-Za-z0-9._:/@+-]*$/;
/** The web view's platform name, lower case ("linux x86_64", "win32"). */
const PLATFORM = /^[a-z0-9][a-z0-9 ;._()-]*$/;

function checkEvent(event: QueuedEvent): void {
  expect(event.name).toMatch(/^[a-z][a-z0-9_]*$/);
  for (const [key, value] of Object.entries(event.props)) {
    const where = `${event.name}.${key} = ${JSON.stringify(value)}`;
    expect(ALLOWED_PROPERTY_KEYS.has(key), where).toBe(true);
    expect(JSON.stringify(value), where).not.toContain(MARK);
    expect(JSON.stringify(value).toLowerCase(), where).not.toContain(MARK.toLowerCase());
    if (NUMBER_KEYS.has(key)) expect(Number.isFinite(value), where).toBe(true);
    else if (BOOLEAN_KEYS.has(key)) expect(typeof value, where).toBe("boolean");
    else {
      expect(typeof value, where).toBe("string");
      const text = value as string;
      expect(text.length, where).toBeLessThanOrEqual(MAX_TEXT_VALUE_LENGTH);
      if (ENUMERATED[key]) expect(ENUMERATED[key].has(text), where).toBe(true);
      else expect(text, where).toMatch(key === "os" ? PLATFORM : TOKEN);
    }
  }
}

const queued = (): QueuedEvent[] => (persistAnalyticsQueue(), JSON.parse(localStorage.getItem(QUEUE_KEY) ?? "[]"));

beforeEach(() => {
  localStorage.clear();
  resetAnalyticsForTests();
  resetMainWindowUsageForTests();
  forgetSecretsForTests();
  setSecretSource(() => [planted.secret]);
  const host = installFakeHost("main");
  let nextPty = 10;
  host.answers = { create_pty_id: () => nextPty++ };
  vi.spyOn(console, "warn").mockImplementation(() => {});
  // The ingest requests never settle, so the queue keeps every event; feedback answers at once.
  vi.stubGlobal(
    "fetch",
    vi.fn((url: string) => (String(url).endsWith("/api/v1/feedback") ? Promise.resolve(new Response("{}")) : new Promise(() => {}))),
  );
});

afterEach(() => {
  resetAnalyticsForTests();
  useTabStore.getState().resetTabs();
  useTerminalTextStore.getState().resetSessions();
  connectControlTelemetry(null);
  setBridgeForTests(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

describe("what usage events carry", () => {
  it("no user text, terminal output, clipboard text, path, secret or address reaches an event", async () => {
    // A user's own theme, named by them, is the active one.
    const config = createDefaultConfig();
    useConfigStore.setState({
      config: { ...config, theme: { ...config.theme, presetState: { ...config.theme.presetState, activeCustomThemeId: `${MARK}-my-theme` } } },
    });
    useProfileStore.setState({ activeProfile: `${MARK}-profile` });
    const stop = startMainWindowUsage();

    // Tabs: created with user titles, working directories and shells, renamed, arranged, closed.
    const tabs = useTabStore.getState();
    const first = await tabs.addNamedTab(planted.title, planted.path, planted.path);
    await tabs.addTab(planted.path, planted.path);
    await tabs.addTab();
    useTerminalTextStore.getState().appendOutput(first, planted.output);
    useTerminalTextStore.getState().appendInput(first, planted.secret);
    await writeClipboard(planted.clipboard).catch(() => {});
    useTabStore.getState().updateTabTitle(first, planted.title);
    useTabStore.getState().arrangeTabsInSplit("horizontal", 2);
    useTabStore.getState().arrangeTabsInSplit("vertical", 3);
    useTabStore.getState().showAllTabsInGrid(2);
    useTabStore.getState().clearWorkspaceLayout();
    useTabStore.getState().arrangeTabIds(
      useTabStore.getState().tabs.map((t) => t.id),
      "grid",
      2,
    );
    useTabStore.getState().openDisplayTab({
      key: `web:${planted.web}`,
      title: planted.title,
      content: { sourceUrl: planted.web, controlUrl: null, format: "markdown", body: planted.message, fetchedAt: "", launchUrl: planted.web },
    });
    useTabStore.getState().removeTab(first);

    // Sharing through every road.
    const clipboardOk = { clipboard: { writeText: async () => {} } };
    await shareText(shareRecommendation, { share: async () => {} });
    await shareText(shareRecommendation, { share: () => Promise.reject(new Error(planted.message)), ...clipboardOk });
    await shareText(shareRecommendation, { clipboard: { writeText: () => Promise.reject(new Error(planted.clipboard)) } });

    // Feedback with text and an address of the user's.
    await sendFeedback("https://site.test/mrlk-metrics", { category: "bug-report", contact: planted.email, message: planted.message });

    // The control API's telemetry, with the props each route sends and some a host must not.
    for (const props of [
      { surface: "control-cli", tabCount: 2 },
      { surface: "control-cli", layoutMode: "grid" },
      { surface: "control-cli", delivery: "raw", payloadSource: "text", bytesSent: 9, completionReason: "quiet", timedOut: false, waitForText: true },
      { surface: "control-cli", presetKind: "preset" },
      { surface: "control-cli", model: planted.secret, provider: planted.path, themeId: planted.web },
      { surface: "control-cli", payload: planted.output, cwd: planted.path, text: planted.clipboard },
    ]) {
      forwardControlTelemetry({ name: "control_cli_run", props });
    }

    window.dispatchEvent(new Event("pagehide"));
    stop();

    const events = queued();
    const names = new Set(events.map((event) => event.name));
    for (const name of [
      "app_installed",
      "app_opened",
      "app_closed",
      "tab_created",
      "tab_renamed",
      "tab_closed",
      "layout_changed",
      "grid_view_used",
      "startup_display_opened",
      "share_button_clicked",
      "share_native_completed",
      "share_native_failed",
      "share_clipboard_completed",
      "share_clipboard_failed",
      "control_cli_run",
    ]) {
      expect(names, name).toContain(name);
    }
    for (const event of events) checkEvent(event);
    expect(events.find((event) => event.name === "startup_display_opened")?.props.displayKey).toBe("web");
    expect(JSON.stringify(events)).not.toContain(MARK);
  });

  it("the client itself refuses what a careless caller passes", () => {
    configureAnalytics({ enabled: true, endpointBaseUrl: "https://site.test", profile: "default" });
    for (const [key, value] of [
      ["displayKey", `web:${planted.web}`],
      ["model", planted.secret],
      ["panelName", planted.output.repeat(20)],
    ]) {
      const before = queued().length;
      trackEvent("careless_caller", { [key]: value, clipboard: planted.clipboard });
      const event = queued()[before];
      expect(Object.keys(event.props)).not.toContain("clipboard");
      expect(String(event.props[key]).length).toBeLessThanOrEqual(MAX_TEXT_VALUE_LENGTH);
      expect(String(event.props[key])).not.toContain(planted.web);
      expect(String(event.props[key])).not.toContain(planted.secret);
    }
  });
});
