// An agent sets up a workspace through the control API without anyone touching the program:
// a named tab with its own shell and folder, a rename, three named tabs in a grid with live
// shells, and the main window's refusals of names that would make selectors unreliable.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { mkdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

test("an agent opens, names and arranges tabs", async () => {
  const home = seededHome("marrowlark-e2e-control-");
  const workFolder = join(home, "work folder");
  mkdirSync(workFolder);
  try {
    await withApp("control", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".tab-button"))).length === 1, 15000, "the first tab");
      const info = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
      const api = async (method, path, body) => {
        const response = await fetch(info.baseUrl + path, {
          method,
          headers: { authorization: `Bearer ${info.authToken}`, ...(body ? { "content-type": "application/json" } : {}) },
          body: body ? JSON.stringify(body) : undefined,
        });
        return { status: response.status, body: /** @type {any} */ (await response.json()) };
      };
      const tabLabels = async () =>
        Promise.all((await driver.findElements(By.css(".tab-button .tab-label"))).map(async (label) => (await label.getAttribute("textContent")).trim()));
      const listedTitles = async () => (await api("GET", "/v1/tabs")).body.tabs.map((tab) => tab.title).sort();
      // A shell is live once it has printed its prompt into the tab's stored output.
      const live = (title) =>
        waitFor(
          async () => (await api("GET", "/v1/tabs")).body.tabs.find((tab) => tab.title === title && tab.storedOutputChars > 0),
          20000,
          `${title}'s shell`,
        );
      const run = async (selector, text, waitForText) => {
        const answer = await api("POST", `/v1/tabs/${encodeURIComponent(selector)}/run`, { text, waitForText, maxWaitMs: 15000 });
        assert.equal(answer.status, 200, JSON.stringify(answer.body));
        assert.equal(answer.body.completionReason, "matched-text", answer.body.text);
        return answer.body.text;
      };

      // A named tab with its own shell, started in the folder the agent gave.
      const created = await api("POST", "/v1/tabs", { name: "  server ", shell: "/bin/sh", cwd: workFolder });
      assert.equal(created.status, 200, JSON.stringify(created.body));
      assert.equal(created.body.detail, "Created tab 'server'.");
      assert.equal(created.body.tab.title, "server");
      assert.equal(created.body.tab.shell, "/bin/sh");
      await waitFor(async () => (await tabLabels()).includes("server"), 10000, "the new tab in the tab bar");
      await live("server");
      assert.match(await run("server", "echo shell=$0; pwd", workFolder), /^shell=\/bin\/sh$/m);

      // Renamed: the tab bar and the tab list show the new title.
      const renamed = await api("POST", "/v1/tabs/server/rename", { name: "api" });
      assert.equal(renamed.status, 200, JSON.stringify(renamed.body));
      assert.equal(renamed.body.detail, "Renamed tab to 'api'.");
      assert.equal(renamed.body.tab.ptyId, created.body.tab.ptyId);
      await waitFor(async () => (await tabLabels()).includes("api"), 10000, "the renamed tab");
      await waitFor(async () => (await listedTitles()).includes("api"), 10000, "the rename in the tab list");

      // Three named tabs in a grid, each with a live shell.
      const names = ["tests", "logs", "build"];
      const opened = await api("POST", "/v1/layout/open", { names, layout: "grid" });
      assert.equal(opened.status, 200, JSON.stringify(opened.body));
      assert.equal(opened.body.detail, "opened 3 tabs in a grid layout.");
      assert.equal(opened.body.columns, 2);
      assert.deepEqual(
        opened.body.tabs.map((tab) => tab.title),
        names,
      );
      assert.deepEqual(
        opened.body.visibleTabIds,
        opened.body.tabs.map((tab) => tab.tabId),
      );
      const slots = await waitFor(
        async () => {
          const found = await driver.findElements(By.css("#terminal-workspace.split-view .terminal-panel-slot .terminal-pane"));
          return found.length === 3 ? found : null;
        },
        15000,
        "three panes",
      );
      const shown = await Promise.all(slots.map((pane) => pane.getAttribute("data-tab-id")));
      assert.deepEqual(shown, opened.body.visibleTabIds);
      for (const name of names) {
        await live(name);
        await run(name, `echo ${name}-$((6*7))`, `${name}-42`);
      }
      assert.deepEqual(await listedTitles(), ["api", "build", "logs", "term1", "tests"]);

      // Names that would make a selector ambiguous come back with the main window's message.
      const refusals = [
        ["/v1/layout/open", { names: ["solo", "  "], layout: "grid" }, "open-layout requires at least two non-empty tab names."],
        ["/v1/layout/open", { names: ["web", "WEB"], layout: "vertical" }, "open-layout requires unique tab names so selectors stay reliable."],
        [
          "/v1/layout/open",
          { names: ["fresh", "Logs"], layout: "horizontal" },
          "A tab named 'Logs' already exists. Use unique names so CLI selectors stay reliable.",
        ],
        ["/v1/tabs", { name: "API" }, "A tab named 'API' already exists. Use unique names so CLI selectors stay reliable."],
      ];
      for (const [path, body, error] of refusals) {
        assert.deepEqual(await api("POST", path, body), { status: 400, body: { error } }, JSON.stringify(body));
      }
      assert.equal((await tabLabels()).length, 5, "nothing was opened by a refused request");
    });
  } finally {
    await removeHome(home);
  }
});
