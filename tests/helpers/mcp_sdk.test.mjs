// The installed MCP helper against the agents' own client: the official MCP SDK client starts it
// from the data folder of the real running program and validates every answer it gets.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { join } from "node:path";
import { Client } from "@modelcontextprotocol/sdk/client/index.js";
import { StdioClientTransport } from "@modelcontextprotocol/sdk/client/stdio.js";
import { seededHome, stopDisplay, withApp, WORKSPACE_CONFIG } from "../e2e/harness.mjs";

after(stopDisplay);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** @typedef {{ isError?: boolean, content: Array<{ type: string, text: string }>, structuredContent?: any }} ToolResult */

/** The SDK's call, answered as the tool result this server always sends. @param {Client} client @param {Parameters<Client["callTool"]>} rest */
async function callTool(client, ...rest) {
  return /** @type {ToolResult} */ (await client.callTool(...rest));
}

test("the SDK client lists and calls the tools of the installed helper", async () => {
  // An older preset item: no flag, its line feed means Enter.
  const home = seededHome("marrowlark-mcp-sdk-", {
    ...WORKSPACE_CONFIG,
    presets: [{ label: "Answer", command: "echo mcp-preset-$((6*7))\n" }],
    sshPresets: [{ label: "Prod box", command: "ssh prod", sendEnter: false }],
  });
  try {
    await withApp("mcp-sdk", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async () => {
      const stderr = [];
      const transport = new StdioClientTransport({
        command: process.execPath,
        args: [join(home, ".marrowlark", "control", "marrowlark-mcp.mjs")],
        env: { PATH: process.env.PATH ?? "", HOME: home },
        stderr: "pipe",
      });
      transport.stderr?.on("data", (chunk) => stderr.push(String(chunk)));
      const client = new Client({ name: "marrowlark-tests", version: "1.0.0" });
      await client.connect(transport);
      try {
        assert.deepEqual(client.getServerVersion(), { name: "marrowlark", version: "1.0.0" });
        assert.deepEqual(client.getServerCapabilities(), { tools: { listChanged: false } });

        const { tools } = await client.listTools();
        assert.equal(tools.length, 14);
        assert.equal(tools[10].name, "run");

        // The first tab reaches the control session when its shell starts, and is marked active
        // once the interface has reported its tab list.
        let listed;
        for (let i = 0; i < 100; i++) {
          listed = await callTool(client, { name: "tabs", arguments: {} });
          if (!listed.isError && listed.structuredContent.tabs.length === 1 && listed.structuredContent.tabs[0].isActive) break;
          await sleep(150);
        }
        const [first] = listed.structuredContent.tabs;
        assert.equal(first.isActive, true);

        const status = await callTool(client, { name: "status", arguments: {} });
        assert.equal(status.isError, false);
        assert.equal(status.structuredContent.connectedTabs, 1);
        assert.equal(status.structuredContent.windowLabel, "main");
        assert.deepEqual(JSON.parse(status.content[0].text), status.structuredContent);

        const ran = await callTool(client, { name: "run", arguments: { text: "echo mcp-$((2*21))", waitForText: "mcp-42", maxWaitMs: 15000 } });
        assert.equal(ran.isError, false, ran.content[0].text);
        assert.equal(ran.structuredContent.completionReason, "matched-text");
        assert.equal(ran.structuredContent.tab.ptyId, first.ptyId);

        const sent = await callTool(client, {
          name: "send",
          arguments: { tab: String(first.ptyId), payloadBase64: Buffer.from("echo via-base64\n").toString("base64") },
        });
        assert.equal(sent.structuredContent.bytesSent, 16);
        const waited = await callTool(client, { name: "wait_for_text", arguments: { text: "VIA-BASE64", ignoreCase: true, timeoutMs: 15000 } });
        assert.equal(waited.isError, false, waited.content[0].text);
        const read = await callTool(client, { name: "read", arguments: { lines: 4 } });
        assert.ok(read.structuredContent.text.split("\n").length <= 4);
        assert.equal((await callTool(client, { name: "key", arguments: { key: "ctrl+c" } })).structuredContent.detail, "Sent key 'ctrl+c'.");
        assert.equal((await callTool(client, { name: "help", arguments: {} })).structuredContent.help.startsWith("Marrowlark MCP tools"), true);

        const missing = await callTool(client, { name: "read", arguments: { tab: "no such tab" } });
        assert.equal(missing.isError, true);
        assert.equal(missing.content[0].text, "Tab 'no such tab' was not found. Try the tabs command to see available selectors.");
        const quiet = await callTool(client, { name: "wait_for_quiet", arguments: { quietMs: 300 } });
        assert.equal(quiet.structuredContent.type, "wait-for-quiet");
        const created = await callTool(client, { name: "create_tab", arguments: { name: "logs" } });
        assert.equal(created.isError, false, created.content[0].text);
        assert.equal(created.structuredContent.detail, "Created tab 'logs'.");
        const taken = await callTool(client, { name: "create_tab", arguments: { name: "LOGS" } });
        assert.equal(taken.isError, true);
        assert.equal(taken.content[0].text, "A tab named 'LOGS' already exists. Use unique names so CLI selectors stay reliable.");
        const renamed = await callTool(client, { name: "rename_tab", arguments: { tab: "logs", name: "renamed" } });
        assert.equal(renamed.structuredContent.detail, "Renamed tab to 'renamed'.");
        const layout = await callTool(client, { name: "open_layout", arguments: { layout: "grid", names: ["a", "b"] } });
        assert.equal(layout.structuredContent.detail, "opened 2 tabs in a grid layout.");
        const presets = await callTool(client, { name: "presets", arguments: {} });
        assert.equal(presets.isError, false, presets.content[0].text);
        assert.deepEqual(presets.structuredContent.presets, [
          { kind: "preset", label: "Answer", command: "echo mcp-preset-$((6*7))", sendEnter: true },
          { kind: "sshPreset", label: "Prod box", command: "ssh prod", sendEnter: false },
        ]);
        const tab = String(first.ptyId);
        const preset = await callTool(client, { name: "preset_run", arguments: { label: " ANSWER ", tab } });
        assert.equal(preset.isError, false, preset.content[0].text);
        assert.equal(preset.structuredContent.detail, "Ran preset 'Answer'");
        const typed = await callTool(client, { name: "wait_for_text", arguments: { tab, text: "mcp-preset-42", timeoutMs: 15000 } });
        assert.equal(typed.isError, false, typed.content[0].text);
        const unknown = await callTool(client, { name: "preset_run", arguments: { label: "prod" } });
        assert.equal(unknown.isError, true);
        assert.equal(unknown.content[0].text, "Preset 'prod' was not found.");

        // A long wait ends when the client gives up on it; the helper serves on.
        const controller = new AbortController();
        const long = callTool(client, { name: "wait_for_text", arguments: { text: "never printed", timeoutMs: 600000 } }, undefined, {
          signal: controller.signal,
        });
        await sleep(500);
        controller.abort("enough");
        await assert.rejects(long);
        assert.equal((await callTool(client, { name: "tabs", arguments: {} })).isError, false);
        await client.ping();
      } finally {
        await client.close();
      }
      assert.equal(stderr.join(""), "");
    });
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
