// The interface's language: a fresh profile on a German system asks in German, then the native
// menu and the workspace speak German; Arabic chosen in the settings turns the pages right-to-left.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { removeHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

// A German system with nothing else asking for another language; the menu's installs are logged
// at the debug level of the platform log.
const GERMAN_SYSTEM = { LANG: "de_DE.UTF-8", LANGUAGE: "", LC_ALL: "", LC_MESSAGES: "", MARROWLARK_LOG: "debug", SHELL: "/bin/sh" };
const GERMAN_MENU = "menu installed: Datei | Bearbeiten | Ansicht | Terminal | Extras | Hilfe";

test("a fresh profile on a German system: German first-run dialog, menu and tab bar; Arabic turns the pages right-to-left", async () => {
  const home = mkdtempSync(join(tmpdir(), "marrowlark-e2e-locale-"));
  try {
    await withApp("localization", { home, env: GERMAN_SYSTEM }, async (app) => {
      const { driver } = app;
      const script = (source, ...args) => driver.executeScript(source, ...args);
      const textOf = (css) => script("return document.querySelector(arguments[0])?.textContent ?? ''", css);

      // The first-run dialog, in German, offers the system's language first.
      await app.waitForText(".mantine-Modal-title", /^Sprache der App wählen$/, 20000);
      assert.match(await textOf('[data-testid="first-run-language-dialog"]'), /Von Ihrem System erkannt: Deutsch - German/);
      const systemOption = await script("return document.querySelector('[data-testid=\"first-run-language-select\"]').value");
      assert.match(systemOption, /^Systemstandard .*\(Deutsch - German\)$/);
      assert.equal(await textOf('[data-testid="first-run-language-continue"]'), "Weiter");
      assert.equal(await script("return document.documentElement.lang"), "de");

      await driver.findElement(By.css('[data-testid="first-run-language-continue"]')).click();
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 1, 20000, "the first tab");
      assert.equal(await script("return document.querySelector('.tab-list').getAttribute('aria-label')"), "Tabs des Arbeitsbereichs");
      assert.match(await script("return document.querySelector('.tab-actions-toggle').getAttribute('aria-label')"), /^Aktionen für .+ öffnen$/);
      assert.equal(await script("return document.querySelector('.tab-add').getAttribute('aria-label')"), "Neues Terminal");
      await waitFor(async () => (await textOf('[data-testid="status-bar-settings"]')) === "Einstellungen", 5000, "the German status bar");
      await waitFor(() => app.stderr().includes(GERMAN_MENU), 10000, "the German menu bar");
      assert.equal(await driver.getTitle(), "Marrowlark");

      // Language & Region... opens the settings window on the tab whose first section is the language.
      const main = await driver.getWindowHandle();
      await app.invoke("event:emit", { event: "menu-event", payload: "language-region" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      await driver.switchTo().window(settings);
      await app.waitForText('[data-testid="settings-language-section"]', /Sprache & Region/, 15000);
      await waitFor(async () => (await driver.getTitle()) === "Einstellungen", 10000, "the settings window's German title");

      await driver.findElement(By.css('[data-testid="settings-language-select"]')).click();
      const arabic = await waitFor(
        async () => {
          const options = await driver.findElements(By.css('[role="option"]'));
          for (const option of options) if ((await option.getText()) === "العربية - Arabic") return option;
          return null;
        },
        5000,
        "the Arabic option",
      );
      await arabic.click();
      await waitFor(async () => (await script("return document.documentElement.dir")) === "rtl", 5000, "the settings page right-to-left");
      assert.equal(await script("return document.documentElement.lang"), "ar");

      // The choice reaches the main window through the configuration sync.
      await driver.switchTo().window(main);
      await waitFor(async () => (await script("return document.documentElement.dir")) === "rtl", 5000, "the main page right-to-left");
    });
  } finally {
    await removeHome(home);
  }
});
