// The custom app shortcuts in the real window: with them on, default chords typed into the terminal
// add a tab, zoom the terminal text (the plus key without Shift, as on a US layout) and open the
// settings window on its Shortcuts tab.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { seededHome, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";

after(stopDisplay);

const CONFIG = { ...WORKSPACE_CONFIG, keyboard: { customShortcutsEnabled: true } };
const DEFAULT_FONT_SIZE = 14;

test("default shortcuts add a tab, zoom the terminal and open the Shortcuts tab", async () => {
  const home = seededHome("marrowlark-e2e-shortcuts-", CONFIG);
  await withApp("shortcuts", { home, env: { SHELL: "/bin/sh" } }, async (app) => {
    const { driver } = app;
    const tabCount = () => driver.executeScript("return document.querySelectorAll('.tab-button').length");
    const typeChord = async (...keys) =>
      (await driver.findElement(By.css(".terminal-pane.visible .xterm-helper-textarea"))).sendKeys(Key.chord(Key.CONTROL, Key.ALT, ...keys));
    const storedFontSize = () => {
      try {
        return JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8")).theme?.terminal?.fontSize;
      } catch {
        return undefined;
      }
    };
    await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 30000, "the first tab");
    await waitFor(async () => (await tabCount()) === 1, 5000, "one tab");

    await typeChord("t");
    await waitFor(async () => (await tabCount()) === 2, 5000, "a second tab from Ctrl+Alt+T");
    await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the second tab's terminal");

    await typeChord("=");
    await waitFor(() => storedFontSize() === DEFAULT_FONT_SIZE + 1, 5000, "the zoomed font size in config.json");
    const shownSize = () => driver.executeScript("return getComputedStyle(document.querySelector('.terminal-pane.visible .xterm-rows')).fontSize");
    await waitFor(async () => (await shownSize()) === `${DEFAULT_FONT_SIZE + 1}px`, 5000, "the zoomed size on the pane");

    const main = await driver.getWindowHandle();
    await typeChord(",");
    const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
    await driver.switchTo().window(settings);
    await app.text('[data-testid="settings-section-shortcuts"] [data-testid="settings-shortcuts"]', 15000);
    await driver.switchTo().window(main);
    assert.equal(await tabCount(), 2, "no other shortcut ran on the way");
  });
});
