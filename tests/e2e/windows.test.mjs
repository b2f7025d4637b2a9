// Windows the interface opens: settings is reused, and a web page in its own window gets no bridge.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { createServer } from "node:http";
import { stopDisplay, withApp } from "./harness.mjs";

after(stopDisplay);

function probeServer() {
  const reports = [];
  const server = createServer((request, response) => {
    const url = new URL(request.url, "http://127.0.0.1");
    if (url.pathname === "/report") {
      reports.push(Object.fromEntries(url.searchParams));
      response.end("ok");
      return;
    }
    response.setHeader("content-type", "text/html");
    response.end(`<!doctype html><title>probe</title><script>
      const handlers = window.webkit && window.webkit.messageHandlers;
      fetch("/report?bridge=" + typeof window.__MARROWLARK_BRIDGE__ +
            "&handler=" + typeof (handlers && handlers.marrowlark));
    </script>`);
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, reports, port: server.address().port }));
  });
}

async function waitFor(predicate, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await predicate();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}

test("settings opens once and web pages get no bridge", async () => {
  const probe = await probeServer();
  try {
    await withApp("windows", {}, async (app) => {
      const { driver } = app;
      await app.text('[data-root="App"] .tab-bar');
      // The menu's Settings item, chosen twice and then twice at once.
      const chooseSettings = () => app.invoke("event:emit", { event: "menu-event", payload: "settings" });
      await chooseSettings();
      await chooseSettings();
      await Promise.all([chooseSettings(), chooseSettings()]);
      const labels = await waitFor(async () => {
        const answer = await app.invoke("window:get_all_windows", {});
        return answer.ok && answer.value.includes("settings") ? answer.value : null;
      }, 10000, "the settings window");
      await new Promise((r) => setTimeout(r, 500));
      const again = await app.invoke("window:get_all_windows", {});
      assert.deepEqual(again.value.sort(), ["main", "settings"], JSON.stringify(labels));

      const created = await app.invoke("webview:create_webview_window", {
        label: "web-page-probe",
        url: `http://127.0.0.1:${probe.port}/`,
        title: "probe",
        width: 720,
        height: 520,
        parent: "main",
      });
      assert.deepEqual(created, { ok: true, value: null });
      const report = await waitFor(() => probe.reports[0], 10000, "the probe page's report");
      assert.deepEqual(report, { bridge: "undefined", handler: "undefined" });
    });
  } finally {
    probe.server.close();
  }
});
