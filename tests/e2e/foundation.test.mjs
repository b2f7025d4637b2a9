// The program starts, shows its main window at its size, serves the interface from the packed
// assets and answers host commands from the page with the exact errors.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { repoRoot, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

test("main window, packed interface and host commands", async () => {
  // The web build's output is gone: everything the page gets must come from inside the binary.
  assert.equal(existsSync(join(repoRoot, "dist")), false, "dist/ must be removed before this test");

  await withApp("foundation", { env: { LANGUAGE: "de_CH:en" } }, async (app) => {
    const { driver } = app;
    // A fresh profile asks for the language first, naming the one the host reported.
    assert.match(await app.waitForText(".first-run-language-dialog", /Von Ihrem System erkannt: \S/), /Von Ihrem System erkannt: Deutsch - German/);
    assert.equal(await driver.getTitle(), "Marrowlark");

    // A new profile starts with the built-in theme basic2, and the interface wears it.
    const saved = JSON.parse(readFileSync(join(app.dataDir, "profiles", "default", "config.json"), "utf8"));
    assert.equal(saved.theme.presetState.activeCustomThemeId, "basic2");
    const look = () =>
      driver.executeScript(`const css = (selector) => getComputedStyle(document.querySelector(selector));
        return { body: css("body").backgroundColor, tabBar: css(".tab-bar").backgroundColor, tabBarHeight: css(".tab-bar").minHeight,
          input: css(".first-run-language-dialog .mantine-Input-input").backgroundColor };`);
    // Read once the look has stopped changing (two reads in a row agree).
    const steadyLook = async () => {
      /** @type {string | null} */
      let last = null;
      return waitFor(
        async () => {
          const seen = JSON.stringify(await look());
          const stable = seen === last;
          last = seen;
          return stable && JSON.parse(seen);
        },
        5000,
        "the look to settle",
      );
    };
    assert.deepEqual(await steadyLook(), { body: "rgb(5, 5, 8)", tabBar: "rgb(23, 23, 27)", tabBarHeight: "35px", input: "rgb(18, 18, 22)" });
    // A theme applied in another window reaches this one's surfaces.
    const red = structuredClone(saved);
    red.theme.app.tabs.background = "#ff0000";
    red.theme.app.tabs.height = 44;
    await app.invoke("event:emit", { event: "marrowlark:config-sync", payload: { sourceWindowLabel: "settings", config: red } });
    await waitFor(async () => (await look()).tabBar === "rgb(255, 0, 0)", 5000, "the red tab bar");
    assert.deepEqual(await steadyLook(), { body: "rgb(5, 5, 8)", tabBar: "rgb(255, 0, 0)", tabBarHeight: "44px", input: "rgb(18, 18, 22)" });

    const rect = await driver.manage().window().getRect();
    assert.deepEqual([rect.width, rect.height], [1360, 800]);
    await driver.manage().window().setRect({ width: 200, height: 100 });
    const shrunk = await driver.manage().window().getRect();
    assert.ok(shrunk.width >= 400 && shrunk.height >= 300, `shrunk to ${shrunk.width}×${shrunk.height}`);

    assert.equal(await driver.executeScript("return window.__MARROWLARK_BRIDGE__.windowLabel"), "main");
    assert.deepEqual(await app.invoke("get_system_locale", {}), { ok: true, value: "de-CH" });
    assert.deepEqual(await app.invoke("Get_System_Locale", {}), {
      ok: false,
      error: "Command Get_System_Locale not found",
      type: "string",
    });
    assert.deepEqual(await app.invoke("get_system_locale", 5), {
      ok: false,
      error: "invalid args for command `get_system_locale`: expected an object of arguments, found integer `5`",
      type: "string",
    });
    assert.deepEqual(await app.invoke("spawn_pty", { id: 1, cols: 70000, rows: 24 }), {
      ok: false,
      error: "invalid args `cols` for command `spawn_pty`: invalid value: integer `70000`, expected u16",
      type: "string",
    });
    assert.deepEqual(await app.invoke("spawn_pty", { cols: 80, rows: 24 }), {
      ok: false,
      error: "invalid args `id` for command `spawn_pty`: command spawn_pty missing required key id",
      type: "string",
    });
    // A shell command outside the window's grant is refused.
    const move = await app.invoke("window:set_position", { x: 1, y: 1 });
    assert.equal(move.ok, false);
    assert.equal(move.error, 'window:set_position not allowed on window "main"');

    // The settings page's query still finds the entry page; unknown paths fall back to it.
    const fetched = await driver.executeAsyncScript(`
      const done = arguments[arguments.length - 1];
      Promise.all(["/index.html?settingsTab=themes", "/no/such/file.js", "/marrowlark.svg", "/corvant.svg"]
        .map((p) => fetch(p).then((r) => r.text())))
        .then(done, (e) => done(String(e)));`);
    assert.ok(Array.isArray(fetched), String(fetched));
    assert.match(fetched[0], /<div id="root"><\/div>/);
    assert.equal(fetched[1], fetched[0]);
    assert.equal(fetched[2], fetched[3]);

    const info = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
    assert.match(info.baseUrl, /^http:\/\/127\.0\.0\.1:\d+$/);
    assert.match(info.authToken, /^[A-Za-z0-9]{48}$/);
  });
});
