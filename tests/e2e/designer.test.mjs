// The AI theme designer against a local OpenAI-compatible server: five lanes come back as
// candidate cards; trying one recolours the settings window only and reverts by itself after
// 15 seconds; applying one recolours the main window and is stored; saving one writes its file
// into the profile's themes folder.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { elementsWhen, removeHome, seededHome, stopDisplay, textsWhen, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { localDesignerAssistant, startOpenAiServer } from "./openaiServer.mjs";

after(stopDisplay);

// Each lane gets its own recipe; the interface colour of lane n is SURFACES[n - 1].
const SURFACES = ["#20304a", "#3a2040", "#203a28", "#40301c", "#2c2c34"];
let served = 0;
function recipeReply(record) {
  if (!/^Create one Marrowlark terminal theme/.test(record.body.messages[0].content)) return { status: 400, body: "unexpected request" };
  const n = (served++ % SURFACES.length) + 1;
  return {
    deltas: [
      `Here is the recipe.\n:root {\n  --theme-name: "Harbor ${n}";\n  --theme-description: Calm deep water ${n};\n  --terminal-bg: #0B1A2A;\n`,
      `  --terminal-fg: #dfe9f3;\n  --accent: #3fa7ff;\n  --surface: ${SURFACES[n - 1]};\n  --background-style: flat;\n}\n`,
    ],
  };
}

const appBackground = (driver) => driver.executeScript("return getComputedStyle(document.documentElement).getPropertyValue('--app-bg').trim().toLowerCase()");

test("a generated theme is tried for 15 seconds, then applied and saved to the theme folder", async () => {
  const server = await startOpenAiServer({ reply: recipeReply, models: ["designer-model", "other-model"] });
  const assistant = localDesignerAssistant(server.endpoint);
  const home = seededHome("marrowlark-e2e-designer-", { ...WORKSPACE_CONFIG, assistant });
  try {
    await withApp("designer", { home, env: { SHELL: "/bin/sh" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const main = await driver.getWindowHandle();
      const mainBackground = await appBackground(driver);

      await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      await driver.switchTo().window(settings);
      // A click while the freshly opened window is still settling can be lost: click until it opens.
      await waitFor(
        async () => {
          const toggle = (await driver.findElements(By.css('[data-testid="designer-toggle"]')))[0];
          if (toggle === undefined) return false;
          if ((await toggle.getAttribute("aria-expanded")) === "true") return true;
          await toggle.click();
          await driver.sleep(500);
          return (await toggle.getAttribute("aria-expanded")) === "true";
        },
        15000,
        "the theme designer panel open",
      );
      const before = await appBackground(driver);

      // The model list loads by itself for the designer's provider.
      await app.waitForText('[data-testid="designer-model-status"]', /^Loaded 2 model ids from .*\/models\. Resolved model: test-model\.$/, 10000);

      await driver.findElement(By.css('[data-testid="designer-brief"]')).sendKeys("deep harbor water at night");
      await driver.findElement(By.css('[data-testid="designer-generate"]')).click();
      await app.waitForText('[data-testid="designer-status"]', /^Generated 5 of 5 candidates\. Ready themes can be used immediately\.$/, 20000);
      await app.waitForText('[data-testid="designer-ready-count"]', /^5 of 5 themes ready$/);
      const chats = server.requests.filter((r) => r.path.endsWith("/chat/completions"));
      assert.equal(chats.length, 5);
      assert.equal(chats[0].body.max_tokens, 1400);
      assert.match(chats[0].body.messages[1].content, /^Design one theme recipe for this brief:\ndeep harbor water at night\n\nContrast: 78\/100\./);

      const cards = await elementsWhen(driver, '[data-testid="designer-candidate"]', (found) => found.length === 5, 10000, "the five candidate cards");
      const names = (
        await textsWhen(
          driver,
          '[data-testid="designer-candidate"] [data-testid="designer-candidate-name"]',
          (texts) => texts.length === 5 && texts.every((t) => t.trim() !== ""),
        )
      ).map((name) => name.trim());
      const first = cards[0];
      const firstName = names[0];
      const firstSurface = SURFACES[Number(firstName.split(" ")[1]) - 1];

      // Try 15s: the settings window takes the look, the main window does not, and it goes back.
      await first.findElement(By.css('[data-testid="designer-try"]')).click();
      await waitFor(async () => (await appBackground(driver)) === firstSurface, 5000, "the previewed look in the settings window");
      await app.waitForText('[data-testid="designer-status"]', new RegExp(`^Previewing "${firstName}" for 15 seconds\\.$`));
      const countdown = await app.text('[data-testid="designer-countdown"]');
      const left = /^Temporary preview active\. It will revert automatically in about (\d+)s unless you keep it\.$/.exec(countdown);
      assert.ok(left && Number(left[1]) >= 1 && Number(left[1]) <= 15, countdown);
      await driver.switchTo().window(main);
      assert.equal(await appBackground(driver), mainBackground);
      await driver.switchTo().window(settings);
      await app.waitForText('[data-testid="designer-status"]', new RegExp(`^Reverted temporary preview of "${firstName}" after 15 seconds\\.$`), 20000);
      await waitFor(async () => (await appBackground(driver)) === before, 5000, "the look from before the preview");
      const storedBefore = JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8"));
      assert.notEqual(storedBefore.theme?.app?.shell?.background, firstSurface);

      // Apply Now: both windows take it and it is stored.
      await first.findElement(By.css('[data-testid="designer-apply"]')).click();
      await app.waitForText('[data-testid="designer-status"]', new RegExp(`^Applied generated theme "${firstName}"\\.$`));
      await driver.switchTo().window(main);
      await waitFor(async () => (await appBackground(driver)) === firstSurface, 10000, "the applied look in the main window");
      await driver.switchTo().window(settings);

      // Save to Library twice: two files, the second under a new id.
      const save = await cards[1].findElement(By.css('[data-testid="designer-save"]'));
      await save.click();
      await app.waitForText('[data-testid="designer-status"]', new RegExp(`^Saved generated theme "${names[1]}" to your profile theme folder\\.$`));
      const id = `zeva-lane-2-${names[1].toLowerCase().replace(/ /g, "-")}`;
      const themes = join(app.dataDir, "profiles", "default", "themes");
      await waitFor(() => existsSync(join(themes, `${id}.json`)), 5000, "the saved theme file");
      const file = JSON.parse(readFileSync(join(themes, `${id}.json`), "utf8"));
      assert.equal(file.version, 1);
      assert.deepEqual([file.metadata.id, file.metadata.name], [id, names[1]]);
      assert.equal(file.theme.app.shell.background, SURFACES[Number(names[1].split(" ")[1]) - 1]);
      await save.click();
      await waitFor(() => existsSync(join(themes, `${id}-2.json`)), 5000, "the second save under a new id");

      await driver.findElement(By.css('[data-testid="settings-save-close"]')).click();
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the settings window to close");
      const stored = JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8"));
      assert.equal(stored.theme.app.shell.background, firstSurface);
      assert.equal(stored.theme.terminal.background, "#0b1a2a");
      assert.equal(stored.theme.presetState.activeCustomThemeId, `${id}-2`);
    });
  } finally {
    await server.close();
    await removeHome(home);
  }
});
