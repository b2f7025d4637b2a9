// Keys a person types go to the active tab's shell: once each start-up overlay has ended, after
// each way a tab opens, and after a control of the docks, the status bar or the tab bar acted on it. Clicks and keys are real X events (xdotool) in a 1000×700 window;
// the verdict is each tab's output as the host stored it, which holds what its shell echoed.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, sleep, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { click, clickElement, mainWindowId, pressKey, resizeWindow, typeText } from "./xinput.mjs";

after(stopDisplay);

const ENV = { SHELL: "/bin/bash", HISTFILE: "", LANGUAGE: "en" };
/** How long typed keys may take to come back from the shell. */
const ECHO_WAIT_MS = 5000;
/** Time for whatever the page does with the focus right after a tab opened or an overlay went. */
const SETTLE_MS = 300;
// The app's shortcuts are off until a person turns them on.
const CONFIG = { ...WORKSPACE_CONFIG, keyboard: { customShortcutsEnabled: true } };
/** The File menu's title in the native menu bar, in window pixels. */
const FILE_MENU = [18, 12];
const CONTACT_SKIP = '[data-testid="contact-preferences-skip"]';

/** The control API of a running program, as an agent on this machine reaches it. */
function controlApi(app) {
  const info = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
  return async (method, path, body) => {
    const response = await fetch(info.baseUrl + path, {
      method,
      headers: { authorization: `Bearer ${info.authToken}`, ...(body ? { "content-type": "application/json" } : {}) },
      body: body ? JSON.stringify(body) : undefined,
    });
    return { status: response.status, body: /** @type {any} */ (await response.json()) };
  };
}

let typed = 0;

/**
 * Types a new word with real key events and answers the titles of the tabs whose shell echoed it,
 * once the expected tab's has (or the wait is over).
 */
async function tabsThatGetTypedKeys(api, expectedTabId) {
  typed += 1;
  const word = `typedword${typed}x`;
  await typeText(word);
  const holders = async () => {
    const { tabs } = (await api("GET", "/v1/tabs")).body;
    const outputs = await Promise.all(tabs.map(async (tab) => (await api("GET", `/v1/tabs/${tab.tabId}/read?chars=20000`)).body.text ?? ""));
    return tabs.filter((_, i) => outputs[i].includes(word));
  };
  const found = await waitFor(
    async () => {
      const tabs = await holders();
      return tabs.some((tab) => tab.tabId === expectedTabId) ? tabs : null;
    },
    ECHO_WAIT_MS,
    "the echo",
  ).catch(() => holders());
  // The line is cleared, so the next word is not read together with this one.
  await pressKey("ctrl+u");
  return found.map((tab) => tab.title);
}

/** Waits for the tab `pick` chooses, once the page shows it and its shell has printed its prompt. */
async function liveTab(app, api, pick) {
  return waitFor(
    async () => {
      const { tabs } = (await api("GET", "/v1/tabs")).body;
      const tab = tabs.find(pick);
      // Listed under the page's own id and title once the page has told the host its tabs.
      const shown = tab && (await app.driver.findElements(By.css(`.tab-button[data-tab-id="${tab.tabId}"]`))).length > 0;
      return shown && tab.storedOutputChars > 0 ? tab : null;
    },
    20000,
    "a live shell in the new tab",
  );
}

/** A started program in the person's window size. */
async function windowOf(app) {
  const id = await mainWindowId(app);
  await resizeWindow(id, 1000, 700);
  return id;
}

async function expectKeysIn(app, api, tab, name) {
  await sleep(SETTLE_MS);
  const reached = await tabsThatGetTypedKeys(api, tab.tabId);
  if (reached.length === 1 && reached[0] === tab.title) return;
  console.error(`screenshot kept at ${await app.screenshot(`keyboard-focus ${name}`)}`);
  const holder = await app.driver.executeScript(
    "const e = document.activeElement; return e ? `${e.tagName.toLowerCase()}.${String(e.className).split(' ')[0]} ${e.getAttribute('aria-label') ?? e.textContent?.slice(0, 40) ?? ''}` : 'none'",
  );
  assert.deepEqual(reached, [tab.title], `typed keys reach ${tab.title} alone; the page's focus is on ${holder}`);
}

/** Ways a second or later tab opens, each with the new tab active. */
const OPENERS = [
  {
    name: "the + menu's first item",
    open: async ({ app, id }) => {
      await clickElement(app, id, ".tab-add");
      await clickElement(app, id, ".tab-add-menu [role=menuitem]");
    },
  },
  {
    name: "the File menu's New Tab",
    open: async ({ id }) => {
      await click(id, ...FILE_MENU);
      await sleep(300);
      await pressKey("Down");
      await pressKey("Return");
    },
  },
  { name: "the new-tab shortcut", open: () => pressKey("ctrl+alt+t") },
  { name: "a control API tab", open: async ({ api }) => assert.equal((await api("POST", "/v1/tabs", { name: "agent" })).status, 200) },
  { name: "the split shortcut", open: () => pressKey("ctrl+alt+h") },
];

test("typed keys reach the active tab after the contact question and after each way a tab opens", async (t) => {
  const home = seededHome("marrowlark-e2e-focus-", CONFIG);
  try {
    await withApp("keyboard-focus", { home, env: ENV, contactQuestion: "keep" }, async (app) => {
      const id = await windowOf(app);
      const api = controlApi(app);
      const first = await liveTab(app, api, () => true);
      await clickElement(app, id, CONTACT_SKIP, 20000);
      await waitFor(async () => (await app.driver.findElements(By.css(CONTACT_SKIP))).length === 0, 10000, "the question to go");
      await t.test("after the contact question", () => expectKeysIn(app, api, first, "contact question"));
      for (const opener of OPENERS) {
        await t.test(`after ${opener.name}`, async () => {
          const known = new Set((await api("GET", "/v1/tabs")).body.tabs.map((tab) => tab.tabId));
          await opener.open({ app, id, api });
          const opened = await liveTab(app, api, (tab) => !known.has(tab.tabId));
          await waitFor(async () => (await api("GET", "/v1/tabs")).body.tabs.find((tab) => tab.isActive)?.tabId === opened.tabId, 5000, "the new tab active");
          await expectKeysIn(app, api, opened, opener.name);
        });
      }
    });

    // The same home again: its contact question is answered, so each overlay below is the last.
    const STARTS = [
      {
        name: "after the language question",
        config: { ...CONFIG, localization: { ...CONFIG.localization, firstRunLanguageConfirmed: false } },
        close: (app, id) => clickElement(app, id, '[data-testid="first-run-language-continue"]', 20000),
      },
      {
        name: "after the boot splash and the guided tour",
        config: { ...CONFIG, features: { ...CONFIG.features, bootSplashDismissed: false, appOnboardingCompleted: false } },
        close: async (app, id) => {
          await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="boot-splash"][data-phase="shown"]'))).length > 0, 20000, "the splash");
          await clickElement(app, id, '[data-testid="boot-splash-ok"]');
          await clickElement(app, id, ".app-onboarding-tour .app-onboarding-close", 20000);
          await waitFor(async () => (await app.driver.findElements(By.css(".app-onboarding-tour"))).length === 0, 10000, "the tour to go");
        },
      },
    ];
    for (const start of STARTS) {
      await t.test(start.name, async () => {
        writeFileSync(join(home, ".marrowlark", "profiles", "default", "config.json"), JSON.stringify(start.config));
        await withApp(`keyboard-focus ${start.name}`, { home, env: ENV, contactQuestion: "keep" }, async (app) => {
          const id = await windowOf(app);
          await start.close(app, id);
          const api = controlApi(app);
          await expectKeysIn(app, api, await liveTab(app, api, () => true), start.name);
          assert.equal((await app.driver.findElements(By.css(CONTACT_SKIP))).length, 0, "no contact question again");
        });
      });
    }
  } finally {
    await removeHome(home);
  }
});

const PRESET = { label: "Nothing", command: ":", sendEnter: true };
const CONTROLS_CONFIG = {
  ...CONFIG,
  features: { ...CONFIG.features, secretVaultEnabled: true, secretVaultAutoLockMinutes: 15 },
  presets: [PRESET],
  sshPresets: [{ ...PRESET, label: "Remote" }],
  layout: { bottomPanels: [{ id: "bottom-presets", type: "presets", title: "Bottom presets", size: 22, visible: true }] },
};
const VAULT_CODE = "correct horse battery";

/** A menu item by its text, once the menu shows it. */
const menuItem = (text) => `//*[@role="menuitem"][normalize-space()="${text}"]`;

/** Clicks the element the XPath finds, as clickElement does for CSS. */
async function clickXPath(app, id, xpath) {
  const element = await waitFor(async () => (await app.driver.findElements(By.xpath(xpath)))[0], 10000, xpath);
  const marker = `focus-target-${Date.now()}`;
  await app.driver.executeScript("arguments[0].setAttribute('data-focus-target', arguments[1])", element, marker);
  await clickElement(app, id, `[data-focus-target="${marker}"]`);
}

/** Controls that act on the active tab, used as a person does; the keys typed next go to the tab. */
const CONTROLS = [
  { name: "a top dock's preset button", use: ({ app, id }) => clickElement(app, id, '[data-preset-dock="top"] .preset-button') },
  {
    name: "a top dock preset menu's Run",
    use: async ({ app, id }) => {
      await clickElement(app, id, '[data-preset-dock="top"] .preset-actions-toggle');
      await clickXPath(app, id, menuItem("Run preset"));
    },
  },
  { name: "the left dock's preset button", use: ({ app, id }) => clickElement(app, id, '[data-preset-dock="left"] .preset-button') },
  {
    name: "the left dock preset menu's Run, chosen with keys",
    use: async ({ app, id }) => {
      await clickElement(app, id, '[data-preset-dock="left"] .preset-actions-toggle');
      await waitFor(async () => (await app.driver.findElements(By.xpath(menuItem("Run preset")))).length > 0, 5000, "the menu");
      await pressKey("Down");
      await pressKey("Return");
    },
  },
  { name: "the bottom dock's preset button", use: ({ app, id }) => clickElement(app, id, '[data-preset-dock="bottom"] .preset-button') },
  {
    name: "the renderer menu's item",
    use: async ({ app, id }) => {
      await clickElement(app, id, '[data-testid="status-bar-renderer-toggle"]');
      await clickElement(app, id, '[data-testid="status-bar-renderer-canvas"]');
    },
  },
  ...["zoom-in", "zoom-out", "zoom-reset"].map((button) => ({
    name: `the status bar's ${button} button`,
    use: ({ app, id }) => clickElement(app, id, `[data-testid="status-bar-${button}"]`),
  })),
  ...[
    { how: "its button", close: ({ app, id }) => clickElement(app, id, '[data-testid="status-bar-opacity-trigger"]') },
    { how: "Escape", close: () => pressKey("Escape") },
  ].map(({ how, close }) => ({
    name: `the opacity field, closed with ${how}`,
    use: async ({ app, id }) => {
      await clickElement(app, id, '[data-testid="status-bar-opacity-trigger"]');
      await clickElement(app, id, '[data-testid="status-bar-opacity-input"]');
      await close({ app, id });
      await waitFor(async () => (await app.driver.findElements(By.css('[data-testid="status-bar-opacity-popover"]'))).length === 0, 5000, "the field to go");
    },
  })),
  { name: "a Quick Secrets entry", use: ({ app, id }) => clickElement(app, id, '[data-testid="vault-entry"]') },
  {
    name: "the tab bar's grid button",
    use: async ({ app, id, api }) => {
      await openedBy(app, api, async () => assert.equal((await api("POST", "/v1/tabs", { name: "second" })).status, 200));
      await clickElement(app, id, '.split-toggle[data-arrange="grid"]:not([disabled])');
      await layoutShown(app, "split-view");
    },
  },
  {
    name: "the tab bar's single-view button",
    use: async ({ app, id }) => {
      await clickElement(app, id, '.split-toggle[data-arrange="single"]:not([disabled])');
      await layoutShown(app, "single-view");
    },
  },
  {
    name: "the toggle-split shortcut, ending the split",
    use: async ({ app, api }) => {
      await openedBy(app, api, () => pressKey("ctrl+alt+g"));
      await pressKey("ctrl+alt+g");
      await layoutShown(app, "single-view");
    },
  },
  {
    name: "the close-tab shortcut in a split",
    use: async ({ app, api }) => {
      const opened = await openedBy(app, api, () => pressKey("ctrl+alt+h"));
      await waitFor(async () => (await api("GET", "/v1/tabs")).body.tabs.find((tab) => tab.isActive)?.tabId === opened.tabId, 5000, "the new tab active");
      await sleep(SETTLE_MS);
      await pressKey("ctrl+alt+w");
      await waitFor(async () => (await app.driver.findElements(By.css(`.tab-button[data-tab-id="${opened.tabId}"]`))).length === 0, 5000, "the tab to close");
    },
  },
];

/** Waits for the workspace to show one tab alone ("single-view") or a layout ("split-view"). */
const layoutShown = (app, view) => waitFor(async () => (await app.driver.findElements(By.css(`.terminals-container.${view}`))).length > 0, 5000, view);

/** Does what opens a tab; answers the tab once its shell is live. */
async function openedBy(app, api, open) {
  const known = new Set((await api("GET", "/v1/tabs")).body.tabs.map((tab) => tab.tabId));
  await open();
  return liveTab(app, api, (tab) => !known.has(tab.tabId));
}

/** Makes a vault with one secret, through the page: the rows' keys, not this, are the verdict. */
async function vaultWithOneSecret(driver) {
  const fill = async (labelText, text) => {
    const label = await driver.findElement(By.xpath(`//section[contains(@class,"quick-secrets")]//label[normalize-space()="${labelText}"]`));
    await driver.findElement(By.id(await label.getAttribute("for"))).sendKeys(text);
  };
  const status = () => driver.executeScript("return document.querySelector('.quick-secrets')?.getAttribute('data-vault-status') ?? null");
  await waitFor(async () => (await status()) === "setup", 15000, "the vault panel");
  await fill("Choose unlock code", VAULT_CODE);
  await fill("Confirm unlock code", VAULT_CODE);
  await driver.findElement(By.css('[data-testid="vault-create"]')).click();
  await waitFor(async () => (await status()) === "unlocked", 15000, "the new vault to open");
  await fill("Label", "colon");
  await fill("Secret text", ":");
  const add = await driver.findElement(By.css('[data-testid="vault-add"]'));
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", add);
  await add.click();
  const entry = await waitFor(async () => (await driver.findElements(By.css('[data-testid="vault-entry"]')))[0], 10000, "the saved entry");
  await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", entry);
  await driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
}

test("typed keys reach the active tab after a control of the docks, the status bar or the tab bar acted on it", async (t) => {
  const home = seededHome("marrowlark-e2e-focus-controls-", CONTROLS_CONFIG);
  try {
    await withApp("keyboard-focus controls", { home, env: ENV }, async (app) => {
      const id = await windowOf(app);
      const api = controlApi(app);
      await liveTab(app, api, () => true);
      await vaultWithOneSecret(app.driver);
      for (const control of CONTROLS) {
        await t.test(`after ${control.name}`, async () => {
          // The person was typing in the active tab before reaching for the control.
          await clickElement(app, id, ".terminal-pane.active-pane .xterm-screen");
          await control.use({ app, id, api });
          const active = (await api("GET", "/v1/tabs")).body.tabs.find((tab) => tab.isActive);
          await expectKeysIn(app, api, active, control.name);
        });
      }
    });
  } finally {
    await removeHome(home);
  }
});
