// Fonts and built-in presets in the real web view: the terminal's packed font is loaded from the
// program's own files and the terminal draws with it; a Gogh scheme applied from the settings
// window's catalogue recolours the main window's terminal and is stored.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

// The defaults' terminal font, which is packed.
const TERMINAL_FAMILY = "Recursive Mono Csl St Bundled";
// Dracula's own foreground, rgb(248, 248, 242).
const DRACULA_FOREGROUND = "rgb(248, 248, 242)";

test("a packed font loads and the terminal draws with it; a Gogh preset recolours the terminal", async () => {
  const home = seededHome("marrowlark-e2e-themes-");
  try {
    await withApp("themes", { home, env: { SHELL: "/bin/sh" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const main = await driver.getWindowHandle();

      // The document's font set holds the packed face, loaded from the program's files.
      const face = await waitFor(
        () =>
          driver.executeScript(
            `const faces = Array.from(document.fonts).filter((f) => f.family.replace(/["']/g, "") === arguments[0]);
             const loaded = faces.find((f) => f.status === "loaded");
             return loaded ? { weight: loaded.weight, check: document.fonts.check("300 16px '" + arguments[0] + "'") } : null;`,
            TERMINAL_FAMILY,
          ),
        15000,
        "the packed terminal font to load",
      );
      assert.deepEqual(face, { weight: "300", check: true });

      // The terminal's rows are set in that family, and the family draws: it is monospaced, where
      // the browser's fallback for a family it does not have is not.
      const drawn = await driver.executeScript(
        `const rows = document.querySelector(".terminal-pane.visible .xterm-rows");
         const canvas = document.createElement("canvas").getContext("2d");
         const widths = (family) => ["iiiiiiii", "WWWWWWWW"].map((text) => {
           canvas.font = "300 32px '" + family + "'";
           return canvas.measureText(text).width;
         });
         return { family: getComputedStyle(rows).fontFamily, packed: widths(arguments[0]), missing: widths("No Such Family Here") };`,
        TERMINAL_FAMILY,
      );
      assert.match(drawn.family, new RegExp(`^["']?${TERMINAL_FAMILY}["']?,`));
      assert.equal(drawn.packed[0], drawn.packed[1]);
      assert.notEqual(drawn.missing[0], drawn.missing[1]);

      // Apply the Gogh scheme Dracula from the catalogue.
      const rowsColour = async () => {
        await driver.switchTo().window(main);
        return driver.executeScript("return getComputedStyle(document.querySelector('.terminal-pane.visible .xterm-rows')).color");
      };
      assert.notEqual(await rowsColour(), DRACULA_FOREGROUND);
      await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      await driver.switchTo().window(settings);
      await app.text('[data-testid="built-in-themes"]', 15000);
      const search = await driver.findElement(By.css('[data-testid="preset-search"]'));
      await driver.executeScript(
        `Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(arguments[0], "dracula");
         arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
        search,
      );
      await app.waitForText('[data-testid="preset-count"]', /^[1-9]\d* themes shown$/);
      const card = await driver.findElement(By.css('[data-preset-id="v4-dracula"]'));
      await card.findElement(By.css('[data-testid="preset-apply"]')).click();
      await waitFor(async () => (await rowsColour()) === DRACULA_FOREGROUND, 10000, "the Dracula foreground in the terminal");

      await driver.switchTo().window(settings);
      await waitFor(async () => (await card.getAttribute("data-selected")) === "true", 5000, "the Dracula card selected");
      await driver.findElement(By.css('[data-testid="settings-save-close"]')).click();
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the settings window to close");
      const stored = JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8"));
      assert.equal(stored.theme.presetState.activeBundlePresetId, "v4-dracula");
      assert.equal(stored.theme.terminal.foreground.toLowerCase(), "#f8f8f2");
    });
  } finally {
    await removeHome(home);
  }
});
