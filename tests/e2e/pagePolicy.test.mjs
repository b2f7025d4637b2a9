// The app's own pages run their packed scripts and nothing injected: inline scripts, event-handler
// attributes, javascript: URLs, eval and scripts from elsewhere are refused in the main window and
// in the settings and AI Help windows, while the page itself (its modules, styles and the bridge)
// works as before.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

// Tries each way in and answers what ran (a list of names) and which directives refused them. The
// handler attribute and the javascript: link are given time, since they run from events.
const PROBE = `const done = arguments[arguments.length - 1];
  const ran = [];
  window.__probeRan = (name) => ran.push(name);
  const refused = new Set();
  document.addEventListener("securitypolicyviolation", (event) => refused.add(event.effectiveDirective));
  const inline = document.createElement("script");
  inline.textContent = "window.__probeRan('inline script')";
  document.head.appendChild(inline);
  const holder = document.createElement("div");
  holder.innerHTML = '<img src="/no-such-image.png" onerror="window.__probeRan(\\'onerror attribute\\')">';
  document.body.appendChild(holder);
  const link = document.createElement("a");
  link.href = "javascript:window.__probeRan('javascript: URL')";
  document.body.appendChild(link);
  link.click();
  const data = document.createElement("script");
  data.src = "data:text/javascript,window.__probeRan('data: script')";
  document.head.appendChild(data);
  try { eval("window.__probeRan('eval')"); } catch (error) { refused.add("eval: " + error.name); }
  try { new Function("window.__probeRan('Function')")(); } catch (error) { refused.add("Function: " + error.name); }
  const started = Date.now();
  const finish = () => {
    // The image's error comes when its load fails; a handler that ran would have run by then.
    if (!refused.has("script-src-attr") && Date.now() - started < 5000) return setTimeout(finish, 100);
    setTimeout(() => {
      holder.remove();
      link.remove();
      done({ ran, refused: [...refused].sort(), modules: document.querySelectorAll("script[type=module]").length });
    }, 300);
  };
  finish();`;

const EXPECTED = { ran: [], refused: ["Function: EvalError", "eval: EvalError", "script-src", "script-src-attr", "script-src-elem"], modules: 1 };

test("injected scripts do not run in the app's pages", async () => {
  const home = seededHome("marrowlark-e2e-policy-");
  await withApp("page-policy", { home }, async (app) => {
    const { driver } = app;
    await waitFor(async () => (await app.invoke("get_system_locale", {})).ok, 15000, "the bridge");
    const main = await driver.getWindowHandle();
    assert.deepEqual(await driver.executeAsyncScript(PROBE), EXPECTED, "main window");
    // The page's own scripts run: the packed one that announces the main window's modules did.
    assert.equal(await driver.executeScript(`return document.querySelectorAll('link[rel="modulepreload"][href^="/assets/App-"]').length`), 1);

    for (const [label, url] of [
      ["settings", "index.html?settingsTab=themes"],
      ["assistant", "/"],
    ]) {
      const opened = await app.invoke("webview:create_webview_window", { label, url, title: label, width: 900, height: 700, parent: "main" });
      assert.deepEqual(opened, { ok: true, value: null });
      const handle = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, `the ${label} window`);
      await driver.switchTo().window(handle);
      await waitFor(async () => (await app.invoke("get_system_locale", {})).ok, 15000, `the ${label} window's bridge`);
      assert.deepEqual(await driver.executeAsyncScript(PROBE), EXPECTED, `${label} window`);
      // The window goes while the call is answered, which the driver may report as an error.
      await driver.executeScript("window.__MARROWLARK_BRIDGE__.invoke('window:close', {})").catch(() => {});
      await driver.switchTo().window(main);
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, `the ${label} window to close`);
    }
  });
});
