import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("../lib/notify", () => ({ notify: vi.fn() }));
import { setBridgeForTests } from "./bridge";
import { installFakeHost, type FakeHost } from "./testHost";
import { notify } from "../lib/notify";
import {
  openAssistantWindow,
  openOrReuseWindow,
  openSettingsWindow,
  openWebPageWindow,
  webPageWindowLabel,
} from "./windows";

const size = { title: "T", width: 100, height: 80, minWidth: 50, minHeight: 40 };

// A shell that knows which windows are open and creates them on request.
function shellWithWindows(...open: string[]): FakeHost {
  const host = installFakeHost("main");
  const labels = new Set(["main", ...open]);
  host.answers["window:get_all_windows"] = () => [...labels];
  host.answers["webview:create_webview_window"] = (args) => {
    labels.add(String(args.label));
    return null;
  };
  // The shell's one map for every window: here each new URL simply gets the next number.
  const byUrl = new Map<string, string>();
  host.answers["window:web_page_label"] = (args) => {
    const url = String(args.url);
    if (!byUrl.has(url)) byUrl.set(url, `${String(args.label)}-n${byUrl.size + 1}`);
    return byUrl.get(url);
  };
  return host;
}

const commands = (host: FakeHost) => host.calls.map((call) => call.cmd);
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

describe("web-page window label", () => {
  it.each([
    ["", "web-page-0"],
    ["a", "web-page-2p"],
    ["https://example.com/", `web-page-${(1856498399).toString(36)}`],
    // The hash wraps to the smallest 32-bit value, whose absolute value has no 32-bit form.
    ["https://example.test/jdpxxvj", "web-page-zik0zk"],
    ["Aa", "web-page-1mo"],
    ["BB", "web-page-1mo"],
  ])("%j → %s", (url, label) => {
    expect(webPageWindowLabel(url)).toBe(label);
  });
});

describe("opening windows", () => {
  it("creates a missing window as a centred, resizable, focused child of main", async () => {
    const host = shellWithWindows();
    await expect(openOrReuseWindow("assistant", size)).resolves.toEqual({ label: "assistant" });
    expect(creations(host)[0].args).toEqual({
      label: "assistant",
      url: "/",
      title: "T",
      width: 100,
      height: 80,
      minWidth: 50,
      minHeight: 40,
      resizable: true,
      focus: true,
      center: true,
      parent: "main",
    });
  });

  it("shows and unminimises an open window instead of creating or reloading it", async () => {
    const host = shellWithWindows("settings");
    await expect(openOrReuseWindow("settings", size)).resolves.toEqual({ label: "settings" });
    expect(commands(host)).toEqual(["window:get_all_windows", "window:show", "window:unminimize"]);
    expect(host.calls[1].args).toEqual({ label: "settings" });
    expect(host.calls[2].args).toEqual({ label: "settings" });
  });

  it("ignores a failed show or unminimise of an open window", async () => {
    const host = shellWithWindows("settings");
    host.answers["window:show"] = () => Promise.reject("window not found");
    host.answers["window:unminimize"] = () => Promise.reject("window not found");
    await expect(openOrReuseWindow("settings", size)).resolves.toEqual({ label: "settings" });
    expect(creations(host)).toHaveLength(0);
  });

  it("creates one window when asked twice at once", async () => {
    const host = shellWithWindows();
    await Promise.all([openOrReuseWindow("settings", size), openOrReuseWindow("settings", size)]);
    expect(creations(host)).toHaveLength(1);
  });

  it.each([
    ["the shell's error text", "a window with the label \"x\" already exists", 'a window with the label "x" already exists'],
    ["a generic text when the shell says nothing", "", "Failed to create window: x"],
  ])("fails with %s", async (_name, shellError, message) => {
    const host = shellWithWindows();
    host.answers["webview:create_webview_window"] = () => Promise.reject(shellError);
    await expect(openOrReuseWindow("x", size)).rejects.toThrow(message);
  });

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
