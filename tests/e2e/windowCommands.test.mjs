// A window's commands change only the window that calls them; bringing another one back (show,
// unminimise) is the one exception.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

test("a window cannot close, retitle or read another window, only bring it back", async () => {
  const home = seededHome("marrowlark-e2e-window-commands-");
  try {
    await withApp("window-commands", { home, env: { HISTFILE: "" } }, async (app) => {
      const labels = async () => (await app.invoke("window:get_all_windows", {})).value.sort();
      await app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      await waitFor(async () => (await labels()).includes("settings"), 10000, "the settings window");
      const refused = (command) => ({ ok: false, error: `${command} acts only on the calling window`, type: "string" });
      for (const [command, args, answer] of [
        ["window:close", { label: "settings" }, refused("window:close")],
        ["window:set_title", { label: "settings", value: "taken over" }, refused("window:set_title")],
        ["window:is_visible", { label: "settings" }, refused("window:is_visible")],
        ["window:show", { label: "settings" }, { ok: true, value: null }],
        ["window:unminimize", { label: "settings" }, { ok: true, value: null }],
        ["window:show", { label: "no-such-window" }, { ok: false, error: "window not found", type: "string" }],
        ["window:title", { label: "main" }, { ok: true, value: "Marrowlark" }],
        ["window:title", {}, { ok: true, value: "Marrowlark" }],
      ]) {
        assert.deepEqual(await app.invoke(command, args), answer, `${command} ${JSON.stringify(args)}`);
      }
      assert.deepEqual(await labels(), ["main", "settings"]);
    });
  } finally {
    await removeHome(home);
  }
});
