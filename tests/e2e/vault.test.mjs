// Quick Secrets in the real program: a vault is created, a secret added and clicked, and the
// shell reads it without echo; afterwards no part of it is in the control API's tab list, the
// assistant's terminal context, the debug log or the stored record. Started again, the stored
// vault asks for its code and opens with it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, textsWhen, waitFor, waitForGone, withApp, WORKSPACE_CONFIG } from "./harness.mjs";

after(stopDisplay);

const SECRET = "Zq8#vWx!pL3m-kT7";
const CODE = "correct horse battery";
// Any run of this many characters of the secret counts as a part of it.
const PART_LENGTH = 4;

function assertHoldsNoPartOfSecret(text, where) {
  for (let i = 0; i + PART_LENGTH <= SECRET.length; i += 1) {
    const part = SECRET.slice(i, i + PART_LENGTH);
    assert.ok(!text.includes(part), `${where} holds "${part}" of the secret`);
  }
}

const vaultConfig = { ...WORKSPACE_CONFIG, features: { ...WORKSPACE_CONFIG.features, secretVaultEnabled: true, secretVaultAutoLockMinutes: 15 } };

async function vaultStatus(driver) {
  const panels = await driver.findElements(By.css(".quick-secrets"));
  return panels.length === 0 ? null : panels[0].getAttribute("data-vault-status");
}

async function fill(driver, labelText, text) {
  const label = await driver.findElement(By.xpath(`//section[contains(@class,"quick-secrets")]//label[normalize-space()="${labelText}"]`));
  const input = await driver.findElement(By.id(await label.getAttribute("for")));
  await input.sendKeys(text);
}

test("a secret typed from the vault reaches the shell and is recorded nowhere", async () => {
  const home = seededHome("marrowlark-e2e-vault-", vaultConfig);
  try {
    await withApp("vault", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const screen = async () =>
        (
          await driver.executeScript(
            "return Array.from(document.querySelectorAll('.terminal-pane.visible .xterm-rows > *'), (row) => row.textContent).join('\\n')",
          )
        ).replace(/\u00a0/g, " ");
      await waitFor(async () => /\S/.test(await screen()), 15000, "a shell prompt");

      // The page's origin is a secure context, so Web Crypto is there.
      assert.deepEqual(await driver.executeScript("return [window.isSecureContext, typeof crypto.subtle?.deriveKey]"), [true, "function"]);

      assert.equal(await waitFor(() => vaultStatus(driver), 10000, "the vault panel"), "setup");
      await fill(driver, "Choose unlock code", CODE);
      await fill(driver, "Confirm unlock code", CODE);
      await driver.findElement(By.css('[data-testid="vault-create"]')).click();
      await waitFor(async () => (await vaultStatus(driver)) === "unlocked", 15000, "the new vault to open");

      await fill(driver, "Label", "db password");
      await fill(driver, "Secret text", SECRET);
      await driver.findElement(By.xpath('//label[normalize-space()="Press Enter after pasting"]')).click();
      // The dock's panel scrolls inside itself, below the workspace and above the status bar.
      const add = await driver.findElement(By.css('[data-testid="vault-add"]'));
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", add);
      await add.click();
      const entry = await waitFor(async () => (await driver.findElements(By.css('[data-testid="vault-entry"]')))[0], 10000, "the saved entry");
      assert.equal(await entry.getAttribute("textContent"), "db passwordpaste + enter");

      // The shell waits for a line without echo and tells its length.
      const pane = await driver.findElement(By.css(".terminal-pane.visible"));
      await pane.click();
      await pane.findElement(By.css(".xterm-helper-textarea")).sendKeys("read -s x; echo len=${#x}", Key.ENTER);
      await driver.findElement(By.css('[data-testid="vault-entry"]')).click();
      await waitFor(async () => new RegExp(`^len=${SECRET.length}\\s*$`, "m").test(await screen()), 15000, `len=${SECRET.length}`);
      assertHoldsNoPartOfSecret(await screen(), "the screen");

      // The control API's tab records.
      const info = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
      const tabs = await (await fetch(`${info.baseUrl}/v1/tabs`, { headers: { authorization: `Bearer ${info.authToken}` } })).text();
      assert.match(tabs, /"lastInput"/);
      assertHoldsNoPartOfSecret(tabs, "/v1/tabs");

      // The terminal context the assistant sends, read from the main window's text store.
      const mainHandle = await driver.getWindowHandle();
      const opened = await app.invoke("webview:create_webview_window", {
        label: "assistant",
        url: "/",
        title: "AI Help",
        width: 1080,
        height: 820,
        minWidth: 720,
        minHeight: 520,
        parent: "main",
      });
      assert.deepEqual(opened, { ok: true, value: null });
      const assistantHandle = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== mainHandle), 10000, "the AI Help window");
      await driver.switchTo().window(assistantHandle);
      await waitFor(() => driver.executeScript("return Boolean(window.__MARROWLARK_BRIDGE__)"), 10000, "the AI Help window's bridge");
      const context = await driver.executeAsyncScript(`
        const done = arguments[arguments.length - 1];
        const bridge = window.__MARROWLARK_BRIDGE__;
        const requestId = crypto.randomUUID();
        const stop = bridge.listen("marrowlark:window-bridge-response:" + requestId, (event) => { stop(); done(event.payload); });
        bridge.invoke("event:emit_to", {
          event: "marrowlark:window-bridge-request",
          target: "main",
          payload: { requestId, sourceWindowLabel: "assistant", kind: "assistant:get-terminal-context", payload: { maxLines: 500 } },
        }).catch((error) => done({ ok: false, error: String(error) }));`);
      assert.equal(context.ok, true, JSON.stringify(context));
      assert.match(context.payload.recentOutput, new RegExp(`len=${SECRET.length}`));
      assertHoldsNoPartOfSecret(JSON.stringify(context.payload), "the terminal context");
      await driver.switchTo().window(mainHandle);

      // The stored record and the debug log.
      const stored = await driver.executeScript("return localStorage.getItem('marrowlark.secret-vault.v1')");
      assert.deepEqual(Object.keys(JSON.parse(stored)), ["version", "salt", "iv", "ciphertext", "updatedAt"]);
      assert.ok(!stored.includes("db password"));
      assertHoldsNoPartOfSecret(stored, "the stored record");
      const log = join(app.dataDir, "logs", "debug.log");
      if (existsSync(log)) assertHoldsNoPartOfSecret(readFileSync(log, "utf8"), "debug.log");

      await driver.findElement(By.css('[data-testid="vault-lock"]')).click();
      await waitFor(async () => (await vaultStatus(driver)) === "locked", 5000, "the vault to lock");
      await waitForGone(driver, '[data-testid="vault-entry"]', 5000, "the entries to go with the lock");
    });

    await withApp("vault-again", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      assert.equal(await waitFor(() => vaultStatus(driver), 15000, "the vault panel"), "locked");
      await fill(driver, "Unlock code", `  ${CODE} `);
      await driver.findElement(By.css('[data-testid="vault-unlock"]')).click();
      await waitFor(async () => (await vaultStatus(driver)) === "unlocked", 15000, "the stored vault to open");
      const labels = await textsWhen(driver, ".quick-secrets-entry-label", (texts) => texts.length > 0, { what: "the stored entries" });
      assert.deepEqual(labels, ["db password"]);
    });
  } finally {
    await removeHome(home);
  }
});
