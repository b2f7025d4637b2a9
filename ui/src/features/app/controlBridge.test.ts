import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { useTabStore } from "../../stores/tabStore";
import { clearSpawnedPtys } from "../../stores/spawnedPtys";
import {
  answerControlBridgeRequest,
  connectControlTelemetry,
  CONTROL_BRIDGE_REQUEST_EVENT,
  CONTROL_TELEMETRY_EVENT,
  CONTROL_TELEMETRY_QUEUE_LIMIT,
  forwardControlTelemetry,
  installControlBridge,
  storeTabs,
  waitingControlTelemetry,
  type ControlBridgeTabs,
} from "./controlBridge";

const store = () => useTabStore.getState();
const syncs: string[] = [];
const tabs: ControlBridgeTabs = { ...storeTabs, requestTerminalLayoutSync: (reason) => syncs.push(reason) };
const ask = (kind: string, payload: unknown) => answerControlBridgeRequest(kind, payload, tabs);
const titles = () => store().tabs.map((tab) => tab.title);

let host: FakeHost;
beforeEach(() => {
  host = installFakeHost("main");
  let nextPtyId = 0;
  host.answers.create_pty_id = () => nextPtyId++;
  store().resetTabs();
  clearSpawnedPtys();
  syncs.length = 0;
});
afterEach(() => {
  store().resetTabs();
  connectControlTelemetry(() => {});
  connectControlTelemetry(null);
  setBridgeForTests(null);
});

describe("control:create-tab", () => {
  it("opens a named tab with its shell and folder and answers its sync item", async () => {
    const item = await ask("control:create-tab", { name: "  server ", shell: "/bin/sh", cwd: "/tmp" });
    const tab = store().tabs[0];
    expect(item).toEqual({ tabId: tab.id, ptyId: 0, title: "server", shell: "/bin/sh" });
    expect(tab.cwd).toBe("/tmp");
    expect(store().activeTabId).toBe(tab.id);
    expect(syncs).toEqual(["control bridge created named tab"]);
  });

  it("refuses a blank name and a title that is taken, whatever its case, blanks or kind", async () => {
    await ask("control:create-tab", { name: "Logs", shell: null, cwd: null });
    store().openDisplayTab({
      key: "guide",
      title: "Guide",
      content: { sourceUrl: "", controlUrl: null, format: "text", body: "", fetchedAt: "", launchUrl: null },
    });
    const taken = (name: string) => `A tab named '${name}' already exists. Use unique names so CLI selectors stay reliable.`;
    await expect(ask("control:create-tab", { name: " \t", shell: null, cwd: null })).rejects.toThrow("Tab name is required.");
    await expect(ask("control:create-tab", { name: "  LOGS  ", shell: null, cwd: null })).rejects.toThrow(taken("LOGS"));
    await expect(ask("control:create-tab", { name: "guide", shell: null, cwd: null })).rejects.toThrow(taken("guide"));
    await expect(ask("control:create-tab", { name: 7 })).rejects.toThrow("Invalid control:create-tab request: name must be a string.");
    expect(titles()).toEqual(["Logs", "Guide"]);
  });
});

describe("control:rename-tab", () => {
  it("renames the tab by id, refusing another tab's title and an unknown id", async () => {
    await ask("control:create-tab", { name: "a", shell: null, cwd: null });
    await ask("control:create-tab", { name: "b", shell: null, cwd: null });
    const [a] = store().tabs;
    await expect(ask("control:rename-tab", { tabId: a.id, name: "B" })).rejects.toThrow("A tab named 'B' already exists.");
    await expect(ask("control:rename-tab", { tabId: "", name: "c" })).rejects.toThrow("Target tab was not found.");
    expect(await ask("control:rename-tab", { tabId: a.id, name: " A " })).toEqual({ tabId: a.id, ptyId: a.ptyId, title: "A", shell: a.shell });
    expect(titles()).toEqual(["A", "b"]);
  });
});

describe("control:open-layout", () => {
  it("opens the non-blank names in the layout and answers the arrangement", async () => {
    const answer = (await ask("control:open-layout", { names: ["server", " ", " tests"], layout: "grid", columns: 2, shell: null, cwd: null })) as {
      tabs: { title: string; tabId: string }[];
      visibleTabIds: string[];
      activeTabId: string;
      layout: string;
      columns: number;
    };
    expect(titles()).toEqual(["server", "tests"]);
    expect(answer.tabs.map((tab) => tab.title)).toEqual(["server", "tests"]);
    expect(answer.visibleTabIds).toEqual(answer.tabs.map((tab) => tab.tabId));
    expect(answer).toMatchObject({ layout: "grid", columns: 2, activeTabId: answer.tabs[0].tabId });
    expect(store().workspaceLayout).not.toBeNull();
    expect(syncs).toEqual(["control bridge opened named layout"]);
  });

  it.each([
    [["a", " "], "open-layout requires at least two non-empty tab names."],
    [["logs", "LOGS"], "open-layout requires unique tab names so selectors stay reliable."],
    [["fresh", "taken"], "A tab named 'taken' already exists. Use unique names so CLI selectors stay reliable."],
  ])("refuses %j before opening anything", async (names, message) => {
    await ask("control:create-tab", { name: "Taken", shell: null, cwd: null });
    await expect(ask("control:open-layout", { names, layout: "vertical", columns: 2, shell: null, cwd: null })).rejects.toThrow(message);
    expect(titles()).toEqual(["Taken"]);
  });
});

describe("the listeners", () => {
  const resolutions = () => host.calls.filter((call) => call.cmd === "resolve_control_window_request").map((call) => call.args);

  it("answers the host's requests once each and ignores ones another window sent", async () => {
    const stop = installControlBridge(tabs);
    host.deliver(CONTROL_BRIDGE_REQUEST_EVENT, { requestId: "r1", kind: "control:create-tab", payload: { name: "x", shell: null, cwd: null } });
    host.deliver(CONTROL_BRIDGE_REQUEST_EVENT, { requestId: "r2", kind: "control:create-tab", payload: { name: "X", shell: null, cwd: null } });
    host.deliver(CONTROL_BRIDGE_REQUEST_EVENT, { requestId: "r3", kind: "control:close-all", payload: {} });
    host.deliver(CONTROL_BRIDGE_REQUEST_EVENT, { requestId: "r4", kind: "control:create-tab", payload: { name: "y" } }, "settings");
    await vi.waitFor(() => expect(resolutions()).toHaveLength(3));
    const tab = store().tabs[0];
    // The new tab reached the control session before the answer did.
    const commands = host.calls.map((call) => call.cmd).filter((cmd) => cmd === "sync_control_state" || cmd === "resolve_control_window_request");
    expect(commands.slice(0, 2)).toEqual(["sync_control_state", "resolve_control_window_request"]);
    expect(host.calls.find((call) => call.cmd === "sync_control_state")?.args).toEqual({
      payload: { tabs: [{ tabId: tab.id, ptyId: tab.ptyId, title: "x", shell: tab.shell }], activeTabId: tab.id },
    });
    expect(resolutions()).toEqual([
      { requestId: "r1", ok: true, payload: { tabId: tab.id, ptyId: tab.ptyId, title: "x", shell: tab.shell }, error: null },
      { requestId: "r2", ok: false, payload: null, error: "A tab named 'X' already exists. Use unique names so CLI selectors stay reliable." },
      { requestId: "r3", ok: false, payload: null, error: "Unsupported control bridge request: control:close-all" },
    ]);
    expect(titles()).toEqual(["x"]);
    stop();
    expect(host.listenerCount(CONTROL_BRIDGE_REQUEST_EVENT)).toBe(0);
  });

  it("keeps the host's telemetry, bounded, until the usage client takes it", () => {
    const stop = installControlBridge(tabs);
    host.deliver(CONTROL_TELEMETRY_EVENT, { name: "control_cli_tabs", props: { surface: "control-cli", tabCount: 2, nested: {} } });
    host.deliver(CONTROL_TELEMETRY_EVENT, { name: "control_cli_fake", props: {} }, "settings");
    for (let i = 0; i < CONTROL_TELEMETRY_QUEUE_LIMIT; i++) forwardControlTelemetry({ name: `control_cli_${i}`, props: {} });
    expect(waitingControlTelemetry()).toHaveLength(CONTROL_TELEMETRY_QUEUE_LIMIT);
    expect(waitingControlTelemetry()[0].name).toBe("control_cli_0");

    const recorded: string[] = [];
    connectControlTelemetry((name) => recorded.push(name));
    host.deliver(CONTROL_TELEMETRY_EVENT, { name: "control_cli_status", props: { surface: "control-cli" } });
    expect(recorded).toHaveLength(CONTROL_TELEMETRY_QUEUE_LIMIT + 1);
    expect(recorded.at(-1)).toBe("control_cli_status");
    expect(waitingControlTelemetry()).toHaveLength(0);
    stop();
  });

  it("forwards only control events with the keys the control API reports, flat", () => {
    const seen: unknown[] = [];
    connectControlTelemetry((name, props) => seen.push([name, props]));
    forwardControlTelemetry({ name: "control_cli_tabs", props: { surface: "control-cli", tabCount: 2, nested: {}, model: "m", bytesSent: 3 } });
    forwardControlTelemetry({ name: "", props: {} });
    forwardControlTelemetry({ name: "app_installed", props: { surface: "main" } });
    expect(seen).toEqual([["control_cli_tabs", { surface: "control-cli", tabCount: 2 }]]);
  });
});
