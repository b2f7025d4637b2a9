// Windows the interface opens: settings is reused, and a web page in its own window gets no bridge,
// nor does a frame of another origin inside the main window; the main window keeps its page; a
// profile whose settings cannot be read says so once.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync, writeFileSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";
import { frameProbePage } from "./frameProbe.mjs";

after(stopDisplay);

// A page of another origin, framed by the main window (see frameProbe.mjs).
const FRAME_PAGE = frameProbePage("/report");

function probeServer() {
  const reports = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      response.end("ok");
      return;
    }
    response.setHeader("content-type", "text/html");
    if (url.pathname === "/frame") {
      response.end(FRAME_PAGE);
      return;
    }
    response.end(`<!doctype html><title>probe</title><script>
      const handlers = window.webkit && window.webkit.messageHandlers;
      fetch("/report?bridge=" + typeof window.__MARROWLARK_BRIDGE__ +
            "&handler=" + typeof (handlers && handlers.marrowlark));
    </script>`);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, reports, port: /** @type {import("node:net").AddressInfo} */ (server.address()).port }));
  });
}

// A profile whose config.json is damaged.
function damagedHome() {
  const home = seededHome("marrowlark-e2e-windows-");
  writeFileSync(join(home, ".marrowlark", "profiles", "default", "config.json"), "{ not json");
  return home;
}

test("damaged settings are told once, settings opens once, web pages and foreign frames get no bridge", async () => {
  const probe = await probeServer();
  const home = damagedHome();
  try {
    // The shell keeps no history file.
    await withApp("windows", { home, env: { HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await app.text('[data-root="App"] .tab-bar');
      const notices = () => driver.executeScript("return Array.from(document.querySelectorAll('.mantine-Notification-root'), (n) => n.textContent)");
      await waitFor(async () => (await notices()).length > 0, 10000, "the damaged-settings notice");
      const shown = await notices();
      assert.equal(shown.length, 1, JSON.stringify(shown));
      assert.match(shown[0], /Your saved settings could not be read/);
      // The menu's Settings item, chosen twice and then twice at once.
      const chooseSettings = () => app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      await chooseSettings();
      await chooseSettings();
      await Promise.all([chooseSettings(), chooseSettings()]);
      const labels = await waitFor(
        async () => {
          const answer = await app.invoke("window:get_all_windows", {});
          return answer.ok && answer.value.includes("settings") ? answer.value : null;
        },
        10000,
        "the settings window",
      );
      await new Promise((r) => setTimeout(r, 500));
      const again = await app.invoke("window:get_all_windows", {});
      assert.deepEqual(again.value.sort(), ["main", "settings"], JSON.stringify(labels));

      // The main window never leaves its own page: not for an outside address, a dropped file or
      // another scheme.
      for (const target of [`http://127.0.0.1:${probe.port}/elsewhere`, "file:///etc/hostname", "data:text/html,<p>away</p>"]) {
        await driver.executeScript("location.href = arguments[0]", target);
        await new Promise((r) => setTimeout(r, 1000));
        assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\//, target);
        assert.equal((await driver.findElements({ css: '[data-root="App"] .tab-bar' })).length, 1, target);
      }
      assert.equal(await driver.executeScript("return typeof window.__MARROWLARK_BRIDGE__"), "object");

      // Web-page windows get their labels from the shell's one map: two URLs whose hashes
      // collide get two windows, and a URL keeps its label after the page reloads.
      const hashLabel = (url) => {
        let hash = 0;
        for (let i = 0; i < url.length; i += 1) hash = (Math.imul(hash, 31) + url.charCodeAt(i)) | 0;
        return `web-page-${Math.abs(hash).toString(36)}`;
      };
      const labelOf = async (url) => {
        const answer = await app.invoke("window:web_page_label", { url, label: hashLabel(url) });
        assert.equal(answer.ok, true, JSON.stringify(answer));
        return answer.value;
      };
      const [pageA, pageB] = ["Aa", "BB"].map((path) => `http://127.0.0.1:${probe.port}/${path}`);
      assert.equal(hashLabel(pageA), hashLabel(pageB));
      assert.deepEqual([await labelOf(pageA), await labelOf(pageB)], [hashLabel(pageA), `${hashLabel(pageA)}-2`]);
      await driver.navigate().refresh();
      await app.text('[data-root="App"] .tab-bar');
      const label = await labelOf(pageB);
      assert.equal(label, `${hashLabel(pageA)}-2`);

      const created = await app.invoke("webview:create_webview_window", {
        label,
        url: pageB,
        title: "probe",
        width: 720,
        height: 520,
        parent: "main",
      });
      assert.deepEqual(created, { ok: true, value: null });
      const report = await waitFor(() => probe.reports[0], 10000, "the probe page's report");
      assert.deepEqual(report, { bridge: "undefined", handler: "undefined" });
      probe.reports.length = 0;

      // The main window's own page reaches the host only through its bridge object.
      assert.equal(
        await driver.executeScript("return typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.marrowlark)"),
        "undefined",
      );
      const info = JSON.parse(readFileSync(join(app.dataDir, "control-api.json"), "utf8"));
      const control = (path) =>
        fetch(info.baseUrl + path, { headers: { authorization: `Bearer ${info.authToken}` } }).then((r) => /** @type {Promise<any>} */ (r.json()));
      // A shell of the main window's own, for the frame to aim at.
      const { value: pty } = await app.invoke("create_pty_id", {});
      assert.deepEqual(await app.invoke("spawn_pty", { id: pty, cols: 80, rows: 24 }), { ok: true, value: null });
      await driver.executeScript(
        "const frame = document.createElement('iframe'); frame.src = arguments[0]; document.body.appendChild(frame);",
        `http://127.0.0.1:${probe.port}/frame?pty=${pty}`,
      );
      await waitFor(() => probe.reports.find((r) => r.what === "done"), 10000, "the frame's attempts");
      // The reports arrive in any order.
      const heard = probe.reports.filter((r) => r.what !== "done").sort((a, b) => (a.what + a.value).localeCompare(b.what + b.value));
      assert.deepEqual(heard, [
        { what: "handler", value: "undefined" },
        { what: "refused", value: "get_control_connection_info" },
        { what: "refused", value: "get_control_connection_info" },
        { what: "refused", value: "write_to_pty" },
        { what: "refused", value: "write_to_pty" },
      ]);
      // The shell runs what the main window types, and never ran what the frame typed before it.
      assert.deepEqual(await app.invoke("write_to_pty", { id: pty, data: "echo TOP_$((6*7))\r" }), { ok: true, value: null });
      const seen = await waitFor(
        async () => {
          const read = await control(`/v1/tabs/${pty}/read`);
          return read.text.includes("TOP_42") ? read.text : null;
        },
        10000,
        "the main window's command",
      );
      assert.equal(seen.includes("FRAME_42"), false, seen);
    });
  } finally {
    probe.server.close();
    await removeHome(home);
  }
});
