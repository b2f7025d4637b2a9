import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost, type FakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { INITIAL_AUTOMATION_BLOCK } from "../automation/automationInfo";
import { AutomationSection, useAutomationBlock } from "./AutomationSection";

const PATHS = {
  commandPath: "/home/me/.marrowlark/marrowlarkctl.cmd",
  scriptPath: "/home/me/.marrowlark/marrowlarkctl.mjs",
  instructionsPath: "/home/me/.marrowlark/marrowlarkctl-help.txt",
};
const TOKEN = "k".repeat(48);

let host: FakeHost;
let root: Root | null = null;
const byTestId = (id: string) => document.querySelector(`[data-testid="${id}"]`) as HTMLElement | null;

beforeEach(() => {
  host = installFakeHost("settings");
  host.answers.get_control_connection_info = () => ({
    ok: true,
    baseUrl: "http://127.0.0.1:4100",
    authToken: TOKEN,
    infoPath: "/home/me/.marrowlark/control-api.json",
    connectedTabs: 1,
    updatedAtMs: 1700000000000,
  });
  host.answers.install_control_cli_helper = () => PATHS;
  useAutomationBlock.setState(INITIAL_AUTOMATION_BLOCK);
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  setBridgeForTests(null);
  document.body.innerHTML = "";
});

describe("automation block", () => {
  it("with the MCP install failing, shows the instructions, the error, and keeps the MCP block off", async () => {
    host.answers.install_control_mcp_helper = () => Promise.reject("Not a directory");
    vi.useFakeTimers();
    root = await mountWithMantine(<AutomationSection />);
    await act(async () => vi.advanceTimersByTimeAsync(1000));
    vi.useRealTimers();
    const instructions = (byTestId("settings-automation-instructions-text") as HTMLTextAreaElement).value;
    expect(instructions.split("\n").at(-1)).toBe("- Optional MCP helper: Unavailable");
    expect((byTestId("settings-automation-help-text") as HTMLTextAreaElement).value).toBe(`"${PATHS.commandPath}" -h`);
    expect(byTestId("settings-automation-error")?.textContent).toBe("Last error: Not a directory");
    expect((byTestId("settings-automation-copy-mcp") as HTMLButtonElement).disabled).toBe(true);
    expect((byTestId("settings-automation-copy-instructions") as HTMLButtonElement).disabled).toBe(false);
    expect(byTestId("settings-automation-mcp-text")).toBeNull();
    expect(document.body.innerHTML).not.toContain(TOKEN);
  });

  it("loads once on its first showing, and again only on refresh", async () => {
    host.answers.install_control_mcp_helper = () => "/home/me/.marrowlark/control/marrowlark-mcp.mjs";
    root = await mountWithMantine(<AutomationSection />);
    await act(async () => {});
    await act(async () => root?.unmount());
    root = await mountWithMantine(<AutomationSection />);
    await act(async () => {});
    const installs = () => host.calls.filter((call) => call.cmd === "install_control_cli_helper").length;
    expect(installs()).toBe(1);
    expect(byTestId("settings-automation-mcp-text")).not.toBeNull();
    await act(async () => byTestId("settings-automation-refresh")?.click());
    expect(installs()).toBe(2);
  });
});
