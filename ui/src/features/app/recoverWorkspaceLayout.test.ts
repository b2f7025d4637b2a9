import { describe, expect, it } from "vitest";
import { linearLayout } from "../../stores/layoutTree";
import { recoverWorkspaceLayout, type WorkspaceView } from "./recoverWorkspaceLayout";

function run(view: WorkspaceView) {
  const did: string[] = [];
  recoverWorkspaceLayout(view, {
    focusTab: (id) => void did.push(`focus ${id}`),
    clearWorkspaceLayout: () => void did.push("clear"),
    requestTerminalLayoutSync: (reason) => void did.push(`sync ${reason}`),
    logError: (_scope, message, payload) => void did.push(`error ${message} ${JSON.stringify(payload)}`),
  });
  return did;
}

const tabs = (...ids: string[]) => ids.map((id) => ({ id }));
const split = linearLayout(["a", "b"], "horizontal");

describe("workspace layout repair", () => {
  it.each([
    ["no tabs at all", { tabs: [], activeTabId: null, workspaceLayout: split, visibleTabIds: ["a", "b"] }, []],
    ["a healthy split", { tabs: tabs("a", "b"), activeTabId: "b", workspaceLayout: split, visibleTabIds: ["a", "b"] }, []],
    ["a healthy single view", { tabs: tabs("a"), activeTabId: "a", workspaceLayout: null, visibleTabIds: [] }, []],
    [
      "a split whose visible tabs were all closed",
      { tabs: tabs("c"), activeTabId: "c", workspaceLayout: split, visibleTabIds: ["a", "b"] },
      [
        'error Workspace layout had no renderable tabs; collapsing layout {"activeTabId":"c","visibleTabIds":["a","b"],"tabCount":1}',
        "clear",
        "sync recovered empty workspace layout",
      ],
    ],
    [
      "a split whose active tab is not shown",
      { tabs: tabs("a", "b", "c"), activeTabId: "c", workspaceLayout: split, visibleTabIds: ["x", "b", "a"] },
      [
        'error Active tab was not renderable in workspace layout; refocusing {"activeTabId":"c","nextActiveTabId":"b","visibleTabIds":["b","a"]}',
        "focus b",
        "sync recovered active split tab",
      ],
    ],
    [
      "a single view whose active tab is gone",
      { tabs: tabs("a", "b"), activeTabId: "gone", workspaceLayout: null, visibleTabIds: [] },
      [
        'error Active tab was missing in single workspace; refocusing {"activeTabId":"gone","nextActiveTabId":"a","tabCount":2}',
        "focus a",
        "sync recovered active single tab",
      ],
    ],
  ] as [string, WorkspaceView, string[]][])("%s", (_name, view, expected) => {
    expect(run(view)).toEqual(expected);
  });
});
