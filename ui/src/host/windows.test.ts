import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

import { setBridgeForTests } from "./bridge";
import { installShellWithWindows as shellWithWindows, type FakeHost } from "./testHost";
import { openOrReuseWindow, webPageWindowLabel } from "./windows";

const size = { title: "T", width: 100, height: 80, minWidth: 50, minHeight: 40 };

const commands = (host: FakeHost) => host.calls.map((call) => call.cmd);
const creations = (host: FakeHost) => host.calls.filter((call) => call.cmd === "webview:create_webview_window");

beforeEach(() => {
  vi.spyOn(console, "error").mockImplementation(() => undefined);
});

afterEach(() => {
  setBridgeForTests(null);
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
    ["the shell's error text", 'a window with the label "x" already exists', 'a window with the label "x" already exists'],
    ["a generic text when the shell says nothing", "", "Failed to create window: x"],
  ])("fails with %s", async (_name, shellError, message) => {
    const host = shellWithWindows();
    host.answers["webview:create_webview_window"] = () => Promise.reject(shellError);
    await expect(openOrReuseWindow("x", size)).rejects.toThrow(message);
  });
});
