import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../../lib/notify", () => ({ notify: vi.fn() }));
import { setBridgeForTests } from "../../host/bridge";
import { installShellWithWindows as shellWithWindows, type FakeHost } from "../../host/testHost";
import { webPageWindowLabel } from "../../host/windows";
import { notify } from "../../lib/notify";
import { openAssistantWindow, openSettingsWindow, openWebPageWindow } from "./openWindows";

const creations = (host: FakeHost) => host.calls.filter((call) => call.cmd === "webview:create_webview_window");

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  setBridgeForTests(null);
  vi.mocked(notify).mockClear();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("opening the settings, AI Help and web-page windows", () => {
  it("opens settings on the requested tab and tells it the tab twice", async () => {
    vi.useFakeTimers();
    const host = shellWithWindows();
    await openSettingsWindow("app look");
    expect(creations(host)[0].args).toMatchObject({
      label: "settings",
      url: "index.html?settingsTab=app%20look",
      width: 1160,
      height: 920,
      minWidth: 860,
      minHeight: 640,
    });
    const tabEvent = { event: "marrowlark:settings-open-tab", payload: { tab: "app look" }, target: "settings" };
    expect(host.emitted()).toEqual([tabEvent]);
    await vi.advanceTimersByTimeAsync(180);
    expect(host.emitted()).toEqual([tabEvent, tabEvent]);
  });

  it.each([
    ["Settings", () => openSettingsWindow(), "Failed to open Settings window"],
    ["AI Help", () => openAssistantWindow(), "Failed to open AI Help window"],
    ["a web page", () => openWebPageWindow("https://example.com/"), "Failed to open web page window"],
  ])("reports a failed opening of %s to the user and passes it on", async (_name, open, consoleText) => {
    const host = shellWithWindows();
    host.answers["webview:create_webview_window"] = () => Promise.reject("no display");
    await expect(open()).rejects.toThrow("no display");
    expect(notify).toHaveBeenCalledWith("red", "no display");
    expect(console.error).toHaveBeenCalledWith(consoleText, new Error("no display"));
  });

  it("reports a failed first settings-tab event like a failed opening", async () => {
    const host = shellWithWindows();
    host.answers["event:emit_to"] = () => Promise.reject("");
    await expect(openSettingsWindow()).rejects.toBe("");
    expect(notify).toHaveBeenCalledWith("red", "Could not open Settings.");
  });

  it("brings back a web page's first window, with its first title, for the same URL", async () => {
    const host = shellWithWindows();
    await openWebPageWindow("https://example.com/vote", "  Vote  ");
    await openWebPageWindow("https://example.com/vote", "Other");
    const made = creations(host);
    expect(made).toHaveLength(1);
    expect(made[0].args).toMatchObject({
      label: `${webPageWindowLabel("https://example.com/vote")}-n1`,
      url: "https://example.com/vote",
      title: "Vote",
      width: 1180,
      height: 860,
      minWidth: 720,
      minHeight: 520,
    });
  });

  it("opens each URL in the window the shell's shared map names, so colliding hashes get two", async () => {
    const host = shellWithWindows();
    await openWebPageWindow("https://y.test/Aa", " ");
    await openWebPageWindow("https://y.test/BB");
    const made = creations(host).map((call) => [call.args.label, call.args.url, call.args.title]);
    const label = webPageWindowLabel("https://y.test/Aa");
    expect(webPageWindowLabel("https://y.test/BB")).toBe(label);
    expect(host.calls.filter((call) => call.cmd === "window:web_page_label").map((call) => call.args)).toEqual([
      { url: "https://y.test/Aa", label },
      { url: "https://y.test/BB", label },
    ]);
    expect(made).toEqual([
      [`${label}-n1`, "https://y.test/Aa", "Web Page"],
      [`${label}-n2`, "https://y.test/BB", "Web Page"],
    ]);
  });
});
