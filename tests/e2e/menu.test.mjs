// The application menu: clicks reach the page as menu-event, and quitting (menu or SIGTERM) ends
// the program with exit code 0 and removes the connection file.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync, spawn } from "node:child_process";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { binary, display, stopDisplay, withApp } from "./harness.mjs";

after(stopDisplay);

// Menu positions inside the 1360×800 main window, which Xvfb places at its top-left corner.
const FILE_MENU = [18, 12];
const NEW_TAB = [58, 37];
const EXIT = [45, 63];
const EDIT_MENU = [60, 12];
const SELECT_ALL = [100, 88];

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

async function mainWindowId(env) {
  for (let i = 0; i < 100; i += 1) {
    try {
      const ids = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Marrowlark$"], { env })
        .toString()
        .trim()
        .split("\n");
      if (ids[0]) return ids[0];
    } catch {
      // not mapped yet
    }
    await sleep(100);
  }
  throw new Error("the main window never appeared");
}

async function click(env, windowId, [x, y]) {
  execFileSync("xdotool", ["mousemove", "--window", windowId, String(x), String(y), "click", "1"], { env });
  await sleep(300);
}

async function waitFor(predicate, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await predicate();
    if (value) return value;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}`);
}

test("menu clicks reach the page as menu-event, with rebuilt labels too", async () => {
  await withApp("menu-events", {}, async (app) => {
    const env = { ...process.env, DISPLAY: await display() };
    await app.text('[data-root="App"] .tab-bar');
    await app.driver.executeScript(
      "window.__menu = []; window.__MARROWLARK_BRIDGE__.listen('menu-event', (e) => window.__menu.push(e.payload));",
    );
    const id = await mainWindowId(env);
    await click(env, id, FILE_MENU);
    await click(env, id, NEW_TAB);
    await click(env, id, EDIT_MENU);
    await click(env, id, SELECT_ALL);
    const seen = await waitFor(async () => {
      const menu = await app.driver.executeScript("return window.__menu");
      return menu.length >= 2 ? menu : null;
    }, 5000, "two menu events");
    assert.deepEqual(seen, ["new-tab", "select-all"]);

    assert.deepEqual(await app.invoke("rebuild_app_menu", { labels: { file: "Fichier", newTab: "" } }), {
      ok: true,
      value: null,
    });
    await click(env, id, FILE_MENU);
    await click(env, id, NEW_TAB);
    await waitFor(async () => (await app.driver.executeScript("return window.__menu")).length === 3, 5000, "a third event");
    assert.deepEqual(await app.driver.executeScript("return window.__menu"), ["new-tab", "select-all", "new-tab"]);
    assert.deepEqual(await app.invoke("set_main_window_opacity", { opacity: 0.5 }), { ok: true, value: null });
  });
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

test("quit from the menu and SIGTERM both exit 0 and remove the connection file", async () => {
  for (const how of ["menu", "SIGTERM"]) {
    const home = mkdtempSync(join(tmpdir(), "marrowlark-quit-"));
    try {
      const app = await startPlain(home);
      if (how === "menu") {
        const id = await mainWindowId(app.env);
        await sleep(500);
        await click(app.env, id, FILE_MENU);
        await click(app.env, id, EXIT);
      } else {
        app.child.kill("SIGTERM");
      }
      const result = await Promise.race([app.exited, sleep(10000).then(() => ({ code: "timeout" }))]);
      if (result.code === "timeout") app.child.kill("SIGKILL");
      assert.deepEqual(result, { code: 0, signal: null }, `${how}: ${app.stderr()}`);
      assert.equal(existsSync(join(home, ".marrowlark", "control-api.json")), false, how);
    } finally {
      rmSync(home, { recursive: true, force: true });
    }
  }
});
