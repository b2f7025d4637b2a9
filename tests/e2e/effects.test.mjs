// Effects in the real web view (WebGL under Xvfb): HSync warps the pane's picture and keeps moving;
// slider steps create no WebGL context; Shader Lab applies a source that compiles, shows the
// compiler's error for one that does not and keeps drawing the last good one; the workspace
// overlays draw on their canvases.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, sleep, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { paneColourShare, solidShader } from "./paneProbe.mjs";

after(stopDisplay);

// The terminal must draw on canvases for the pass to capture them: the WebGL renderer, no blink.
const CONFIG = {
  ...WORKSPACE_CONFIG,
  features: { ...WORKSPACE_CONFIG.features, gpuAcceleration: true },
  theme: { terminal: { cursorBlink: false } },
};

const CONTEXTS = "return window.__glContextList.map((entry) => ({ kind: entry.kind, lost: entry.context.isContextLost() }))";

// Counts the WebGL contexts this page creates from now on (one per canvas that gets one).
const COUNT_CONTEXTS = `
  if (!window.__glContexts) {
    window.__glContexts = new WeakSet();
    window.__glContextCount = 0;
    window.__glContextList = [];
    const original = HTMLCanvasElement.prototype.getContext;
    HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
      const context = original.call(this, kind, ...rest);
      if (context && (kind === "webgl" || kind === "webgl2" || kind === "experimental-webgl") && !window.__glContexts.has(context)) {
        window.__glContexts.add(context);
        window.__glContextCount += 1;
        window.__glContextList.push({ kind, context });
      }
      return context;
    };
  }
  return window.__glContextCount;`;

const RED_SHADER = solidShader("1.0, 0.0, 0.0");
const BROKEN_SHADER = RED_SHADER.replace("gl_FragColor = vec4(1.0", "gl_FragColor = vec4(undefinedName");

test("HSync, Shader Lab and the workspace overlays draw for real and slider steps make no context", async () => {
  const home = seededHome("marrowlark-e2e-effects-", CONFIG);
  try {
    await withApp("effects", { home, env: { SHELL: "/bin/sh", PS1: "$ " } }, async (app) => {
      const { driver } = app;
      const stored = () => JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8")).effects;
      // Without a render device the pane draws with the DOM renderer until an effect makes the
      // window composite; then with WebGL, whose canvases the pass reads.
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-screen"))).length > 0, 20000, "the terminal");
      const main = await driver.getWindowHandle();
      const inMain = () => driver.switchTo().window(main);

      // Some text, so the picture has something to warp.
      const textarea = await driver.findElement(By.css(".terminal-pane.visible .xterm-helper-textarea"));
      await textarea.sendKeys("for i in 1 2 3 4 5 6 7 8; do echo ==== line $i ======== warp me ====; done", Key.ENTER);
      await sleep(1500);
      assert.equal(await driver.executeScript(COUNT_CONTEXTS), 0);
      const pane = await driver.findElement(By.css(".terminal-pane.visible"));
      const plain = await pane.takeScreenshot();
      // Effects off: the pass canvas stays hidden and the screen is shown as it is.
      assert.deepEqual(
        await driver.executeScript(
          "return [Array.from(document.querySelectorAll('.terminal-postprocess-canvas')).every((c) => c.hidden), document.querySelector('.xterm-screen').style.opacity]",
        ),
        [true, ""],
      );

      await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      const inSettings = () => driver.switchTo().window(settings);
      await inSettings();
      await app.text('[data-testid="settings-panel"]', 15000);
      await driver.findElement(By.css('[data-testid="settings-tab-effects"]')).click();
      await app.text('[data-testid="effect-card-hsync"]', 10000);
      const click = async (testId) => driver.executeScript("arguments[0].click()", await driver.findElement(By.css(`[data-testid="${testId}"]`)));

      // HSync on: the pane's picture differs from the plain one and keeps changing.
      await click("hsync-enabled");
      await inMain();
      await waitFor(
        () =>
          driver.executeScript(
            "return document.querySelector('.terminal-postprocess-canvas:not([hidden])') !== null && document.querySelector('.xterm-screen').style.opacity === '0.001'",
          ),
        10000,
        "the HSync pass to show",
      );
      const warped = await waitFor(
        async () => {
          const shot = await pane.takeScreenshot();
          return shot !== plain && shot;
        },
        10000,
        "a warped picture",
      );
      await waitFor(async () => (await pane.takeScreenshot()) !== warped, 10000, "the warp to move");
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-screen canvas"))).length > 0, 5000, "the WebGL terminal");
      const afterHsync = await driver.executeScript(COUNT_CONTEXTS);
      // The terminal's own renderer asks for WebGL 2; the pass for WebGL.
      const passContexts = (await driver.executeScript(CONTEXTS)).filter((entry) => entry.kind === "webgl");
      assert.equal(passContexts.length, 1, "one context for the pane's pass");

      // Twenty slider steps: the new shift reaches the main window, and no context is created.
      await inSettings();
      const settingsContextsBefore = await driver.executeScript(COUNT_CONTEXTS);
      const thumb = await driver.findElement(By.css('[data-testid="hsync-shift"] [role="slider"]'));
      await thumb.click();
      const startShift = Number(await thumb.getAttribute("aria-valuenow"));
      for (let step = 0; step < 20; step += 1) await thumb.sendKeys(Key.ARROW_RIGHT);
      await waitFor(() => stored().hsyncShiftRange === startShift + 20, 5000, "the stored shift");
      assert.equal(await driver.executeScript(COUNT_CONTEXTS), settingsContextsBefore);
      await inMain();
      await sleep(300);
      assert.equal(await driver.executeScript(COUNT_CONTEXTS), afterHsync, "slider steps made no context in the main window");

      // Shader Lab: a source that compiles goes live on the focused pane, on the same context.
      await inSettings();
      await click("shader-lab-enabled");
      const editor = await driver.findElement(By.css('[data-testid="shader-lab-source"]'));
      const type = (text) =>
        driver.executeScript(
          `Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(arguments[0], arguments[1]);
           arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
          editor,
          text,
        );
      await type(RED_SHADER);
      await app.waitForText('[data-testid="shader-lab-status"]', /^Live preview active/, 5000);
      await waitFor(() => stored().shaderLabFragmentShader === RED_SHADER && stored().shaderLabEnabled === true, 5000, "the red shader stored");
      await inMain();
      const redness = () => paneColourShare(driver, [1, 0, 0]);
      await waitFor(async () => ((await redness()) ?? 0) > 0.9, 10000, "the red shader on the pane");
      assert.equal(await driver.executeScript(COUNT_CONTEXTS), afterHsync, "a new program, not a new context");

      // A source that does not compile: its error shows, nothing is stored, the pane keeps the red one.
      await inSettings();
      await type(BROKEN_SHADER);
      const status = await app.waitForText('[data-testid="shader-lab-status"]', /^Compile error/, 5000);
      assert.match(status, /undefinedName/);
      assert.doesNotMatch(status, /Live preview active/);
      await sleep(600);
      assert.equal(stored().shaderLabFragmentShader, RED_SHADER);
      await inMain();
      assert.ok(((await redness()) ?? 0) > 0.9, "the last good shader still draws");

      // A second tab gets its own pass context; closing it frees that context at once, and the
      // first pane's context lives on and serves it again without a new one.
      const known = (await driver.executeScript(CONTEXTS)).length;
      await app.invoke("event:emit", { event: "menu-event", payload: "new-tab" });
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 2, 15000, "the second tab");
      await waitFor(async () => ((await redness()) ?? 0) > 0.9, 15000, "the red shader on the second tab");
      const ours = (list) => list.slice(known).filter((entry) => entry.kind === "webgl");
      assert.deepEqual(ours(await driver.executeScript(CONTEXTS)), [{ kind: "webgl", lost: false }]);
      const secondTabId = await driver.findElement(By.css(".terminal-pane.visible")).getAttribute("data-tab-id");
      await driver.findElement(By.css(`.tab-button[data-tab-id="${secondTabId}"] .tab-actions-toggle`)).click();
      const closeItem = await waitFor(
        async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][normalize-space(.)='Close tab']")))[0],
        5000,
        "the tab menu",
      );
      await closeItem.click();
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 1, 5000, "the tab to go");
      await waitFor(async () => ours(await driver.executeScript(CONTEXTS)).every((entry) => entry.lost), 5000, "the closed pane's context to be freed");
      await waitFor(async () => ((await redness()) ?? 0) > 0.9, 10000, "the red shader back on the first tab");
      const all = await driver.executeScript(CONTEXTS);
      assert.equal(all[0].lost, false, "the first pane keeps its context");
      assert.equal(ours(all).length, 1, "no new context for the first pane");

      // Analog Static alone: its canvas shows and the workspace keeps changing (the red shader
      // itself is still), then Pure Noise fills its canvas with opaque grey cells.
      await inSettings();
      await click("static-enabled");
      await inMain();
      await waitFor(() => driver.executeScript("return !document.getElementById('analog-static-canvas').hidden"), 10000, "the static canvas");
      const staticCanvas = await driver.executeScript("const c = document.getElementById('analog-static-canvas'); return [c.width, c.height, c.style.opacity]");
      assert.ok(staticCanvas[0] >= 64 && staticCanvas[1] >= 64);
      assert.equal(staticCanvas[2], "0.18");
      const workspace = await driver.findElement(By.id("terminal-workspace"));
      const first = await workspace.takeScreenshot();
      await waitFor(async () => (await workspace.takeScreenshot()) !== first, 10000, "the static to move");

      await inSettings();
      await click("noise-enabled");
      await inMain();
      const noise = await waitFor(
        () =>
          driver.executeScript(`
            const noise = document.getElementById('simple-noise-canvas');
            if (noise.hidden || noise.width === 0) return null;
            const cells = noise.getContext('2d').getImageData(0, 0, noise.width, noise.height).data;
            const greys = new Set();
            for (let i = 0; i < cells.length; i += 4 * 97) greys.add(cells[i]);
            return { greys: greys.size, opaque: cells[3], opacity: noise.style.opacity };`),
        10000,
        "the noise canvas",
      );
      assert.ok(noise.greys > 10, `noise cells vary (${noise.greys} greys)`);
      assert.equal(noise.opaque, 255);
      assert.equal(noise.opacity, "0.24");
    });
  } finally {
    await removeHome(home);
  }
});
