// The status bar of the main window: its zoom control changes the terminal's font size, its
// renderer choice changes the pane's renderer, and "Agent Inst." hands the clipboard instructions
// that name the installed helper's real path and never the control token.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

test("status bar: zoom, renderer choice and agent instructions", async () => {
  const home = seededHome("marrowlark-e2e-status-");
  await withApp("status-bar", { home, env: { SHELL: "/bin/sh" } }, async (app) => {
    const { driver } = app;
    const byTestId = (id) => driver.findElement(By.css(`[data-testid="${id}"]`));
    const textOf = (id) => driver.executeScript("return document.querySelector(`[data-testid='${arguments[0]}']`)?.textContent ?? ''", id);
    const waitForText = (id, pattern) => waitFor(async () => pattern.test(await textOf(id)), 10000, `${id} to read ${pattern}`);
    const stored = () => JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8"));
    await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length === 1, 15000, "the first pane");
    await waitForText("status-bar-renderer-toggle", /^Renderer: canvas$/);

    // Zoom: the size shown and the pane's text grow by one pixel; reset goes back to the default.
    const rowsFontSize = () => driver.executeScript("return getComputedStyle(document.querySelector('.terminal-pane.visible .xterm-rows')).fontSize");
    await waitForText("status-bar-zoom-reset", /^\d+px$/);
    const start = Number((await textOf("status-bar-zoom-reset")).replace("px", ""));
    await waitFor(async () => (await rowsFontSize()) === `${start}px`, 5000, "the pane's text at the size shown");
    await byTestId("status-bar-zoom-in").click();
    await waitForText("status-bar-zoom-reset", new RegExp(`^${start + 1}px$`));
    await waitFor(async () => (await rowsFontSize()) === `${start + 1}px`, 5000, "the pane's text one pixel larger");
    await waitFor(() => stored().theme?.terminal?.fontSize === start + 1, 5000, "the zoomed size saved");
    await byTestId("status-bar-zoom-reset").click();
    await waitFor(async () => (await rowsFontSize()) === "14px", 5000, "the default size again");

    // Renderer: WebGL preferred gives the pane a WebGL renderer (its canvases replace the DOM rows)
    // where the window composites; where it does not (no render device, as under Xvfb), WebGL
    // drawing would not be presented, and the pane falls back to the DOM renderer, as the status
    // bar says.
    await byTestId("status-bar-renderer-toggle").click();
    await waitFor(async () => (await driver.findElements(By.css('[data-testid="status-bar-renderer-webgl"]'))).length === 1, 5000, "the renderer menu");
    await byTestId("status-bar-renderer-webgl").click();
    const composites = (await driver.executeScript("return window.__MARROWLARK_COMPOSITING__")) === "always";
    await waitForText("status-bar-renderer-toggle", composites ? /^Renderer: webgl$/ : /^Renderer: canvas$/);
    await waitForText("status-bar-gpu", composites ? /^WebGL preferred \| GPU on/ : /^WebGL preferred \| GPU fallback/);
    await waitFor(
      async () => (await driver.executeScript("return document.querySelectorAll('.terminal-pane.visible .xterm-screen canvas').length > 0")) === composites,
      5000,
      composites ? "a WebGL canvas in the pane" : "no WebGL canvas in the pane",
    );
    await waitFor(() => stored().features?.gpuAcceleration === true, 5000, "the renderer preference saved");

    // Agent instructions: read back from the system clipboard, which holds something else first.
    const clipboardText = async () => (await app.invoke("clipboard:read_text", {})).value;
    await app.invoke("clipboard:write_text", { text: "before the click" });
    // The helpers installed at start are unchanged, so the click's reinstall leaves them alone.
    const script = join(app.dataDir, "marrowlarkctl.mjs");
    const before = statSync(script);
    await byTestId("status-bar-agent-instructions").click();
    const copied = await waitFor(
      async () => {
        const text = await clipboardText();
        return text !== "before the click" && text;
      },
      10000,
      "the copied instructions",
    );
    await waitFor(
      () =>
        driver
          .executeScript("return Array.from(document.querySelectorAll('.mantine-Notification-root'), (n) => n.textContent).join('|')")
          .then((t) => t.includes("Agent instructions copied to the clipboard.")),
      10000,
      "the copied notice",
    );

    // The POSIX wrapper is this platform's command.
    const command = join(app.dataDir, "marrowlarkctl");
    const lines = copied.split("\n");
    assert.equal(lines.length, 26);
    assert.equal(lines[5], `"${command}" -h`);
    assert.equal(lines[21], `- CLI command: ${command}`);
    assert.equal(lines[24], `- Connection file: ${join(app.dataDir, "control-api.json")}`);
    assert.equal(lines[25], `- Optional MCP helper: ${join(app.dataDir, "control", "marrowlark-mcp.mjs")}`);
    // The host's help file, but for the rule on the connection file.
    const help = readFileSync(join(app.dataDir, "marrowlarkctl-help.txt"), "utf8").split("\n");
    help[10] = "3. The helper reads ~/.marrowlark/control-api.json automatically.";
    assert.deepEqual(lines, help);
    assert.ok(existsSync(command) && existsSync(join(app.dataDir, "control", "marrowlark-mcp.mjs")), "the helpers are installed");
    const afterClick = statSync(script);
    assert.deepEqual([afterClick.ino, afterClick.mtimeMs], [before.ino, before.mtimeMs], "an unchanged helper is not rewritten");

    const { authToken } = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
    assert.ok(authToken.length > 0);
    assert.ok(!copied.includes(authToken), "no token in the instructions");
    const debugLog = join(app.dataDir, "logs", "debug.log");
    if (existsSync(debugLog)) assert.ok(!readFileSync(debugLog, "utf8").includes(authToken), "no token in the debug log");
  });
});
