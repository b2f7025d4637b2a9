// When the machine works against the program: settings that cannot be read (config.json made a
// folder) or saved (a full disk), a shell that ends at once and a terminal that cannot be opened
// (no descriptors left). Each time the user is told in plain words and the rest goes on working.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { seededHome, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";

after(stopDisplay);

// A profile that still asks for its language, so one click makes the interface save settings.
const ASKING_CONFIG = { ...WORKSPACE_CONFIG, localization: { mode: "system", manualLocale: "en", firstRunLanguageConfirmed: false } };
// Room for the seeded profile and nothing more, once the filler has taken the rest.
const TINY_DISK = "1m";

const notices = (driver) =>
  driver.executeScript("return Array.from(document.querySelectorAll('.mantine-Notification-root'), (n) => n.textContent)");

/** The screen of the visible pane, line by line, without the renderer's padding. */
async function visibleScreen(driver) {
  const lines = await driver.executeScript(
    "const pane = document.querySelector('.terminal-stack-item.visible .terminal-pane');" +
      "return pane ? Array.from(pane.querySelector('.xterm-rows').children, (row) => row.textContent) : [];",
  );
  return lines.map((line) => line.replace(/\u00a0/g, " ").trimEnd()).join("\n");
}

/** Posts to the control API as an agent would. */
async function control(app, path, body) {
  const info = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
  const response = await fetch(`${info.baseUrl}${path}`, {
    method: "POST",
    headers: { authorization: `Bearer ${info.authToken}`, "content-type": "application/json" },
    body: JSON.stringify(body),
  });
  return { status: response.status, body: await response.json() };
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

async function newTerminalFromMenu(driver) {
  await driver.findElement(By.css(".tab-add")).click();
  const item = await waitFor(
    async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][starts-with(normalize-space(.), 'New terminal (')]")))[0],
    5000,
    "the add-tab menu",
  );
  await waitFor(() => item.isDisplayed(), 5000, "the add-tab menu to open");
  await item.click();
}

/** The program's own process: the one named marrowlark whose HOME is `home`. */
function programPid(home) {
  for (const name of readdirSync("/proc")) {
    if (!/^\d+$/.test(name)) continue;
    try {
      if (readFileSync(`/proc/${name}/comm`, "utf8").trim() !== "marrowlark") continue;
      if (readFileSync(`/proc/${name}/environ`, "utf8").split("\0").includes(`HOME=${home}`)) return Number(name);
    } catch {
      // gone, or not ours to read
    }
  }
  return null;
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
      await waitFor(async () => (await notices(driver)).some((n) => n.includes("Your saved settings could not be read")), 20000, "the notice about unreadable settings");
      await continueLanguageDialog(driver);
      const kept = await waitFor(() => readdirSync(profile).find((name) => name.startsWith("config.json.broken-")), 10000, "the folder moved aside");
      assert.equal(readFileSync(join(profile, kept, "notes.txt"), "utf8"), "mine");
      await waitFor(() => statSync(join(profile, "config.json"), { throwIfNoEntry: false })?.isFile(), 10000, "a new config.json");
      assert.equal(JSON.parse(readFileSync(join(profile, "config.json"), "utf8")).localization.firstRunLanguageConfirmed, true);
      await waitFor(async () => (await driver.findElements(By.css(".terminal-stack-item.visible .terminal-pane"))).length === 1, 20000, "the first tab");
      await activeTabAnswers(app, "folder");
    });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});

test("a full disk under the data folder: the program starts, a failed save is told once, nothing stored is lost", async (t) => {
  const home = seededHome("marrowlark-e2e-faults-disk-", ASKING_CONFIG);
  const data = join(home, ".marrowlark");
  const seeded = mkdtempSync(join(tmpdir(), "marrowlark-e2e-faults-seed-"));
  execFileSync("cp", ["-a", `${data}/.`, seeded]);
  try {
    try {
      execFileSync("mount", ["-t", "tmpfs", "-o", `size=${TINY_DISK},mode=0700`, "tmpfs", data], { stdio: "ignore" });
    } catch {
      t.skip("mounting a small tmpfs needs root; the host tests cover failed writes through a file-size limit");
      return;
    }
    try {
      execFileSync("cp", ["-a", `${seeded}/.`, data]);
      const config = join(data, "profiles", "default", "config.json");
      const stored = readFileSync(config, "utf8");
      // dd stops with an error once the disk is full, which is the point.
      try {
        execFileSync("dd", ["if=/dev/zero", `of=${join(data, "filler")}`, "bs=64k"], { stdio: "ignore" });
      } catch {
        // full
      }
      await withApp("faults-disk", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
        const { driver } = app;
        await continueLanguageDialog(driver);
        const told = (n) => n.includes("Your settings could not be saved: No space left on device");
        await waitFor(async () => (await notices(driver)).some(told), 15000, "the notice about the failed save");
        assert.equal(readFileSync(config, "utf8"), stored, "config.json is as it was");
        await waitFor(async () => (await driver.findElements(By.css(".terminal-stack-item.visible .terminal-pane"))).length === 1, 20000, "the first tab");
        await activeTabAnswers(app, "full-disk");
        assert.equal((await notices(driver)).filter(told).length, 1, "told once");
      });
    } finally {
      execFileSync("umount", ["-l", data]);
    }
  } finally {
    rmSync(seeded, { recursive: true, force: true });
    rmSync(home, { recursive: true, force: true });
  }
});

test("a shell that ends at once and a terminal that cannot be opened are told in their tab; the other tabs go on", async () => {
  const home = seededHome("marrowlark-e2e-faults-pty-");
  try {
    await withApp("faults-pty", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-stack-item.visible .terminal-pane"))).length === 1, 20000, "the first tab");
      await activeTabAnswers(app, "first");
      const firstTab = await driver.findElement(By.css(".tab-button"));

      // A tab whose shell ends before it prints anything.
      const created = await control(app, "/v1/tabs", { name: "brief", shell: "/bin/true" });
      assert.equal(created.status, 200, JSON.stringify(created.body));
      await waitFor(async () => (await visibleScreen(driver)).includes("[Process exited]"), 15000, "the ended shell's line");

      // No descriptor left for a new terminal: the host refuses it and the tab says why.
      const pid = programPid(app.home);
      assert.ok(pid, "the program's process");
      const open = readdirSync(`/proc/${pid}/fd`).length;
      const soft = readFileSync(`/proc/${pid}/limits`, "utf8").match(/^Max open files\s+(\d+)/m)[1];
      execFileSync("prlimit", ["--pid", String(pid), `--nofile=${open}:`]);
      try {
        await newTerminalFromMenu(driver);
        await waitFor(async () => /\[Failed to spawn process: .*Too many open files/.test(await visibleScreen(driver)), 15000, "the refused terminal's line");
      } finally {
        execFileSync("prlimit", ["--pid", String(pid), `--nofile=${soft}:`]);
      }

      // The first tab still answers, and a new terminal opens now that descriptors are back.
      await firstTab.click();
      await activeTabAnswers(app, "after");
      await newTerminalFromMenu(driver);
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 4, 15000, "a fourth tab");
      await activeTabAnswers(app, "new");
    });
  } finally {
    rmSync(home, { recursive: true, force: true });
  }
});
