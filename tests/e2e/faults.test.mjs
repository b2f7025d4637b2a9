// When the machine works against the program: settings that cannot be read (config.json made a
// folder), a data folder on a full disk, a shell that exits at once, no descriptors left for a new
// tab's terminal. The user is told in plain words, nothing stored is lost and the rest goes on
// working.
import { execFileSync } from "node:child_process";
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, skipContactQuestion, sleep, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";

after(stopDisplay);

const notices = (driver) => driver.executeScript("return Array.from(document.querySelectorAll('.mantine-Notification-root'), (n) => n.textContent)");

/** Posts to the control API as an agent would. */
async function control(app, path, body) {
  const info = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
  const response = await fetch(`${info.baseUrl}${path}`, {
    method: "POST",
    headers: { authorization: `Bearer ${info.authToken}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: /** @type {any} */ (await response.json()) };
}

/** Runs a command in the active tab through the control API and waits for its answer. */
async function activeTabAnswers(app, what) {
  const { status, body } = await control(app, "/v1/tabs/active/run", { text: `echo still-$((1))${what}`, waitForText: `still-1${what}`, maxWaitMs: 15000 });
  assert.equal(status, 200, JSON.stringify(body));
  assert.equal(body.completionReason, "matched-text", `${what}: ${body.text}`);
}

async function continueLanguageDialog(driver) {
  const button = await waitFor(async () => (await driver.findElements(By.xpath("//button[normalize-space(.)='Continue']")))[0], 20000, "the language question");
  await button.click();
}

test("config.json made a folder: the user is told, the folder is kept aside whole, the settings are saved anew", async () => {
  const home = seededHome("marrowlark-e2e-faults-folder-");
  const profile = join(home, ".marrowlark", "profiles", "default");
  rmSync(join(profile, "config.json"));
  mkdirSync(join(profile, "config.json"));
  writeFileSync(join(profile, "config.json", "notes.txt"), "mine");
  try {
    await withApp("faults-folder", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(
        async () => (await notices(driver)).some((n) => n.includes("Your saved settings could not be read")),
        20000,
        "the notice about unreadable settings",
      );
      await continueLanguageDialog(driver);
      const kept = await waitFor(() => readdirSync(profile).find((name) => name.startsWith("config.json.broken-")), 10000, "the folder moved aside");
      assert.equal(readFileSync(join(profile, kept, "notes.txt"), "utf8"), "mine");
      // The new file may first be written with the question still open: it is read until it tells.
      await waitFor(
        () => {
          if (!statSync(join(profile, "config.json"), { throwIfNoEntry: false })?.isFile()) return false;
          try {
            return JSON.parse(readFileSync(join(profile, "config.json"), "utf8")).localization?.firstRunLanguageConfirmed === true;
          } catch {
            return false;
          }
        },
        10000,
        "a new config.json with the language question answered",
      );
      await waitFor(async () => (await driver.findElements(By.css(".terminal-stack-item.visible .terminal-pane"))).length === 1, 20000, "the first tab");
      await skipContactQuestion(app);
      await activeTabAnswers(app, "folder");
    });
  } finally {
    await removeHome(home);
  }
});

test("active-profile.json that is not text: the notice names that file and its path, and the settings stay as stored", async () => {
  const home = seededHome("marrowlark-e2e-faults-profile-");
  const dataDir = join(home, ".marrowlark");
  const stored = join(dataDir, "profiles", "default", "config.json");
  const before = readFileSync(stored);
  writeFileSync(join(dataDir, "active-profile.json"), Buffer.from([0x7b, 0xff, 0xfe, 0x00, 0x7d]));
  try {
    await withApp("faults-active-profile", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const notice = await waitFor(
        async () => (await notices(app.driver)).find((n) => n.includes("could not tell which profile to use")),
        20000,
        "the notice about active-profile.json",
      );
      assert.ok(notice.includes(`${join(dataDir, "active-profile.json")} cannot be read (stream did not contain valid UTF-8)`), notice);
      assert.ok(!notice.includes("config.json"), notice);
      // Until the file is fixed nothing is saved: the stored settings stay byte for byte.
      await continueLanguageDialog(app.driver);
      await sleep(1500);
      assert.deepEqual(readFileSync(stored), before);
    });
  } finally {
    await removeHome(home);
  }
});

test("pipes in the data folder's files and a theme file that is not text: the program starts, the helper is repaired, the bad file is named and the others are listed", async () => {
  const home = seededHome("marrowlark-e2e-faults-pipes-");
  const data = join(home, ".marrowlark");
  const themes = join(data, "profiles", "default", "themes");
  mkdirSync(join(data, "logs"), { recursive: true });
  mkdirSync(themes, { recursive: true });
  // Each would hold an open that waits for a writer (or a reader) for ever.
  for (const file of ["marrowlarkctl.mjs", join("logs", "debug.log")]) execFileSync("mkfifo", [join(data, file)]);
  const theme = (id, name) => ({
    version: 1,
    metadata: { id, name, description: "", createdAt: "2026-01-01T00:00:00.000Z", updatedAt: "2026-01-01T00:00:00.000Z" },
    theme: { mode: "dark" },
    effects: {},
  });
  writeFileSync(join(themes, "harbour-night.json"), JSON.stringify(theme("harbour-night", "Harbour Night")));
  writeFileSync(join(themes, "broken.json"), Buffer.concat([Buffer.from(JSON.stringify(theme("broken", "Broken"))), Buffer.from([0xc3, 0x28])]));
  try {
    await withApp("faults-pipes", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-stack-item.visible .terminal-pane"))).length === 1, 20000, "the first tab");
      await skipContactQuestion(app);
      await activeTabAnswers(app, "pipes");
      assert.ok(statSync(join(data, "marrowlarkctl.mjs")).isFile(), "the helper script written in the pipe's place");
      assert.ok(statSync(join(data, "logs", "debug.log")).isFIFO(), "the debug log's pipe left alone");

      const main = await driver.getWindowHandle();
      await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      await driver.switchTo().window(settings);
      await app.text('[data-testid="settings-panel"]', 15000);
      await driver.findElement(By.css('[data-testid="settings-tab-themes"]')).click();
      const section = await app.text('[data-testid="settings-section-themes"]');
      await waitFor(
        async () => (await driver.findElement(By.css('[data-testid="settings-section-themes"]')).getText()).includes("Harbour Night"),
        15000,
        "the good saved theme listed",
      );
      assert.ok(!section.includes("stream did not contain valid UTF-8"), section);
      const told = await waitFor(
        async () => {
          const naming = (await notices(driver)).filter((n) => n.includes("broken.json"));
          return naming.length > 0 && naming;
        },
        15000,
        "the notice that names the skipped file",
      );
      assert.deepEqual(told, [`Marrowlark skipped the theme file ${join(themes, "broken.json")}: it is not UTF-8 text. The other saved themes are listed.`]);
    });
  } finally {
    await removeHome(home);
  }
});

// --- The terminal as the user sees it ---------------------------------------------------------

/** The visible pane's screen as text (the workspace profile's DOM renderer). */
const screenOf = async (driver) =>
  (
    await driver.executeScript(
      "const rows = document.querySelector('.terminal-pane.visible .xterm-rows'); return rows ? Array.from(rows.children, (row) => row.textContent) : []",
    )
  )
    .map((line) => line.replace(/\u00a0/g, " ").trimEnd())
    .join("\n");

async function waitForScreen(driver, pattern, what, timeoutMs = 15000) {
  let screen = "";
  try {
    return await waitFor(async () => pattern.exec((screen = await screenOf(driver))), timeoutMs, what);
  } catch (error) {
    throw new Error(`${error.message}; the screen read:\n${screen}`);
  }
}

async function typeLine(driver, text) {
  const input = await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-helper-textarea")))[0], 15000, "the visible pane");
  await input.sendKeys(text, Key.ENTER);
}

/** A typed command answers in the visible pane. */
async function visiblePaneAnswers(driver, what) {
  await typeLine(driver, `echo ${what}-$((40+2))`);
  await waitForScreen(driver, new RegExp(`^${what}-42$`, "m"), `${what}-42 in the visible pane`);
}

const tabCount = (driver) => driver.executeScript("return document.querySelectorAll('.tab-button').length");

/** A new tab with the machine's POSIX shell, from the add-tab menu; waits for its pane. */
async function openShTab(driver) {
  const before = await tabCount(driver);
  await driver.findElement(By.css(".tab-add")).click();
  const sh = await waitFor(async () => (await driver.findElements(By.css('.tab-add-menu [data-shell-command="/bin/sh"]')))[0], 5000, "the add-tab menu");
  await waitFor(() => sh.isDisplayed(), 5000, "the add-tab menu to open");
  await sh.click();
  await waitFor(async () => (await tabCount(driver)) === before + 1, 15000, "the new tab");
  await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length === 1, 15000, "the new tab's pane");
}

// --- A full disk --------------------------------------------------------------------------------

/** Size of the small disk the data folder lives on in the full-disk scenario. */
const SMALL_DISK = "2m";

/** Mounts a small tmpfs at `dir`; false where this machine does not allow it (not root, a container). */
function mountSmallDisk(dir) {
  try {
    execFileSync("mount", ["-t", "tmpfs", "-o", `size=${SMALL_DISK}`, "tmpfs", dir], { stdio: "ignore" });
    return true;
  } catch {
    return false;
  }
}

/** Writes into `path` until the disk refuses more. */
function fillDisk(path) {
  const block = Buffer.alloc(64 * 1024, 120);
  try {
    for (;;) writeFileSync(path, block, { flag: "a" });
  } catch (error) {
    if (error.code !== "ENOSPC") throw error;
  }
}

const SHORTCUTS_CONFIG = { ...WORKSPACE_CONFIG, keyboard: { customShortcutsEnabled: true } };
const DEFAULT_FONT_SIZE = 14;

test("the data folder's disk is full: the program runs, a failed save is told, nothing stored or changed is lost", async (t) => {
  const home = seededHome("marrowlark-e2e-faults-disk-", SHORTCUTS_CONFIG);
  const data = join(home, ".marrowlark");
  const seeded = readFileSync(join(data, "profiles", "default", "config.json"));
  rmSync(data, { recursive: true });
  mkdirSync(data);
  if (!mountSmallDisk(data)) {
    rmSync(home, { recursive: true, force: true });
    t.skip("cannot mount a small tmpfs here (needs root)");
    return;
  }
  const configPath = join(data, "profiles", "default", "config.json");
  try {
    mkdirSync(join(data, "profiles", "default"), { recursive: true });
    writeFileSync(configPath, seeded);
    const filler = join(data, "filler");
    await withApp("faults-disk", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length === 1, 20000, "the first tab");
      fillDisk(filler);
      const zoom = async () =>
        (await driver.findElement(By.css(".terminal-pane.visible .xterm-helper-textarea"))).sendKeys(Key.chord(Key.CONTROL, Key.ALT, "="));

      await zoom();
      await waitFor(async () => (await notices(driver)).some((n) => n.startsWith("Settings could not be saved:")), 10000, "the notice of the failed save");
      const notice = (await notices(driver)).find((n) => n.startsWith("Settings could not be saved:"));
      assert.match(notice, /No space left on device/);
      assert.deepEqual(readFileSync(configPath), seeded, "the stored settings are untouched");
      await visiblePaneAnswers(driver, "disk-full");

      // Room again: the next change stores the one made while the disk was full as well.
      rmSync(filler);
      await zoom();
      await waitFor(
        () => {
          try {
            return JSON.parse(readFileSync(configPath, "utf8")).theme?.terminal?.fontSize === DEFAULT_FONT_SIZE + 2;
          } catch {
            return false;
          }
        },
        10000,
        "both zoom steps in config.json",
      );
      assert.equal(JSON.parse(readFileSync(configPath, "utf8")).keyboard.customShortcutsEnabled, true);
    });
  } finally {
    execFileSync("umount", ["-l", data], { stdio: "ignore" });
    await removeHome(home);
  }
});

// --- Terminals that cannot run --------------------------------------------------------------------

test("a shell that exits at once: its tab says so, and a tab with another shell works", async () => {
  const home = seededHome("marrowlark-e2e-faults-exit-");
  try {
    await withApp("faults-exit", { home, env: { SHELL: "/bin/false" } }, async (app) => {
      const { driver } = app;
      await waitForScreen(driver, /^\[Process exited\]$/m, "the exit line in the first tab");
      await openShTab(driver);
      await visiblePaneAnswers(driver, "after-exit");
    });
  } finally {
    await removeHome(home);
  }
});

/** Descriptors left to the program: enough for the window, fewer than a terminal must leave it. */
const FEW_DESCRIPTORS = 16;

test("no descriptors left: a new tab's terminal fails with the system's reason, the rest stays usable", async () => {
  const home = seededHome("marrowlark-e2e-faults-fds-");
  try {
    await withApp("faults-fds", { home, env: { SHELL: "/bin/sh" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length === 1, 20000, "the first tab");
      await visiblePaneAnswers(driver, "before");
      const pid = app.pid();
      assert.ok(pid, "the program's process");
      const [, hard] = execFileSync("prlimit", ["--pid", String(pid), "--nofile", "--noheadings", "--raw", "-o", "SOFT,HARD"], { encoding: "utf8" })
        .trim()
        .split(/\s+/);
      const limit = (soft) => execFileSync("prlimit", ["--pid", String(pid), `--nofile=${soft}:${hard}`]);
      // So few descriptors are left that a terminal would take those the window needs.
      limit(readdirSync(`/proc/${pid}/fd`).length + FEW_DESCRIPTORS);
      try {
        await openShTab(driver);
        await waitForScreen(driver, /\[Failed to spawn process: Too many open files \(os error 24\)\]/, "the reason in the new tab");
        await driver.findElement(By.css(".tab-button")).click();
        await visiblePaneAnswers(driver, "still");
      } finally {
        limit(hard);
      }
      await openShTab(driver);
      await visiblePaneAnswers(driver, "after");
    });
  } finally {
    await removeHome(home);
  }
});
