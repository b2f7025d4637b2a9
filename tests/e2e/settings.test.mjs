// The settings window: an imported theme file is applied; a changed terminal font size reaches the
// main window and config.json on Save & Close and goes back on Revert & Close; a new profile
// "work" is switched to (one fresh tab) and back, with each profile's file and look intact.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

const IMPORTED_TAB_BAR = "#123456";

function themeFile(dir) {
  const path = join(dir, "harbour-night.json");
  const theme = {
    version: 1,
    metadata: { id: "harbour-night", name: "Harbour Night", description: "", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    theme: { app: { tabs: { background: IMPORTED_TAB_BAR } } },
    effects: { staticEnabled: false },
  };
  writeFileSync(path, JSON.stringify(theme));
  return path;
}

test("settings change the main window, persist, revert, import a theme and switch profiles", async () => {
  const home = seededHome("marrowlark-e2e-settings-");
  const themePath = themeFile(home);
  try {
    await withApp("settings", { home, env: { SHELL: "/bin/sh" } }, async (app) => {
      const { driver } = app;
      const profileFile = (profile) => join(app.dataDir, "profiles", profile, "config.json");
      const stored = (profile = "default") => JSON.parse(readFileSync(profileFile(profile), "utf8"));
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const main = await driver.getWindowHandle();
      const inMain = () => driver.switchTo().window(main);
      const terminalFontSize = async () => {
        await inMain();
        // The row elements of the DOM renderer (the seeded profile has GPU acceleration off).
        return driver.executeScript(
          "const rows = document.querySelector('.terminal-pane.visible .xterm-rows'); return rows ? getComputedStyle(rows).fontSize : ''",
        );
      };
      const tabBarColour = async () => {
        await inMain();
        return driver.executeScript("return getComputedStyle(document.querySelector('.tab-bar')).backgroundColor");
      };
      const tabTitles = async () => {
        await inMain();
        return driver.executeScript("return Array.from(document.querySelectorAll('.tab-bar [data-tab-id] .tab-label'), (t) => t.textContent)");
      };

      let settings = null;
      const openSettings = async () => {
        await inMain();
        await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
        settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
        await driver.switchTo().window(settings);
        await app.text('[data-testid="settings-panel"]', 15000);
      };
      // Back to the open settings window without a new open request (which renews the snapshot).
      const inSettings = () => driver.switchTo().window(settings);
      const settingsClosed = async () => {
        await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the settings window to close");
        await inMain();
      };
      const showTab = async (id) => {
        await driver.findElement(By.css(`[data-testid="settings-tab-${id}"]`)).click();
        await app.text(`[data-testid="settings-section-${id}"]`);
      };
      const typeInto = async (css, text) => {
        // The page's own input event, as typing gives it: WebDriver keys do not reach every field here.
        const input = await driver.findElement(By.css(css));
        await driver.executeScript(
          `const [field, text] = arguments;
           Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set.call(field, text);
           field.dispatchEvent(new Event("input", { bubbles: true }));`,
          input,
          text,
        );
      };

      // Import a theme file: saved into the profile and applied to the tab bar (and, with every
      // apply section ticked, its terminal font, so the font size is changed after it).
      assert.notEqual(await tabBarColour(), "rgb(18, 52, 86)");
      await openSettings();
      const input = await driver.findElement(By.css('[data-testid="theme-import-file"]'));
      await driver.executeScript("arguments[0].hidden = false", input);
      await input.sendKeys(themePath);
      await app.waitForText('[data-testid="theme-status"]', /Imported "Harbour Night"\./);
      await waitFor(async () => (await tabBarColour()) === "rgb(18, 52, 86)", 10000, "the imported tab bar colour");
      assert.ok(existsSync(join(app.dataDir, "profiles", "default", "themes", "harbour-night.json")));
      // The folder opener takes folders below the data folder only: no file, nothing outside.
      // (The theme folder itself is not opened here: where a file manager exists it would start.)
      const themeFileUrl = `file://${join(app.dataDir, "profiles", "default", "themes", "harbour-night.json")}`;
      for (const url of ["file:///etc", themeFileUrl]) {
        assert.deepEqual(await app.invoke("opener:open_url", { url }), {
          ok: false,
          error: "only folders inside the data folder can be opened",
          type: "string",
        });
      }
      await inSettings();
      await driver.findElement(By.css('[data-testid="settings-save-close"]')).click();
      await settingsClosed();

      // Save & Close: the main window's terminal and config.json take the new size.
      await openSettings();
      await showTab("terminal");
      await typeInto('[data-testid="terminal-font-size"]', "22");
      await waitFor(async () => (await terminalFontSize()) === "22px", 10000, "the main terminal at 22px");
      await inSettings();
      await driver.findElement(By.css('[data-testid="settings-save-close"]')).click();
      await settingsClosed();
      await waitFor(() => stored().theme.terminal.fontSize === 22, 5000, "config.json at 22");

      // Revert & Close: back to 22 in both windows and on disk.
      await openSettings();
      await showTab("terminal");
      await typeInto('[data-testid="terminal-font-size"]', "30");
      await waitFor(async () => (await terminalFontSize()) === "30px", 10000, "the main terminal at 30px");
      await inSettings();
      await driver.findElement(By.css('[data-testid="settings-revert-close"]')).click();
      await settingsClosed();
      await waitFor(async () => (await terminalFontSize()) === "22px", 10000, "the main terminal back at 22px");
      await waitFor(() => stored().theme.terminal.fontSize === 22, 5000, "config.json back at 22");

      // A new profile "work": switching closes the window and leaves one fresh tab.
      const defaultBefore = stored();
      await openSettings();
      await showTab("advanced");
      await typeInto('[data-testid="profiles-new-name"]', "work");
      await driver.findElement(By.css('[data-testid="profiles-create"]')).click();
      await app.waitForText('[data-testid="profiles-note"]', /^Created profile work\.$/);
      await driver.findElement(By.css('[data-testid="profiles-switch"]')).click();
      await settingsClosed();
      await waitFor(async () => (await app.invoke("get_active_profile", {})).value === "work", 10000, "the host on work");
      await waitFor(async () => JSON.stringify(await tabTitles()) === JSON.stringify(["term1"]), 15000, "one fresh tab");
      await waitFor(() => existsSync(profileFile("work")), 5000, "work's config.json");
      // work's defaults draw with WebGL, which has no row elements to measure: its file tells.
      assert.equal(stored("work").theme.terminal.fontSize, 13);
      assert.deepEqual(stored(), defaultBefore);
      const workBefore = stored("work");

      // And back: the first profile's settings are as they were.
      await openSettings();
      await showTab("advanced");
      await app.waitForText('[data-testid="profiles-active"]', /work/);
      await driver.findElement(By.css('[data-testid="profiles-select"]')).click();
      const option = await waitFor(
        async () => {
          const options = await driver.findElements(By.css('[role="option"]'));
          for (const candidate of options) if ((await candidate.getText()) === "default") return candidate;
          return null;
        },
        5000,
        "the default option",
      );
      await option.click();
      await driver.findElement(By.css('[data-testid="profiles-switch"]')).click();
      await settingsClosed();
      await waitFor(async () => (await app.invoke("get_active_profile", {})).value === "default", 10000, "the host on default");
      await waitFor(async () => (await tabBarColour()) === "rgb(18, 52, 86)", 15000, "the default profile's tab bar");
      await waitFor(async () => (await terminalFontSize()) === "22px", 15000, "the default profile's terminal size");
      assert.deepEqual(stored(), defaultBefore);
      assert.equal(stored().theme.terminal.fontSize, 22);
      assert.equal(stored().theme.presetState.activeCustomThemeId, "harbour-night");
      assert.deepEqual(stored("work"), workBefore);
    });
  } finally {
    await removeHome(home);
  }
});
