// The AI shader designer against a local OpenAI-compatible server: three variants come back as
// cards; the first is previewed on the main window's pane without being stored; loading another
// previews that one; keeping it stores it. A lost WebGL context then turns Shader Lab off on that
// pane, and the settings window says why.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { elementsWhen, removeHome, seededHome, stopDisplay, textsWhen, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { localDesignerAssistant, startOpenAiServer } from "./openaiServer.mjs";
import { paneColourShare, solidShader } from "./paneProbe.mjs";

after(stopDisplay);

// Per variant direction: the shader's name, colour (as [r, g, b] 0/1) and strength.
const VARIANTS = {
  Subtle: { name: "Ember", rgb: [1, 0, 0], strength: 30 },
  Balanced: { name: "Moss", rgb: [0, 1, 0], strength: 60 },
  Bold: { name: "Tide", rgb: [0, 0, 1], strength: 90 },
};
const sourceOf = (variant) => solidShader(variant.rgb.map((c) => c.toFixed(1)).join(", "));

function shaderReply(record) {
  const [system, user] = record.body.messages.map((message) => message.content);
  const direction = /Variant direction: (\w+)\./.exec(user ?? "")?.[1];
  if (!/^You generate Marrowlark Shader Lab effects\./.test(system) || !VARIANTS[direction]) return { status: 400, body: "unexpected request" };
  const variant = VARIANTS[direction];
  return {
    deltas: [
      JSON.stringify({ name: variant.name, description: `${variant.name} light.`, defaultStrength: variant.strength, fragmentShaderSource: sourceOf(variant) }),
    ],
  };
}

const LOSE_CONTEXT = `
  const canvas = document.querySelector('.terminal-pane.visible .terminal-postprocess-gl');
  const gl = canvas && canvas.getContext('webgl');
  const extension = gl && gl.getExtension('WEBGL_lose_context');
  if (!extension) return false;
  extension.loseContext();
  return true;`;

test("generated shader variants are previewed on the panes and stored only when kept; a lost context turns the pane's pass off", async () => {
  const server = await startOpenAiServer({ reply: shaderReply });
  const assistant = localDesignerAssistant(server.endpoint);
  // The terminal must draw on canvases for the pass to capture them.
  const config = {
    ...WORKSPACE_CONFIG,
    features: { ...WORKSPACE_CONFIG.features, gpuAcceleration: true },
    theme: { terminal: { cursorBlink: false } },
    assistant,
  };
  const home = seededHome("marrowlark-e2e-shader-designer-", config);
  try {
    await withApp("shader-designer", { home, env: { SHELL: "/bin/sh", PS1: "$ " } }, async (app) => {
      const { driver } = app;
      const stored = () => JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8")).effects ?? {};
      // Without a render device the pane draws with WebGL (whose canvases the pass reads) once the
      // effect makes the window composite; until then with the DOM renderer.
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-screen"))).length > 0, 20000, "the terminal");
      const main = await driver.getWindowHandle();
      const shaderBefore = stored().shaderLabFragmentShader;
      const share = (variant) => paneColourShare(driver, variant.rgb);
      const showsOnPane = (variant) => waitFor(async () => ((await share(variant)) ?? 0) > 0.9, 15000, `${variant.name} on the pane`);

      await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      const inSettings = () => driver.switchTo().window(settings);
      const inMain = () => driver.switchTo().window(main);
      await inSettings();
      const find = async (testId) => (await driver.findElements(By.css(`[data-testid="${testId}"]`)))[0];
      const click = async (element) => driver.executeScript("arguments[0].click()", element);
      // A click while the freshly opened window is still settling can be lost: click until the tab shows.
      await waitFor(
        async () => {
          if (await find("shader-designer-brief")) return true;
          const tab = await find("settings-tab-effects");
          if (tab) await click(tab);
          await driver.sleep(500);
          return (await find("shader-designer-brief")) !== undefined;
        },
        15000,
        "the Effects tab with the shader designer",
      );

      await driver.executeScript(
        `Object.getOwnPropertyDescriptor(HTMLTextAreaElement.prototype, "value").set.call(arguments[0], arguments[1]);
         arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
        await find("shader-designer-brief"),
        "coloured glass over the terminal",
      );
      const chats = () => server.requests.filter((r) => r.path.endsWith("/chat/completions"));
      await waitFor(
        async () => {
          if (chats().length > 0) return true;
          await click(await find("shader-designer-generate"));
          await driver.sleep(500);
          return chats().length > 0;
        },
        15000,
        "the generation to start",
      );
      await app.waitForText(
        '[data-testid="shader-designer-status"]',
        /^Generated 3 shader variants\. Ember \(Subtle\) is loaded first so you can click through the others and keep the best one\.$/,
        20000,
      );
      assert.deepEqual(
        chats().map((r) => /Variant direction: (\w+)\./.exec(r.body.messages[1].content)?.[1]),
        ["Subtle", "Balanced", "Bold"],
      );
      assert.match(chats()[0].body.messages[1].content, /^User brief: coloured glass over the terminal\n\n/);
      const names = await textsWhen(driver, '[data-testid="shader-designer-candidate-name"]', (texts) => texts.length >= 3, {
        what: "the three variants' names",
      });
      assert.deepEqual(
        names.map((name) => name.trim()),
        ["Ember (Subtle)", "Moss (Balanced)", "Tide (Bold)"],
      );

      // The first variant draws on the main window's pane, but nothing is stored.
      await inMain();
      await showsOnPane(VARIANTS.Subtle);
      assert.equal(stored().shaderLabEnabled ?? false, false);
      assert.equal(stored().shaderLabFragmentShader, shaderBefore);

      // Loading the second previews it instead.
      await inSettings();
      const cards = await elementsWhen(driver, '[data-testid="shader-designer-candidate"]', (found) => found.length === 3, 5000, "the three variant cards");
      await click(await cards[1].findElement(By.css('[data-testid="shader-designer-load"]')));
      await app.waitForText('[data-testid="shader-designer-status"]', /^Previewing "Moss \(Balanced\)"\./);
      await inMain();
      await showsOnPane(VARIANTS.Balanced);

      // Keeping it stores it as the active shader with its strength.
      await inSettings();
      await click(await driver.findElement(By.css('[data-testid="shader-designer-keep"]')));
      await app.waitForText('[data-testid="shader-designer-status"]', /^Kept "Moss \(Balanced\)" as the active shader\.$/);
      await waitFor(() => stored().shaderLabFragmentShader === sourceOf(VARIANTS.Balanced), 5000, "the kept shader stored");
      assert.equal(stored().shaderLabEnabled, true);
      assert.equal(stored().shaderLabStrength, VARIANTS.Balanced.strength);
      assert.equal(await (await find("shader-lab-source")).getAttribute("value"), sourceOf(VARIANTS.Balanced));
      await inMain();
      await showsOnPane(VARIANTS.Balanced);

      // The pane loses its WebGL context: its pass stops and shows the terminal itself, the
      // setting stays on, and the settings window names the reason.
      assert.equal(await driver.executeScript(LOSE_CONTEXT), true);
      await waitFor(
        () =>
          driver.executeScript(
            "return document.querySelector('.terminal-pane.visible .terminal-postprocess-gl').hidden && document.querySelector('.terminal-pane.visible .xterm-screen').style.opacity === ''",
          ),
        10000,
        "the pane's pass to stop",
      );
      await inSettings();
      await app.waitForText('[data-testid="shader-lab-pane-failures"]', /^The pane's WebGL context was lost, so Shader Lab is off on this pane\.$/, 10000);
      assert.equal(stored().shaderLabEnabled, true);
    });
  } finally {
    await server.close();
    await removeHome(home);
  }
});
