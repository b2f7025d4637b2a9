// The application menu: its clicks make the interface act, also after the labels are rebuilt; many
// tabs draw without running out of WebGL contexts; the configured opacity reaches the window; and
// quitting (menu, SIGTERM, or SIGHUP when the session or terminal goes away) ends the program with
// exit code 0 and removes the connection file.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, display, removeHome, seededHome, sleep, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";

after(stopDisplay);

// Menu positions inside the 1360×800 main window, which Xvfb places at its top-left corner.
const FILE_MENU = [18, 12];
const NEW_TAB = [58, 37];
const EXIT = [45, 63];
const EDIT_MENU = [60, 12];
const COPY = [100, 37];
const SELECT_ALL = [100, 88];
// Tabs enough to need more WebGL contexts than the engine gives one page.
const MANY_TABS = 20;
// A profile past its first-run questions, with the GPU renderer on (the default).
const CONFIG = { ...WORKSPACE_CONFIG, features: { ...WORKSPACE_CONFIG.features, gpuAcceleration: true } };

async function mainWindowId(env) {
  for (let i = 0; i < 100; i += 1) {
    try {
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Marrowlark$"], { env }).toString().trim().split("\n");
      if (ids[0]) return ids[0];
    } catch {
      // not mapped yet
    }
    await sleep(100);
  }
  throw new Error("the main window never appeared");
}

/** @param {any} env @param {string} windowId @param {number[]} point */
async function click(env, windowId, [x, y]) {
  execFileSync("xdotool", ["mousemove", "--window", windowId, String(x), String(y), "click", "1"], { env });
  await sleep(300);
}

test("menu clicks act, also with rebuilt labels; many tabs keep their renderer; opacity reaches the window", async () => {
  const home = seededHome("marrowlark-e2e-menu-", CONFIG);
  try {
    await withApp("menu-events", { home }, async (app) => {
      const { driver } = app;
      const env = { ...process.env, DISPLAY: await display() };
      const tabCount = async () => await driver.executeScript("return document.querySelectorAll('.tab-button').length");
      const notices = (text) =>
        driver.executeScript(
          "return Array.from(document.querySelectorAll('.mantine-Notification-root')).filter((n) => n.textContent.includes(arguments[0])).length",
          text,
        );
      await waitFor(async () => (await tabCount()) === 1, 15000, "the first tab");
      const id = await mainWindowId(env);

      // File > New Tab opens a tab.
      await click(env, id, FILE_MENU);
      await click(env, id, NEW_TAB);
      await waitFor(async () => (await tabCount()) === 2, 5000, "a second tab from the menu");

      // Edit > Copy with nothing selected says so; after Edit > Select All it copies silently.
      const nothingSelected = "Select terminal text before copying.";
      await click(env, id, EDIT_MENU);
      await click(env, id, COPY);
      await waitFor(async () => (await notices(nothingSelected)) === 1, 5000, "the nothing-selected notice");
      await click(env, id, EDIT_MENU);
      await click(env, id, SELECT_ALL);
      await click(env, id, EDIT_MENU);
      await click(env, id, COPY);
      await sleep(500);
      assert.equal(await notices(nothingSelected), 1, "copying a selection shows no notice");

      // The rebuilt menu's items still act.
      assert.deepEqual(await app.invoke("rebuild_app_menu", { labels: { file: "Fichier", newTab: "" } }), { ok: true, value: null });
      // The bar was just replaced: a click that lands before the new bar is drawn is lost, so
      // File > New Tab is chosen again (after Escape closes whatever opened) until the tab comes.
      for (let attempt = 1; ; attempt += 1) {
        await click(env, id, FILE_MENU);
        await click(env, id, NEW_TAB);
        const opened = await waitFor(async () => (await tabCount()) === 3, 4000, "a third tab from the rebuilt menu").then(
          () => true,
          (error) => {
            if (attempt === 3) throw error;
            return false;
          },
        );
        if (opened) break;
        execFileSync("xdotool", ["key", "--window", id, "Escape"], { env });
        await sleep(300);
      }

      // Many tabs, each shown in turn: only the shown pane holds a WebGL renderer, and none loses
      // its context.
      for (let count = 3; count < MANY_TABS; count += 1) {
        await app.invoke("event:emit", { event: "menu-event", payload: "new-tab" });
        await waitFor(async () => (await tabCount()) === count + 1, 5000, `tab ${count + 1}`);
      }
      const buttons = await driver.findElements({ css: ".tab-button" });
      for (const button of buttons) {
        // Tabs past the bar's width sit in its scrolled-away part; the click reaches them all the same.
        await driver.executeScript("arguments[0].click()", button);
        await sleep(150);
      }
      await sleep(1000);
      const renderers = await driver.executeScript(`return Array.from(document.querySelectorAll(".terminal-pane"), (pane) => ({
        visible: pane.classList.contains("visible"),
        canvases: pane.querySelectorAll(".xterm-screen canvas").length,
      }))`);
      assert.equal(renderers.length, MANY_TABS);
      // Where the window does not composite (no render device), WebGL would not be presented: the
      // shown pane falls back to the DOM renderer there.
      const composites = (await driver.executeScript("return window.__MARROWLARK_COMPOSITING__")) === "always";
      assert.deepEqual(
        renderers.filter((r) => r.visible).map((r) => r.canvases > 0),
        [composites],
        composites ? "the shown pane draws with WebGL" : "the shown pane draws with the DOM renderer",
      );
      assert.equal(renderers.filter((r) => !r.visible && r.canvases > 0).length, 0, "hidden panes hold no WebGL canvas");
      const log = readFileSync(join(app.dataDir, "logs", "debug.log"), "utf8");
      assert.doesNotMatch(log, /WebGL context lost/);

      // The configured opacity reaches the main window.
      await app.invoke("event:emit", {
        event: "marrowlark:config-sync",
        payload: { sourceWindowLabel: "settings", config: { ...CONFIG, window: { opacity: 0.5 } } },
      });
      const opacity = await waitFor(
        async () => {
          const text = execFileSync("xprop", ["-id", id, "_NET_WM_WINDOW_OPACITY"], { env }).toString();
          const match = /= (\d+)/.exec(text);
          return match ? Number(match[1]) : null;
        },
        5000,
        "the window's opacity",
      );
      assert.ok(Math.abs(opacity / 0xffffffff - 0.5) < 0.01, `opacity ${opacity}`);
    });
  } finally {
    await removeHome(home);
  }
});

async function startPlain(home) {
  const env = { ...process.env, DISPLAY: await display(), HOME: home };
  const child = spawn(binary, [], { env, stdio: ["ignore", "ignore", "pipe"] });
  let stderr = "";
  child.stderr.on("data", (chunk) => (stderr += chunk));
  const exited = new Promise((resolve) => child.once("exit", (code, signal) => resolve({ code, signal })));
  await waitFor(() => existsSync(join(home, ".marrowlark", "control-api.json")), 15000, "the connection file");
  return { child, env, exited, stderr: () => stderr };
}

test("quit from the menu, SIGTERM and SIGHUP all exit 0 and remove the connection file", async () => {
  for (const how of /** @type {const} */ (["menu", "SIGTERM", "SIGHUP"])) {
    const home = mkdtempSync(join(tmpdir(), "marrowlark-quit-"));
    try {
      const app = await startPlain(home);
      /** @type {any} */
      let result = null;
      if (how === "menu") {
        const id = await mainWindowId(app.env);
        // The page rebuilds the menu bar once its language is known, which closes a menu that is
        // open at that moment: choose File > Exit again until the program is gone.
        for (let attempt = 0; attempt < 4 && result === null; attempt++) {
          await sleep(500);
          await click(app.env, id, FILE_MENU);
          await click(app.env, id, EXIT);
          result = await Promise.race([app.exited, sleep(2500).then(() => null)]);
        }
      } else {
        app.child.kill(how);
      }
      result ??= await Promise.race([app.exited, sleep(10000).then(() => ({ code: "timeout" }))]);
      if (result.code === "timeout") app.child.kill("SIGKILL");
      assert.deepEqual(result, { code: 0, signal: null }, `${how}: ${app.stderr()}`);
      assert.equal(existsSync(join(home, ".marrowlark", "control-api.json")), false, how);
    } finally {
      await removeHome(home);
    }
  }
});
