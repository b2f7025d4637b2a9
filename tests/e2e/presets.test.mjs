// A person keeps a command as a preset and types it with one click; an agent lists the presets
// and runs one by label.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { execFile } from "node:child_process";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

/** Runs the installed helper with the agent's own environment; never rejects. */
function helper(home, args) {
  const env = { PATH: process.env.PATH, HOME: home };
  return new Promise((resolve) => {
    execFile(join(home, ".marrowlark", "marrowlarkctl"), args, { env, timeout: 60000 }, (error, stdout, stderr) => {
      resolve({ code: error ? (typeof error.code === "number" ? error.code : -1) : 0, stdout, stderr });
    });
  });
}

test("a preset added in the dock types into the shell, and agents run it by label", async () => {
  const home = seededHome("marrowlark-e2e-presets-");
  const ctl = (...args) => helper(home, args);
  try {
    await withApp("presets", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      const pane = await waitFor(async () => (await driver.findElements(By.css(".terminal-pane")))[0], 15000, "the first pane");
      const screen = async () =>
        (
          await driver.executeScript("return Array.from(arguments[0].querySelectorAll('.xterm-rows > div'), (row) => row.textContent).join('\\n')", pane)
        ).replace(/\u00a0/g, " ");
      await waitFor(async () => /\S/.test(await screen()), 15000, "a shell prompt");

      // The command dock: add a preset through its dialog, then click it.
      const dock = await driver.findElement(By.css('[data-preset-dock="top"]'));
      await dock.findElement(By.css(".preset-add")).click();
      const field = (label) =>
        waitFor(async () => (await driver.findElements(By.xpath(`//label[normalize-space(.)='${label}']/following::input[1]`)))[0], 5000, label);
      await (await field("Label")).sendKeys("Answer");
      await (await field("Command")).sendKeys("echo preset-$((6*7))");
      await driver.findElement(By.css(".preset-dialog-confirm")).click();
      const button = await waitFor(
        async () => (await dock.findElements(By.xpath(".//button[contains(@class,'preset-button')][normalize-space(.)='Answer']")))[0],
        5000,
        "the new preset button",
      );
      // The dialog's overlay fades out first: the click goes through once it has gone.
      await waitFor(
        () =>
          button.click().then(
            () => true,
            (error) => (error.name === "ElementClickInterceptedError" ? false : Promise.reject(error)),
          ),
        5000,
        "a click on the preset",
      );
      await waitFor(async () => /^preset-42$/m.test(await screen()), 15000, "preset-42 from the click");

      // The preset is in the profile's file, and the installed helper finds and runs it there.
      const listed = await waitFor(
        async () => {
          const answer = await ctl("presets", "--json");
          return answer.code === 0 && JSON.parse(answer.stdout).presets.find((preset) => preset.label === "Answer");
        },
        10000,
        "the preset in the list",
      );
      assert.deepEqual(listed, { kind: "preset", label: "Answer", command: "echo preset-$((6*7))", sendEnter: true });
      const ran = await ctl("preset-run", "--label", " answer ", "--json");
      assert.equal(ran.code, 0, ran.stderr);
      assert.equal(JSON.parse(ran.stdout).detail, "Ran preset 'Answer'");
      await waitFor(async () => ((await screen()).match(/^preset-42$/gm) ?? []).length >= 2, 15000, "preset-42 from the agent");
      assert.deepEqual(await ctl("preset-run", "--label", "Nope"), { code: 1, stdout: "", stderr: "Preset 'Nope' was not found.\n" });
    });
  } finally {
    await removeHome(home);
  }
});
