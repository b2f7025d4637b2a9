// When the machine works against the program: settings that cannot be read (config.json made a
// folder). The user is told in plain words, nothing stored is lost and the rest goes on working.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readdirSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { seededHome, skipContactQuestion, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

const notices = (driver) =>
  driver.executeScript("return Array.from(document.querySelectorAll('.mantine-Notification-root'), (n) => n.textContent)");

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
      await skipContactQuestion(app);
      await activeTabAnswers(app, "folder");
    });
  } finally {
    rmSync(home, { recursive: true, force: true, maxRetries: 50, retryDelay: 200 });
  }
});
