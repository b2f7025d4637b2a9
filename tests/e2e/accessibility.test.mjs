// axe-core over every surface a person meets, in the default theme and in a light one (each under
// the colour scheme that does not match it): the main window, each of its menus (with the pointer on
// an item, so the hover colours are checked too) and dialogs, every tab of the settings window (the
// pointer on another tab) and the AI Help window. No text may lack contrast; every other serious
// or critical finding is either mended or listed below with the reason it stands.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import {
  WORKSPACE_CONFIG,
  accessibilityViolations,
  elementsWhen,
  removeHome,
  repoRoot,
  seededHome,
  skipContactQuestion,
  stopDisplay,
  waitFor,
  waitForGone,
  withApp,
} from "./harness.mjs";

after(stopDisplay);

/**
 * Findings of serious or critical impact that stand, each with the reason: a finding stands when
 * every element it names is one that `stands` accepts.
 * @type {Array<{ id: string, stands(node: { target: string, summary: string }): boolean, reason: string }>}
 */
const STANDING = [
  {
    id: "aria-required-children",
    stands: (node) => /-dropdown$/.test(node.target) && /not allowed: div\[tabindex\]$/.test(node.summary.trim()),
    reason:
      "The component library gives every menu an empty placeholder as its first child (tabindex -1, no role, no text) that takes the focus when the menu opens, so that no item shows highlighted under a pointer that has not moved; assistive technology finds nothing in it and reads the items.",
  },
  {
    id: "nested-interactive",
    stands: (node) => node.target === ".tab-button",
    reason:
      'Each tab of the tab bar carries its own menu button inside it, as the tab bar is laid out; that button has its own name ("Open actions for …") and its own place in the focus order.',
  },
];

// The default theme (what a new profile gets; its mode "system" gives the light colour scheme
// here) and a light built-in theme under the dark colour scheme: each scheme meets the tone it does
// not match, where the component library's own colours would show.
const THEMES = [
  { name: "the default theme", file: "basic2" },
  { name: "a light theme under the dark colour scheme", file: "clear-text-z", mode: "dark" },
];

// The Terminal tab previews each of the theme's sixteen ANSI colours as text on its terminal
// background, as the terminal will draw them: how well they read is the theme's own choice, which
// the preview is there to show, so their contrast is not the interface's to check.
const NOT_CHECKED = [".settings-ansi-sample"];

const SETTINGS_TABS = ["themes", "app-look", "terminal", "fonts", "layout", "effects", "assistant", "shortcuts", "advanced"];

function themedHome(file, mode) {
  const { theme, effects } = JSON.parse(readFileSync(join(repoRoot, "ui/assets/themes", `${file}.json`), "utf8"));
  return seededHome(`marrowlark-e2e-a11y-${file}-`, { ...WORKSPACE_CONFIG, theme: { ...theme, mode: mode ?? theme.mode }, effects });
}

const stands = ({ id, nodes }) => STANDING.some((entry) => entry.id === id && nodes.every((node) => entry.stands(node)));

/** The findings that fail the check: every contrast finding, and the serious or critical ones that do not stand. */
function unexplained(findings) {
  return findings.filter((finding) => finding.id === "color-contrast" || ((finding.impact === "serious" || finding.impact === "critical") && !stands(finding)));
}

for (const { name, file, mode } of THEMES) {
  test(`every window, menu and dialog passes axe-core in ${name}`, async () => {
    const home = themedHome(file, mode);
    try {
      await withApp(`accessibility-${file}`, { home, env: { SHELL: "/bin/sh" }, contactQuestion: "keep" }, async (app) => {
        const { driver } = app;
        /** @type {Array<{ surface: string, id: string, impact: string, help: string, nodes: Array<{ target: string, summary: string }> }>} */
        const findings = [];
        /** Checks the window, or what `include` finds in it, and keeps what axe-core reports. @param {string} surface @param {string | null} [include] */
        const check = async (surface, include = null) => {
          for (const violation of await accessibilityViolations(driver, { include, exclude: NOT_CHECKED })) findings.push({ surface, ...violation });
        };
        const present = async (css) => (await driver.findElements(By.css(css))).length > 0;
        const escape = () => driver.actions().sendKeys(Key.ESCAPE).perform();
        const hover = async (css) => {
          const element = await driver.findElement(By.css(css));
          await driver.actions().move({ origin: element }).perform();
        };
        // Opens a menu from its button, points at its first enabled item, checks it and closes it.
        const checkMenu = async (surface, toggle) => {
          await driver.findElement(By.css(toggle)).click();
          await elementsWhen(driver, ".mantine-Menu-dropdown", (found) => found.length === 1, 5000, `the ${surface}`);
          await hover(".mantine-Menu-dropdown .mantine-Menu-item:not([data-disabled])");
          await check(surface, ".mantine-Menu-dropdown");
          await escape();
          await waitForGone(driver, ".mantine-Menu-dropdown", 5000, `the ${surface} to close`);
        };
        const checkDialog = async (surface, dialog) => {
          await elementsWhen(driver, dialog, (found) => found.length === 1, 10000, `the ${surface}`);
          await check(surface, dialog);
          await escape();
          await waitForGone(driver, dialog, 5000, `the ${surface} to close`);
        };
        const openModal = ".mantine-Modal-content";

        await waitFor(() => present(".terminal-pane.visible .xterm-rows"), 20000, "the first tab");
        await elementsWhen(
          driver,
          '[data-testid="contact-preferences-dialog"] .mantine-Modal-content',
          (found) => found.length === 1,
          15000,
          "the contact question",
        );
        await check("contact question", '[data-testid="contact-preferences-dialog"] .mantine-Modal-content');
        await skipContactQuestion(app);
        await check("main window");

        await checkMenu("add-tab menu", ".tab-add");
        await checkMenu("tab menu", ".tab-actions-toggle");
        await checkMenu("preset menu", ".preset-actions-toggle");
        await checkMenu("renderer menu", '[data-testid="status-bar-renderer-toggle"]');
        await driver.findElement(By.css('[data-testid="status-bar-opacity-trigger"]')).click();
        await elementsWhen(driver, '[data-testid="status-bar-opacity-popover"]', (found) => found.length === 1, 5000, "the opacity popover");
        await check("opacity popover", '[data-testid="status-bar-opacity-popover"]');
        await escape();

        // The split menus need a second tab.
        await driver.findElement(By.css(".tab-add")).click();
        await driver.findElement(By.css(".tab-add-menu .mantine-Menu-item")).click();
        await elementsWhen(driver, ".tab-button", (found) => found.length === 2, 15000, "a second tab");
        await waitFor(
          async () => !(await driver.findElement(By.css('.split-toggle[data-arrange="horizontal"]')).getAttribute("disabled")),
          5000,
          "the split buttons",
        );
        await checkMenu("left/right split menu", '.split-toggle[data-arrange="horizontal"]');
        await checkMenu("top/bottom split menu", '.split-toggle[data-arrange="vertical"]');

        await driver.findElement(By.css(".tab-actions-toggle")).click();
        await driver.findElement(By.xpath("//*[contains(@class,'mantine-Menu-item')][normalize-space(.)='Rename']")).click();
        await checkDialog("rename dialog", openModal);
        await driver.findElement(By.css(".tab-add")).click();
        await driver.findElement(By.css(".tab-add-web-page")).click();
        await checkDialog("web page dialog", openModal);
        await driver.findElement(By.css(".preset-add")).click();
        await checkDialog("preset dialog", openModal);
        await driver.findElement(By.css('[data-testid="status-bar-feedback"]')).click();
        await checkDialog("feedback dialog", openModal);
        await app.invoke("event:emit", { event: "menu-event", payload: "about" });
        await checkDialog("about dialog", ".about-dialog");

        const main = await driver.getWindowHandle();
        const otherWindow = (what) => waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, what);
        await driver.findElement(By.css('[data-testid="status-bar-settings"]')).click();
        await driver.switchTo().window(await otherWindow("the settings window"));
        await elementsWhen(driver, '[data-testid="settings-panel"]', (found) => found.length === 1, 15000, "the settings panel");
        for (const tab of SETTINGS_TABS) {
          await driver.findElement(By.css(`[data-testid="settings-tab-${tab}"]`)).click();
          await elementsWhen(driver, `[data-testid="settings-section-${tab}"]`, (found) => found.length === 1, 10000, `the ${tab} tab`);
          // The pointer rests on the next tab, so a hovered tab label is checked as well.
          const next = SETTINGS_TABS[(SETTINGS_TABS.indexOf(tab) + 1) % SETTINGS_TABS.length];
          await hover(`[data-testid="settings-tab-${next}"]`);
          await check(`settings: ${tab} tab`);
        }
        await driver.findElement(By.css('[data-testid="settings-revert-close"]')).click();
        await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the settings window to close");
        await driver.switchTo().window(main);

        await driver.findElement(By.css('[data-testid="status-bar-ai-help"]')).click();
        await driver.switchTo().window(await otherWindow("the AI Help window"));
        // Without a key it shows the key guide first; going on shows the panel with its settings drawer.
        await elementsWhen(driver, '[data-testid="assistant-key-guide"]', (found) => found.length === 1, 15000, "the AI Help key guide");
        await check("AI Help: key guide");
        await driver.findElement(By.css('[data-testid="assistant-key-guide-continue"]')).click();
        await elementsWhen(driver, '[data-testid="assistant-panel"]', (found) => found.length === 1, 10000, "the AI Help panel");
        await check("AI Help: panel and its settings");
        await driver.switchTo().window(main);

        const failing = unexplained(findings).map(
          ({ surface, id, impact, nodes }) =>
            `${surface}: ${id} (${impact})\n${nodes.map((n) => `    ${n.target}: ${n.summary.replace(/\s+/g, " ")}`).join("\n")}`,
        );
        assert.ok(failing.length === 0, `axe-core findings:\n${failing.join("\n")}`);
      });
    } finally {
      await removeHome(home);
    }
  });
}
