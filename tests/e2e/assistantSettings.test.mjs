// The settings window's AI Help tab against a local OpenAI-compatible server: an endpoint and a
// key typed into the provider row bring the server's model list (not asked for while the
// endpoint is typed), the connection test answers, and the key lands in the user-only
// config.json but in no window's page text and not in the debug log.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, sleep, stopDisplay, textsWhen, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { startOpenAiServer } from "./openaiServer.mjs";

after(stopDisplay);

const SECRET_KEY = "e2e-settings-key-7373";
const MODELS = ["test-model", "zeta-model", "alpha-model"];

function reply(record) {
  if (/^You are a connection test/.test(record.body.messages[0].content)) return { deltas: ["Ready   for\nterminal help."] };
  return { deltas: ["<answer>ok</answer><commands>[]</commands>"] };
}

test("the AI Help settings tab discovers the models, tests the connection and keeps the key hidden", async () => {
  const server = await startOpenAiServer({ reply, models: MODELS });
  const config = {
    ...WORKSPACE_CONFIG,
    features: { ...WORKSPACE_CONFIG.features, debugLogging: true },
    assistant: {
      apiKey: "",
      model: "test-model",
      endpoint: "https://ai.invalid/v1/chat/completions",
      activeProviderId: "local",
      namedProviders: [{ id: "local", name: "Local", endpoint: "https://ai.invalid/v1/chat/completions", apiKey: "", model: "test-model" }],
    },
  };
  const home = seededHome("marrowlark-e2e-ai-settings-", config);
  try {
    await withApp("assistant-settings", { home, env: { SHELL: "/bin/sh" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const main = await driver.getWindowHandle();
      await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      await driver.switchTo().window(settings);
      await app.text('[data-testid="settings-panel"]', 15000);
      await driver.findElement(By.css('[data-testid="settings-tab-assistant"]')).click();
      const byTestId = (id) => driver.findElement(By.css(`[data-testid="${id}"]`));
      const status = '[data-testid="assistant-settings-model-status"]';
      await app.waitForText(status, /^Add an endpoint and API key to auto-load model ids from the provider\.$/, 10000);
      const listings = () => server.requests.filter((r) => r.path.endsWith("/models"));

      // The endpoint is typed, then the key: no list is asked for until both are there.
      const endpoint = await byTestId("assistant-provider-endpoint");
      await endpoint.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
      await endpoint.sendKeys(server.endpoint);
      assert.equal(await endpoint.getAttribute("value"), server.endpoint);
      const key = await byTestId("assistant-provider-key");
      await key.click();
      await sleep(700);
      assert.equal(listings().length, 0, "no list asked for without a key");
      // Pasted in one piece, as keys are: typed at WebDriver's pace on a busy machine, the pause
      // between two characters can outlast the load's delay and ask with the first few.
      await driver.executeScript(
        `Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(arguments[0], arguments[1]);
         arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
        key,
        SECRET_KEY,
      );
      const loaded = await app.waitForText(status, /^Loaded /, 10000);
      assert.equal(loaded, `Loaded 3 model ids from http://127.0.0.1:${server.port}/v1/models`);
      assert.ok(listings().length >= 1 && listings().every((r) => r.headers.authorization === `Bearer ${SECRET_KEY}`), "every list asked with the whole key");

      // The server's ids, after the current model, in "Detected models"; one is chosen.
      const offered = await textsWhen(driver, '[data-testid="assistant-detected-models"] option', (texts) => texts.length >= 4, {
        what: "the detected models",
      });
      assert.deepEqual(offered, ["Choose a discovered model...", "test-model", "alpha-model", "zeta-model"]);
      const detected = await byTestId("assistant-detected-models");
      await driver.executeScript("const s = arguments[0]; s.value = 'alpha-model'; s.dispatchEvent(new Event('change', { bubbles: true }));", detected);
      await waitFor(async () => (await (await byTestId("assistant-active-model")).getAttribute("value")) === "alpha-model", 5000, "the chosen model");

      // The connection test answers with the server's reply on one line.
      await (await byTestId("assistant-settings-test-connection")).click();
      const live = await app.waitForText('[data-testid="assistant-settings-connection-status"]', /^Live provider response/, 10000);
      assert.equal(live, "Live provider response from alpha-model: Ready for terminal help.");

      // Saved in the profile's user-only file, in the active provider too.
      const configPath = join(app.dataDir, "profiles", "default", "config.json");
      const saved = await waitFor(
        async () => {
          const stored = JSON.parse(readFileSync(configPath, "utf8")).assistant;
          return stored.apiKey === SECRET_KEY && stored.model === "alpha-model" ? stored : null;
        },
        5000,
        "the key in config.json",
      );
      const active = saved.namedProviders.find((p) => p.id === saved.activeProviderId);
      assert.deepEqual([active.endpoint, active.apiKey, saved.provider], [server.endpoint, SECRET_KEY, "custom"]);
      assert.equal(statSync(configPath).mode & 0o777, 0o600);

      // Only the password field holds the key; no page text and no log line does.
      const pageText = () => driver.executeScript("return document.body.innerText + document.title");
      assert.ok(!(await pageText()).includes(SECRET_KEY), "settings page text");
      assert.deepEqual([await key.getAttribute("type"), await key.getAttribute("value")], ["password", SECRET_KEY]);
      await driver.switchTo().window(main);
      assert.ok(!(await pageText()).includes(SECRET_KEY), "main window page text");
      const log = readFileSync(join(app.dataDir, "logs", "debug.log"), "utf8");
      assert.ok(log.length > 0, "the windows logged");
      assert.ok(!log.includes(SECRET_KEY), "debug.log");
    });
  } finally {
    await server.close();
    await removeHome(home);
  }
});
