import { afterEach, describe, expect, it, vi } from "vitest";
import { getAllWindowLabels, setBridgeForTests } from "./bridge";
import * as commands from "./commands";

function recordingBridge(answer: unknown) {
  const calls: Array<[string, Record<string, unknown> | undefined]> = [];
  setBridgeForTests({
    windowLabel: "main",
    invoke: (cmd, args) => {
      calls.push([cmd, args]);
      return answer instanceof Error ? Promise.reject(answer.message) : Promise.resolve(answer);
    },
    listen: () => () => {},
  });
  return calls;
}

afterEach(() => setBridgeForTests(null));

describe("profile and custom item wrappers", () => {
  it.each([
    [() => commands.loadConfig(), "load_config", undefined],
    [() => commands.saveConfig("{}"), "save_config", { config: "{}" }],
    [() => commands.getConfigPathDisplay(), "get_config_path_display", undefined],
    [() => commands.listProfiles(), "list_profiles", undefined],
    [() => commands.createProfile("Work"), "create_profile", { name: "Work" }],
    [() => commands.getActiveProfile(), "get_active_profile", undefined],
    [() => commands.setActiveProfile("Work"), "set_active_profile", { name: "Work" }],
    [() => commands.listCustomThemes(), "list_custom_themes", undefined],
    [() => commands.listCustomThemeIds(), "list_custom_theme_ids", undefined],
    [() => commands.saveCustomTheme("neon", "{}"), "save_custom_theme", { name: "neon", content: "{}" }],
    [() => commands.getCustomThemesPathDisplay(), "get_custom_themes_path_display", undefined],
    [() => commands.listCustomShaders(), "list_custom_shaders", undefined],
    [() => commands.saveCustomShader("glow", "{}"), "save_custom_shader", { name: "glow", content: "{}" }],
    [() => commands.getCustomShadersPathDisplay(), "get_custom_shaders_path_display", undefined],
    [() => commands.installControlCliHelper(), "install_control_cli_helper", undefined],
    [() => commands.installControlMcpHelper(), "install_control_mcp_helper", undefined],
    [() => getAllWindowLabels(), "window:get_all_windows", undefined],
  ])("%#: sends %s with its arguments and passes the answer on", async (call, name, args) => {
    const calls = recordingBridge("answer");
    await expect(call()).resolves.toBe("answer");
    expect(calls).toEqual([[name, args]]);
  });

  it("rejects with the host's error string itself", async () => {
    recordingBridge(new Error("missing field `name`"));
    await expect(commands.loadConfig()).rejects.toBe("missing field `name`");
  });
});

describe("opening an external link", () => {
  it("goes through the shell's opener inside the shell, and to a new browser tab outside it", async () => {
    const calls = recordingBridge(null);
    await expect(commands.openExternalLink("https://example.org/a")).resolves.toBeNull();
    expect(calls).toEqual([["opener:open_url", { url: "https://example.org/a" }]]);

    setBridgeForTests(null);
    const open = vi.spyOn(window, "open").mockImplementation(() => null);
    await expect(commands.openExternalLink("https://example.org/b")).resolves.toBeNull();
    expect(open).toHaveBeenCalledWith("https://example.org/b", "_blank", "noopener,noreferrer");
    open.mockRestore();
  });
});
