import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { PresetDock } from "./PresetDock";

const notices = vi.hoisted(() => [] as string[]);
vi.mock("../../lib/notify", () => ({ notify: (_color: string, message: string) => notices.push(message) }));

let root: Root | null = null;
let host: FakeHost;

async function show(presets: unknown[]) {
  const config = useConfigStore.getState().config;
  useConfigStore.setState({ config: { ...config, presets: presets as typeof config.presets } });
  root = await mountWithMantine(<PresetDock variant="top" />);
}

const click = (element: Element | null | undefined) => act(async () => (element as HTMLElement).click());
const buttons = () => Array.from(document.querySelectorAll(".preset-button")).map((b) => b.textContent);
const menuItem = (text: string) => Array.from(document.querySelectorAll('[role="menuitem"]')).find((item) => item.textContent === text);
const stored = () => useConfigStore.getState().config.presets;
const typed = () => host.calls.filter((call) => call.cmd === "write_to_pty").map((call) => call.args);
const saves = () => host.calls.filter((call) => call.cmd === "save_config").length;

async function fill(label: string, value: string) {
  const input = Array.from(document.querySelectorAll("label"))
    .find((l) => l.textContent === label)!
    .closest(".mantine-InputWrapper-root")!
    .querySelector("input")!;
  await act(async () => {
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

beforeEach(() => {
  host = installFakeHost("main");
  notices.length = 0;
  useTabStore.setState({
    tabs: [{ id: "a", kind: "terminal", ptyId: 3, title: "a", shell: "default", displayContent: null }],
    activeTabId: "a",
  });
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  useTabStore.getState().resetTabs();
  setBridgeForTests(null);
  document.body.innerHTML = "";
});

describe("the command dock", () => {
  it("types a preset into the active tab by the typing rule, and skips items that are not text", async () => {
    await show([
      { label: "Tests", command: "npm test\n" },
      { label: 5, command: "x" },
      { label: "Draft", command: "git commit -m ", sendEnter: false },
    ]);
    expect(buttons()).toEqual(["Tests", "Draft"]);
    await click(document.querySelectorAll(".preset-button")[0]);
    await click(document.querySelectorAll(".preset-button")[1]);
    expect(typed()).toEqual([
      { id: 3, data: "npm test\r" },
      { id: 3, data: "git commit -m " },
    ]);
  });

  it("adds, edits and deletes presets, saving each change at once", async () => {
    const odd = { label: 5, command: "x" };
    await show([odd]);
    await click(document.querySelector(".preset-add"));
    await fill("Label", "  ");
    await fill("Command", "ls");
    await click(document.querySelector(".preset-dialog-confirm"));
    expect(stored()).toEqual([odd]);
    expect(document.querySelector(".preset-dialog")).not.toBeNull();

    await fill("Label", " List ");
    await fill("Command", "ls -la\n");
    await click(document.querySelector(".preset-dialog-confirm"));
    expect(stored()).toEqual([odd, { label: "List", command: "ls -la", sendEnter: true }]);
    expect(saves()).toBe(1);

    await click(document.querySelector(".preset-actions-toggle"));
    await click(menuItem("Edit preset"));
    await fill("Command", "ls");
    await click(document.querySelector(".preset-dialog-confirm"));
    expect(stored()).toEqual([odd, { label: "List", command: "ls", sendEnter: true }]);

    await click(document.querySelector(".preset-actions-toggle"));
    await click(menuItem("Delete preset"));
    expect(stored()).toEqual([odd]);
    expect(saves()).toBe(3);
  });

  it("shows a failed save", async () => {
    host.answers.save_config = () => {
      throw "disk full";
    };
    vi.spyOn(console, "error").mockImplementation(() => undefined);
    await show([{ label: "a", command: "b", sendEnter: true }]);
    await click(document.querySelector(".preset-actions-toggle"));
    await click(menuItem("Delete preset"));
    await vi.waitFor(() => expect(notices).toEqual(["The presets could not be saved."]));
    expect(stored()).toEqual([]);
  });
});
