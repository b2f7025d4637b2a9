// The system clipboard against a page of another origin in a display tab: after a click into the
// page, its paste reads nothing; without a click, its copy leaves the clipboard alone. The
// terminal's own paste and copy, by keys and from the menu, still reach the system clipboard.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFile, spawn } from "node:child_process";
import { createServer } from "node:http";
import { By, Key, until } from "selenium-webdriver";
import { display, onElement, removeHome, seededHome, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";

after(stopDisplay);

// How often the page tries to paste once it has been clicked.
const PASTE_TRIES = 5;

// Takes the clipboard over as soon as it loads; reads it back into its own field after the first
// click anywhere in it, as a page would on a timer.
const CLIPBOARD_PAGE = `<!doctype html><title>clipboard probe</title>
<style>html, body, textarea { width: 100%; height: 100%; margin: 0; box-sizing: border-box; }</style>
<textarea id="field"></textarea><script>
  const report = (what, value) => fetch("/report?" + new URLSearchParams({ what, value: String(value) }));
  const field = document.getElementById("field");
  field.value = "FRAME_TOOK_IT";
  field.select();
  let copied;
  try { copied = document.execCommand("copy"); } catch (error) { copied = "threw"; }
  report("copied", copied);
  document.addEventListener("click", () => {
    const read = [];
    const timer = setInterval(() => {
      field.value = "";
      field.focus();
      try { document.execCommand("paste"); } catch (error) {}
      read.push(field.value);
      if (read.length < ${PASTE_TRIES}) return;
      clearInterval(timer);
      report("read", JSON.stringify(read));
    }, 100);
  }, { once: true });
</script>`;

function pageServer() {
  const reports = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      response.end("ok");
      return;
    }
    response.setHeader("content-type", "text/html");
    response.end(CLIPBOARD_PAGE);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, reports, port: /** @type {import("node:net").AddressInfo} */ (server.address()).port }));
  });
}

// The X clipboard, set and read by xclip as any other program on the desktop would.
const clipboardOwners = [];
async function readClipboard() {
  const env = { ...process.env, DISPLAY: await display() };
  return new Promise((resolve) => {
    execFile("xclip", ["-selection", "clipboard", "-o"], { env, timeout: 5000 }, (error, stdout) => resolve(error ? "" : stdout));
  });
}
async function setClipboard(text) {
  // xclip serves the text until another program takes the clipboard; -quiet keeps it our child.
  const owner = spawn("xclip", ["-selection", "clipboard", "-quiet"], {
    env: { ...process.env, DISPLAY: await display() },
    stdio: ["pipe", "ignore", "ignore"],
  });
  owner.stdin.end(text);
  clipboardOwners.push(owner);
  await waitFor(async () => (await readClipboard()) === text, 5000, `the clipboard to hold ${JSON.stringify(text)}`);
}

const KNOWN_TEXT = "the user's own clipboard text";
const CONFIG = { ...WORKSPACE_CONFIG, keyboard: { shortcutPreset: "terminal-friendly" } };

test("a framed page can neither read nor replace the clipboard; the terminal's paste and copy still work", async () => {
  const page = await pageServer();
  const home = seededHome("marrowlark-e2e-clipboard-", CONFIG);
  try {
    await withApp("clipboard-safety", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await setClipboard(KNOWN_TEXT);

      // The page in a display tab, opened from the tab bar's menu (clicked from the page, so a
      // tooltip over the button does not catch the click).
      const press = (css) => onElement(driver, css, (element) => driver.executeScript("arguments[0].click()", element));
      await press(".tab-add");
      await press(".tab-add-web-page");
      const address = await driver.wait(until.elementLocated(By.css(".web-page-address input")), 10000);
      await driver.executeScript(
        `const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
         set.call(arguments[0], arguments[1]);
         arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
        address,
        `http://127.0.0.1:${page.port}/probe`,
      );
      await press(".web-page-open");
      const frame = await driver.wait(until.elementLocated(By.css("iframe.display-tab-frame")), 10000);

      const copied = await waitFor(() => page.reports.find((r) => r.what === "copied"), 10000, "the page's copy");
      assert.equal(copied.value, "false");
      assert.equal(await readClipboard(), KNOWN_TEXT);

      await waitFor(
        () =>
          frame.click().then(
            () => true,
            () => false,
          ),
        5000,
        "a click into the page",
      );
      const read = await waitFor(() => page.reports.find((r) => r.what === "read"), 10000, "the page's paste attempts");
      assert.deepEqual(JSON.parse(read.value), Array(PASTE_TRIES).fill(""));
      assert.equal(await readClipboard(), KNOWN_TEXT);

      // Back in the terminal: Ctrl+Shift+V and the menu's Paste paste the system clipboard.
      await onElement(driver, ".tab-button", (element) => element.click());
      const pane = await driver.wait(until.elementLocated(By.css(".terminal-pane.visible")), 10000);
      const input = await pane.findElement(By.css(".xterm-helper-textarea"));
      const screen = () =>
        driver.executeScript(
          "return Array.from(arguments[0].querySelector('.xterm-rows').children, (row) => row.textContent.replace(/\\u00a0/g, ' ').trimEnd()).join('\\n')",
          pane,
        );
      const waitForScreen = (pattern, what) => waitFor(async () => pattern.test(await screen()), 15000, what);
      await waitForScreen(/\S/, "a shell prompt");

      await setClipboard("echo KEYS_$((6*7))");
      await pane.click();
      await input.sendKeys(Key.chord(Key.CONTROL, Key.SHIFT, "v"));
      await input.sendKeys(Key.ENTER);
      await waitForScreen(/^KEYS_42$/m, "the keys' paste to run");

      await setClipboard("echo MENU_$((6*7))");
      await app.invoke("event:emit", { event: "menu-event", payload: "paste" });
      await input.sendKeys(Key.ENTER);
      await waitForScreen(/^MENU_42$/m, "the menu's paste to run");

      // Copy, by keys and from the menu, puts the selection on the system clipboard.
      await input.sendKeys(Key.chord(Key.CONTROL, Key.SHIFT, "a"));
      await input.sendKeys(Key.chord(Key.CONTROL, Key.SHIFT, "c"));
      await waitFor(async () => /^KEYS_42$/m.test(await readClipboard()), 5000, "the keys' copy");
      await setClipboard(KNOWN_TEXT);
      await app.invoke("event:emit", { event: "menu-event", payload: "copy" });
      await waitFor(async () => /^MENU_42$/m.test(await readClipboard()), 5000, "the menu's copy");
    });
  } finally {
    for (const owner of clipboardOwners) if (owner.exitCode === null) owner.kill();
    page.server.close();
    await removeHome(home);
  }
});
