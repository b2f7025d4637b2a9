// A person's first minutes with the terminal: a live shell in the first tab, typed input, a
// resized window, a second tab with another of the machine's shells, two panes side by side, a new
// tab opened into a pane, output of a tab without a pane, and a closed tab whose shell ends a
// little later.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, sleep, stopDisplay, textsWhen, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

// The shells keep no history file, so the temporary home can go as soon as the program has.
// The workspace profile's DOM renderer lets the test read the screen's text.
// A closed tab's session is closed this long after the tab goes.
const CLOSE_DELAY_MS = 10_000;

/** The processes that are gone or only wait to be reaped count as ended. */
function processEnded(pid) {
  const stat = `/proc/${pid}/stat`;
  if (!existsSync(stat)) return true;
  try {
    const state = readFileSync(stat, "utf8").replace(/^.*\) /s, "")[0];
    return state === "Z" || state === "X";
  } catch {
    return true;
  }
}

test("a live shell in a tab, typing, resizing, two panes and closing a tab", async () => {
  const home = seededHome("marrowlark-e2e-terminal-");
  try {
    await withApp("terminal", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      const panes = (scope = "") => driver.findElements(By.css(`${scope} .terminal-pane`));
      // The screen's lines as text, without the padding the renderer puts at their ends.
      const screenOf = async (pane) =>
        (await driver.executeScript("return Array.from(arguments[0].querySelector('.xterm-rows').children, (row) => row.textContent)", pane))
          .map((line) => line.replace(/\u00a0/g, " ").trimEnd())
          .join("\n");
      const typeInto = async (pane, text) => {
        // A menu that is still fading out may lie over the pane for a moment.
        await waitFor(
          () =>
            pane.click().then(
              () => true,
              (error) => (error.name === "ElementClickInterceptedError" ? false : Promise.reject(error)),
            ),
          5000,
          "a click on the pane",
        );
        await pane.findElement(By.css(".xterm-helper-textarea")).sendKeys(text, Key.ENTER);
      };
      const waitForScreen = async (pane, pattern, what) => {
        let screen = "";
        try {
          return await waitFor(async () => pattern.exec((screen = await screenOf(pane))), 15000, what);
        } catch (error) {
          throw new Error(`${error.message}; the screen read:\n${screen}`);
        }
      };
      const visiblePane = async () => {
        for (const pane of await panes()) if ((await pane.getAttribute("class")).includes(" visible")) return pane;
        return null;
      };

      // Start: one tab whose shell answers.
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 1, 15000, "the first tab");
      const first = await waitFor(visiblePane, 15000, "the first tab's pane");
      await waitForScreen(first, /\S/, "a shell prompt");

      await typeInto(first, "echo marrowlark-$((6*7))");
      await waitForScreen(first, /^marrowlark-42$/m, "marrowlark-42");

      // Resizing the window changes the shell's terminal size.
      const sizeOf = async (pane, marker) => {
        await typeInto(pane, `echo ${marker}=$(stty size)`);
        const match = await waitForScreen(pane, new RegExp(`^${marker}=(\\d+) (\\d+)$`, "m"), `${marker} size`);
        return [Number(match[1]), Number(match[2])];
      };
      const before = await sizeOf(first, "A");
      await driver.manage().window().setRect({ width: 900, height: 600 });
      const after = await waitFor(
        async () => {
          const size = await sizeOf(first, `B${Date.now() % 100000}`);
          return size[0] !== before[0] && size[1] !== before[1] ? size : null;
        },
        20000,
        "a new stty size",
      );
      assert.ok(after[0] < before[0] && after[1] < before[1], `stty size went from ${before} to ${after}`);

      // A second tab, then both side by side: two live shells.
      await driver.findElement(By.css(".tab-add")).click();
      await waitFor(
        async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][starts-with(normalize-space(.), 'New terminal (')]")))[0],
        5000,
        "the add-tab menu",
      );
      // The menu offers the shells found on this machine, the login shell first; the second tab
      // runs the system's POSIX shell from that list. The list is asked of the host as the menu
      // opens, so it is read once it holds both shells.
      const detected = await textsWhen(driver, ".tab-add-menu [data-shell-command]", (commands) => commands.includes("/bin/sh"), {
        attribute: "data-shell-command",
        what: "the detected shells to be listed",
      });
      assert.ok(detected.length >= 2, "the detected shells are listed");
      assert.equal(detected[0], "/bin/bash");
      const labels = await textsWhen(driver, ".tab-add-menu [data-shell-command]", (texts) => texts.length === detected.length);
      assert.equal(labels[0].trim(), "Bash");
      const posixShell = await driver.findElement(By.css('.tab-add-menu [data-shell-command="/bin/sh"]'));
      await waitFor(() => posixShell.isDisplayed(), 5000, "the add-tab menu to open");
      await posixShell.click();
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 2, 15000, "the second tab");
      const second = await waitFor(
        async () => {
          const pane = await visiblePane();
          return pane && (await pane.getAttribute("data-tab-id")) !== (await first.getAttribute("data-tab-id")) ? pane : null;
        },
        15000,
        "the second tab's pane",
      );
      await typeInto(second, "echo shell=$0");
      await waitForScreen(second, /^shell=\/bin\/sh$/m, "the POSIX shell");
      await driver.findElement(By.css('.split-toggle[data-arrange="horizontal"]')).click();
      const sideBySide = await waitFor(
        async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][normalize-space(.)='Show 2 side by side']")))[0],
        5000,
        "the arrange menu",
      );
      await sideBySide.click();
      const split = await waitFor(
        async () => {
          const found = await panes("#terminal-workspace.split-view .terminal-panel-slot");
          return found.length === 2 ? found : null;
        },
        15000,
        "two panes",
      );
      const pids = [];
      for (const [index, pane] of split.entries()) {
        await typeInto(pane, `echo pane${index}-pid=$$`);
        const match = await waitForScreen(pane, new RegExp(`^pane${index}-pid=(\\d+)$`, "m"), `pane ${index}'s shell`);
        pids.push(Number(match[1]));
      }
      assert.notEqual(pids[0], pids[1], "each pane has its own shell");

      // A new tab while split goes into the active pane and runs the shell chosen for it, while
      // the shell it replaced keeps writing with no pane to show it.
      const replaced = split[1];
      const replacedTabId = await replaced.getAttribute("data-tab-id");
      await typeInto(replaced, "sleep 4; echo while-$((40+2))-away");
      await driver.findElement(By.css(".tab-add")).click();
      const posixAgain = await waitFor(
        async () => (await driver.findElements(By.css('.tab-add-menu [data-shell-command="/bin/sh"]')))[0],
        5000,
        "the add-tab menu",
      );
      await waitFor(() => posixAgain.isDisplayed(), 5000, "the add-tab menu to open");
      await posixAgain.click();
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 3, 15000, "the third tab");
      const added = await waitFor(
        async () => {
          const found = await panes("#terminal-workspace.split-view .terminal-panel-slot");
          if (found.length !== 2) return null;
          const id = await found[1].getAttribute("data-tab-id");
          return id !== replacedTabId ? found[1] : null;
        },
        15000,
        "the new tab in the active pane",
      );
      await typeInto(added, "echo new=$0 pid=$$");
      const addedShell = await waitForScreen(added, /^new=(\S+) pid=(\d+)$/m, "the new tab's shell");
      assert.equal(addedShell[1], "/bin/sh", "the new tab runs the shell chosen for it");

      // Closing a tab ends its shell, but only after the delay.
      const closedTabId = await added.getAttribute("data-tab-id");
      const closedPid = Number(addedShell[2]);
      await driver.findElement(By.css(`.tab-button[data-tab-id="${closedTabId}"] .tab-actions-toggle`)).click();
      const close = await waitFor(
        async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][normalize-space(.)='Close tab']")))[0],
        5000,
        "the tab menu",
      );
      await close.click();
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 2, 5000, "the tab to go");
      await sleep(CLOSE_DELAY_MS / 2);
      assert.equal(processEnded(closedPid), false, "the shell outlives its tab for a while");
      await waitFor(() => processEnded(closedPid), CLOSE_DELAY_MS * 2, "the closed tab's shell to end");
      assert.equal(processEnded(pids[0]), false, "the other shells live on");
      assert.equal(processEnded(pids[1]), false, "the other shells live on");

      // One pane is left: the single view, with a pane per tab; the tab whose pane was replaced
      // is active again and shows what its shell wrote while it had no pane.
      await waitFor(async () => (await panes("#terminal-workspace.single-view")).length === 2, 5000, "the single view");
      const back = await waitFor(
        async () => {
          const pane = await visiblePane();
          return pane && (await pane.getAttribute("data-tab-id")) === replacedTabId ? pane : null;
        },
        5000,
        "the replaced tab back in view",
      );
      await waitForScreen(back, /^while-42-away$/m, "the output written while the tab had no pane");
    });
  } finally {
    // The program may still be writing its files while it exits.
    await removeHome(home);
  }
});
