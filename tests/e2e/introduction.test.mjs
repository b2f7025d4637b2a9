// The introduction of a fresh profile: the language question, the boot splash, then the guided
// tour, which can be finished and replayed from the Advanced settings tab; the about dialog opens
// from the Help menu.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { display, removeHome, skipContactQuestion, sleep, stopDisplay, textsWhen, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

const TOUR_STEP_COUNT = 8;
// The File menu's title in the 1360×800 main window.
const FILE_MENU = [18, 12];

test("a fresh profile shows the boot splash, then the tour; the tour is finished, replayed from settings, and About opens from the menu", async () => {
  const home = mkdtempSync(join(tmpdir(), "marrowlark-e2e-introduction-"));
  try {
    await withApp("introduction", { home, env: { SHELL: "/bin/sh", LANGUAGE: "en" } }, async (app) => {
      const { driver } = app;
      const stored = () => JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8"));
      const present = async (css) => (await driver.findElements(By.css(css))).length > 0;
      const clickButton = async (text) => {
        const button = await waitFor(
          async () => (await driver.findElements(By.xpath(`//button[normalize-space(.)='${text}']`)))[0],
          10000,
          `the ${text} button`,
        );
        await button.click();
      };

      // The language question comes first; the splash only after it.
      await clickButton("Continue");
      await waitFor(() => present('[data-testid="boot-splash"]'), 10000, "the boot splash");
      assert.equal(await present(".app-onboarding-tour"), false, "the tour waits for the splash");
      // The splash draws with WebGL where the page has it, and shows the plain logo otherwise.
      assert.ok((await present('[data-testid="boot-splash-canvas"]')) || (await present('[data-testid="boot-splash-fallback"]')));

      // Left alone, the splash ends by itself and the tour follows.
      await waitFor(() => present(".app-onboarding-tour"), 15000, "the tour after the splash");
      assert.equal(await present('[data-testid="boot-splash"]'), false);
      await app.waitForText("#app-onboarding-title", /^Why Marrowlark exists$/);
      // Each Next waits for its step to show, so no click lands on the step before.
      const kicker = (step) =>
        textsWhen(driver, ".app-onboarding-kicker", (texts) => texts[0] === `Step ${step} of ${TOUR_STEP_COUNT}`, { what: `step ${step}` });
      for (let step = 1; step < TOUR_STEP_COUNT; step += 1) {
        await kicker(step);
        await clickButton("Next");
      }
      await kicker(TOUR_STEP_COUNT);
      await clickButton("Done");
      await waitFor(async () => !(await present(".app-onboarding-tour")), 5000, "the tour to close");
      await waitFor(() => stored().features.appOnboardingCompleted === true, 5000, "the finished tour stored");
      assert.equal(stored().features.bootSplashDismissed, false, "a splash that ran out is not dismissed for good");
      // The contact question waited for the tour: it comes up now, alone.
      assert.equal(await skipContactQuestion(app), true, "the contact question once the tour has ended");

      // Settings > Advanced > "Replay app tour" closes the settings window and the tour shows again.
      const main = await driver.getWindowHandle();
      await app.invoke("event:emit", { event: "menu-event", payload: "privacy-metrics" });
      const settings = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== main), 10000, "the settings window");
      await driver.switchTo().window(settings);
      const replay = await waitFor(async () => (await driver.findElements(By.css('[data-testid="settings-replay-tour"]')))[0], 15000, "the replay button");
      await driver.executeScript("arguments[0].scrollIntoView({ block: 'center' })", replay);
      await replay.click();
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the settings window to close");
      await driver.switchTo().window(main);
      await waitFor(() => present(".app-onboarding-tour"), 10000, "the replayed tour");
      await clickButton("Skip");
      await waitFor(async () => !(await present(".app-onboarding-tour")), 5000, "the skipped tour to close");
      await waitFor(() => stored().features.appOnboardingCompleted === true, 5000, "the skipped tour stored");

      // Help > About through the menu bar: a click opens File (the window sits at the screen's
      // top-left), Left wraps to the last menu (Help), Up wraps to its last item (About).
      const env = { ...process.env, DISPLAY: await display() };
      const windowId = execFileSync("xdotool", ["search", "--onlyvisible", "--name", "^Marrowlark$"], { env }).toString().trim().split("\n")[0];
      execFileSync("xdotool", ["mousemove", "--window", windowId, String(FILE_MENU[0]), String(FILE_MENU[1]), "click", "1"], { env });
      await sleep(300);
      for (const key of ["Left", "Up", "Return"]) {
        execFileSync("xdotool", ["key", key], { env });
        await sleep(300);
      }
      await waitFor(() => present(".about-dialog"), 5000, "the about dialog");
      await app.waitForText("#about-dialog-title", /^Why Marrowlark exists$/);
      await driver.findElement(By.css(".about-dialog-primary")).click();
      await waitFor(async () => !(await present(".about-dialog")), 5000, "the about dialog to close");
    });
  } finally {
    await removeHome(home);
  }
});
