import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { resetShellInfoCacheForTests, type ShellInfo } from "../../host/commands";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore, type TerminalTab } from "../../stores/tabStore";
import { defaultShellLabel, NEW_TAB_FOCUS_RELEASE_MS, TabBar } from "./TabBar";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let root: Root | null = null;

function terminal(id: string, title = id): TerminalTab {
  return { id, kind: "terminal", ptyId: 1, title, shell: "default", displayContent: null };
}

async function show(tabs: TerminalTab[]) {
  useTabStore.setState({ tabs, activeTabId: tabs[0]?.id ?? null, workspaceLayout: null, visibleTabIds: [] });
  root = await mountWithMantine(<TabBar />);
}

const click = (element: Element | null) => act(async () => (element as HTMLElement).click());
const buttonFor = (arrange: string) => document.querySelector(`.split-toggle[data-arrange="${arrange}"]`) as HTMLButtonElement;
const menuItems = () => Array.from(document.querySelectorAll('[role="menuitem"]')).map((item) => item.textContent?.trim());

beforeEach(() => {
  installFakeHost("main");
  resetShellInfoCacheForTests();
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  useTabStore.getState().resetTabs();
  setBridgeForTests(null);
  document.body.innerHTML = "";
});

describe("tab bar", () => {
  it("with one tab, offers no arrangement and no close", async () => {
    await show([terminal("a")]);
    for (const arrange of ["horizontal", "vertical", "grid", "single"]) expect(buttonFor(arrange).disabled).toBe(true);
    await click(document.querySelector(".tab-actions-toggle"));
    const close = Array.from(document.querySelectorAll('[role="menuitem"]')).find((item) => item.textContent === "Close tab");
    expect(close?.hasAttribute("disabled") || close?.getAttribute("data-disabled") === "true").toBe(true);
  });

  it("with twelve tabs, offers two to ten panes side by side", async () => {
    await show(Array.from({ length: 12 }, (_, i) => terminal(`t${i}`)));
    await click(buttonFor("horizontal"));
    expect(menuItems()).toEqual([2, 3, 4, 5, 6, 7, 8, 9, 10].map((n) => `Show ${n} side by side`));
  });

  it("names an untitled tab by its position and renames only to text that is not blank", async () => {
    await show([terminal("a"), terminal("b"), terminal("c", "")]);
    const third = document.querySelectorAll(".tab-button")[2];
    expect(third.querySelector(".tab-label")?.textContent).toBe("Tab 3");

    const rename = async (text: string) => {
      await act(async () => third.querySelector(".tab-label")!.dispatchEvent(new MouseEvent("dblclick", { bubbles: true })));
      const input = document.querySelector(".tab-rename-input input, input.tab-rename-input") as HTMLInputElement;
      expect(input.value).toBe(useTabStore.getState().tabs[2].title || "Tab 3");
      const setValue = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
      await act(async () => {
        setValue.call(input, text);
        input.dispatchEvent(new Event("input", { bubbles: true }));
      });
      await act(async () => input.dispatchEvent(new KeyboardEvent("keydown", { key: "Enter", bubbles: true })));
    };
    await rename("   ");
    expect(useTabStore.getState().tabs[2].title).toBe("");
    await rename("  a  ");
    expect(useTabStore.getState().tabs[2].title).toBe("a");
  });

  it("puts a hidden tab into the active pane when clicked in a split", async () => {
    await show([terminal("a"), terminal("b"), terminal("c")]);
    await act(async () => void useTabStore.getState().arrangeTabsInSplit("horizontal", 2));
    const state = useTabStore.getState();
    const hidden = state.tabs.find((tab) => !state.visibleTabIds.includes(tab.id))!;
    await click(document.querySelector(`.tab-button[data-tab-id="${hidden.id}"]`));
    const after = useTabStore.getState();
    expect(after.activeTabId).toBe(hidden.id);
    expect(after.visibleTabIds).toContain(hidden.id);
    expect(after.tabs).toHaveLength(3);
  });

  it("lists detected shells and opens a tab with the chosen one", async () => {
    const info: ShellInfo = {
      defaultShell: "bash",
      availableShells: [
        { label: "Bash", command: "/usr/bin/bash" },
        { label: "Zsh", command: "/usr/bin/zsh" },
      ],
      wslAvailable: false,
      platform: "linux",
    };
    const host = installFakeHost("main");
    let nextPty = 40;
    host.answers = { get_shell_info: () => info, create_pty_id: () => nextPty++ };
    useConfigStore.setState((s) => ({
      config: { ...s.config, window: { ...s.config.window, customShellProfiles: [{ id: "z", label: "My Zsh", command: " /USR/BIN/ZSH " }] } },
    }));
    await show([terminal("a")]);
    await click(document.querySelector(".tab-add"));
    await act(async () => await new Promise((r) => setTimeout(r, 0)));
    expect(menuItems()).toEqual([
      "New terminal (Automatic)",
      "Open web page tab...",
      "Open vote page tab",
      "Open zest install guide tab",
      "Bash",
      "My Zsh",
      "Configure shell profiles...",
      "Visit marrowlark.app",
    ]);
    await click(Array.from(document.querySelectorAll('[role="menuitem"]')).find((item) => item.textContent === "Bash")!);
    await vi.waitFor(() => expect(useTabStore.getState().tabs).toHaveLength(2));
    expect(useTabStore.getState().tabs[1].shell).toBe("/usr/bin/bash");
    // The new tab releases focus a moment later; let that happen while the page still exists.
    await act(async () => await new Promise((r) => setTimeout(r, NEW_TAB_FOCUS_RELEASE_MS + 1)));
  });

  // The component library hands the focus back to a menu's button 10 ms after the menu closed,
  // which took it from the pane that the chosen item had just focused.
  it.each([
    ["a tab's menu", ".tab-actions-toggle", "Focus tab"],
    ["the left/right menu", '.split-toggle[data-arrange="horizontal"]', "Show 2 side by side"],
  ])("gives the focus back to no button once an item of %s is chosen", async (_, trigger, item) => {
    await show([terminal("a"), terminal("b")]);
    const button = document.querySelector<HTMLElement>(trigger)!;
    button.focus();
    await click(button);
    await click(Array.from(document.querySelectorAll('[role="menuitem"]')).find((entry) => entry.textContent === item)!);
    await act(async () => await new Promise((r) => setTimeout(r, NEW_TAB_FOCUS_RELEASE_MS + 20)));
    expect(document.activeElement).not.toBe(button);
  });
});

describe("vote page entry", () => {
  it("opens the vote page's tab, and only one however often it is chosen", async () => {
    await show([terminal("a")]);
    for (let i = 0; i < 2; i++) {
      await click(document.querySelector(".tab-add"));
      await click(Array.from(document.querySelectorAll('[role="menuitem"]')).find((item) => item.textContent === "Open vote page tab")!);
    }
    const display = useTabStore.getState().tabs.filter((tab) => tab.kind === "display");
    expect(display).toHaveLength(1);
    expect(display[0]).toMatchObject({
      title: "Marrowlark Vote Page",
      displayContent: { key: "marrowlark-direct-vote-page", launchUrl: "https://marrowlark.app/dsp/vote.html" },
    });
    expect(useTabStore.getState().activeTabId).toBe(display[0].id);
  });
});

describe("default shell label", () => {
  const choices = [{ command: "/usr/bin/bash", label: "Bash" }];
  it.each([
    ["default", null, "Automatic"],
    ["", { defaultShell: "bash" }, "Automatic"],
    ["default", { defaultShell: "/usr/bin/bash" }, "Bash"],
    ["/usr/bin/bash", null, "Bash"],
    ["fish -l", null, "fish -l"],
  ] as const)("setting %j with %j → %s", (setting, info, label) => {
    expect(defaultShellLabel(setting, info as ShellInfo | null, choices)).toBe(label);
  });
});
