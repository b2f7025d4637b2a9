// Pages of other origins save no file: not from a display tab's frame, not from a web-page window,
// whether they follow a link to a response that asks to be saved or offer a file they made.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readdirSync } from "node:fs";
import { createServer } from "node:http";
import { join } from "node:path";
import { By, until } from "selenium-webdriver";
import { onElement, removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

// Each page starts one download once it has loaded (the driver waits on a page whose load turned
// into a download): /link follows a link to a response to be saved, /made offers a blob it made.
const downloadPage = (start) => `<!doctype html><title>download</title><body><script>
  addEventListener("load", () => setTimeout(() => {
    const link = document.createElement("a");
    ${start}
    document.body.appendChild(link);
    link.click();
  }, 0));
</script>`;
const PAGES = {
  "/link": downloadPage(`link.href = "/file?name=dl-link.txt"; link.download = "dl-link.txt";`),
  "/made": downloadPage(`link.href = URL.createObjectURL(new Blob(["made by the page"])); link.download = "dl-made.txt";`),
};

function pageServer() {
  const server = createServer((request, response) => {
    const url = new URL(request.url ?? "/", "http://127.0.0.1");
    if (url.pathname === "/file") {
      response.setHeader("content-type", "application/octet-stream");
      response.setHeader("content-disposition", `attachment; filename="${url.searchParams.get("name")}"`);
      response.end("saved by the page");
      return;
    }
    response.setHeader("content-type", "text/html");
    response.end(PAGES[url.pathname] ?? "");
  });
  return new Promise((resolve) => {
    server.listen(0, "127.0.0.1", () => resolve({ server, port: /** @type {import("node:net").AddressInfo} */ (server.address()).port }));
  });
}

/** Every file name below `folder`, at any depth. */
function filesBelow(folder) {
  return readdirSync(folder, { withFileTypes: true }).flatMap((entry) => (entry.isDirectory() ? filesBelow(join(folder, entry.name)) : [entry.name]));
}

test("downloads of display-tab frames and web-page windows are refused and leave no file", async () => {
  const page = await pageServer();
  const home = seededHome("marrowlark-e2e-downloads-");
  try {
    await withApp("downloads", { home, env: { MARROWLARK_LOG: "warn", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      const press = (css) => onElement(driver, css, (element) => driver.executeScript("arguments[0].click()", element));
      for (const path of Object.keys(PAGES)) {
        await press(".tab-add");
        await press(".tab-add-web-page");
        const address = await driver.wait(until.elementLocated(By.css(".web-page-address input")), 10000);
        await driver.executeScript(
          `const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
           set.call(arguments[0], arguments[1]);
           arguments[0].dispatchEvent(new Event("input", { bubbles: true }));`,
          address,
          `http://127.0.0.1:${page.port}${path}`,
        );
        await press(".web-page-open");
        await driver.wait(until.elementLocated(By.css(`iframe.display-tab-frame[src$="${path}"]`)), 10000);
      }
      const windows = { "/link": "web-page-link", "/made": "web-page-made" };
      for (const [path, label] of Object.entries(windows)) {
        const url = `http://127.0.0.1:${page.port}${path}`;
        assert.deepEqual(await app.invoke("webview:create_webview_window", { label, url, title: "download" }), { ok: true, value: null });
      }
      const refused = (label) => app.stderr().includes(`Download refused in window ${label}`);
      await waitFor(() => Object.values(windows).every(refused), 15000, "the windows' downloads to be refused");
      assert.deepEqual(
        filesBelow(home).filter((name) => name.startsWith("dl-") || name.endsWith(".wkdownload")),
        [],
      );
    });
  } finally {
    page.server.close();
    await removeHome(home);
  }
});
