// The product site through the program's test build: the trusted fetch, the start-up feed's tab
// with its sandboxed frame (which cannot reach the host), the runtime configuration and the
// signed update check, all against the local HTTPS stand-in with its certificate made at start.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, until } from "selenium-webdriver";
import { removeHome, seededHome, siteTestBinary, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { startTestSite } from "../site/testSite.mjs";
import { makeMinisignKey } from "../site/minisign.mjs";
import { frameProbePage } from "./frameProbe.mjs";

after(stopDisplay);

// Framed by the display tab: besides the host's handler and the main window's relay, it tries to
// read the window around it.
const PROBE_PAGE = frameProbePage(
  "/dsp/report",
  `report("bridge", typeof window.__MARROWLARK_BRIDGE__);
  try { report("top", String(top.location.href)); } catch (error) { report("top", "unreadable"); }`,
);

test("the product site: trusted fetch, start-up feed in a sandboxed frame, runtime configuration and the signed update", async () => {
  const key = makeMinisignKey();
  const pkg = Buffer.from("pretend installer");
  const reports = [];
  const site = await startTestSite({
    routes: {
      "/dsp/onstart.json": { json: { id: "probe-1", enabled: true, title: "Site Probe", url: "https://site.test/dsp/probe.html?pty=1" } },
      "/dsp/probe.html": { body: PROBE_PAGE, headers: { "content-type": "text/html" } },
      "/dsp/report": (request, response, url) => {
        reports.push(Object.fromEntries(url.searchParams));
        response.end("ok");
      },
      "/mrlk-metrics/api/v1/runtime-config": { json: { schemaVersion: 1, analyticsEnabled: "no", feedbackBaseUrl: "http://plain.example" } },
      "/featf/latest.json": {
        json: {
          version: "0.10.0",
          notes: "Signed test release",
          platforms: { "linux-x86_64": { url: "https://site.test/featf/pkg.bin", signature: Buffer.from(key.sign(pkg)).toString("base64") } },
        },
      },
      "/featf/pkg.bin": { body: pkg },
    },
  });
  const home = seededHome("marrowlark-e2e-site-", {
    ...WORKSPACE_CONFIG,
    features: { ...WORKSPACE_CONFIG.features, startupDisplayEnabled: true, allowAnyWebsiteInTabs: true },
  });
  try {
    await withApp("site", { home, program: siteTestBinary, env: { ...site.env, MARROWLARK_TEST_UPDATE_PUBKEY: key.publicKeyBase64 } }, async (app) => {
      const { driver } = app;
      // The trusted fetch: the site's folders only, its errors word for word.
      assert.deepEqual(await app.invoke("fetch_trusted_url", { url: "https://www.site.test/dsp/hello.txt" }), { ok: true, value: "hello from the site" });
      assert.deepEqual(await app.invoke("fetch_trusted_url", { url: "https://site.test/dsp/missing.json" }), {
        ok: false,
        error: "Request returned status 404",
        type: "string",
      });
      assert.deepEqual(await app.invoke("fetch_trusted_url", { url: "https://other.test/dsp/hello.txt" }), {
        ok: false,
        error: "URL not permitted for fetch_trusted_url: https://other.test/dsp/hello.txt",
        type: "string",
      });
      const redirected = await app.invoke("fetch_trusted_url", { url: "https://site.test/dsp/to-other-host" });
      assert.match(redirected.error, /^Request failed: redirect to an address that is not permitted: https:\/\/other\.test\//);

      // The feed's tab opens without taking focus from the first terminal.
      const tabButton = await driver.wait(until.elementLocated(By.xpath("//*[contains(@class,'tab-button')][.//*[text()='Site Probe']]")), 20000);
      const active = await driver.findElement(By.css(".tab-button.active"));
      assert.notEqual(await active.getText(), "Site Probe");
      await tabButton.click();
      const frame = await driver.wait(until.elementLocated(By.css("iframe.display-tab-frame")), 10000);
      assert.equal(await frame.getAttribute("sandbox"), "allow-scripts allow-forms allow-popups");

      // From inside the frame the host is out of reach, and so is the window around it.
      await waitFor(() => reports.find((r) => r.what === "done"), 15000, "the frame's attempts");
      const heard = reports.filter((r) => r.what !== "done").sort((a, b) => (a.what + a.value).localeCompare(b.what + b.value));
      assert.deepEqual(heard, [
        { what: "bridge", value: "undefined" },
        { what: "handler", value: "undefined" },
        { what: "refused", value: "get_control_connection_info" },
        { what: "refused", value: "get_control_connection_info" },
        { what: "refused", value: "write_to_pty" },
        { what: "refused", value: "write_to_pty" },
        { what: "top", value: "unreadable" },
      ]);
      assert.match(await driver.getCurrentUrl(), /^app:\/\/localhost\//);

      // The runtime configuration came from the site; its refused values kept the defaults.
      const log = await waitFor(
        () => {
          try {
            const text = readFileSync(join(app.dataDir, "logs", "debug.log"), "utf8");
            return text.includes("Resolved runtime config") ? text : null;
          } catch {
            return null;
          }
        },
        15000,
        "the runtime configuration's log line",
      );
      const line = log.split("\n").find((l) => l.includes("Resolved runtime config"));
      const payload = JSON.parse(line.slice(line.indexOf(" | ") + 3));
      assert.equal(payload.source, "production-remote");
      assert.equal(payload.analyticsEnabled, true);
      assert.equal(payload.feedbackBaseUrl, "https://site.test/mrlk-metrics");
      assert.match(payload.error, /analyticsEnabled, feedbackBaseUrl/);

      // The signed release is offered; its verified package cannot be installed on this platform.
      const offer = await driver.wait(until.elementLocated(By.xpath("//*[text()='Marrowlark 0.10.0 is available']")), 20000);
      assert.ok(offer);
      await (await driver.findElement(By.css(".desktop-update-install"))).click();
      await driver.wait(until.elementLocated(By.xpath("//*[text()='Update failed']")), 20000);
      const body = await driver.findElement(By.xpath("//*[contains(text(),'signature verified')]"));
      assert.match(await body.getAttribute("textContent"), /installing updates is not available on this platform/);
      assert.ok(site.requests.some((r) => r.path === "/featf/pkg.bin"));
    });
  } finally {
    await site.close();
    await removeHome(home);
  }
});
