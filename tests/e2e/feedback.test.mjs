// Feedback and usage events reach the product site (a local stand-in): feedback goes where the
// site's runtime configuration points it and carries the reply e-mail only when the user gave one;
// the start's own usage events reach the ingest endpoint.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By } from "selenium-webdriver";
import { startTestSite } from "../site/testSite.mjs";
import { onElement, seededHome, siteTestBinary, stopDisplay, waitFor, waitForGone, withApp } from "./harness.mjs";

after(stopDisplay);

const FEEDBACK_BASE = "https://www.site.test/fb";

/** Records each posted JSON body under `into` and answers a small JSON. */
function collecting(into) {
  return (request, response) => {
    let body = "";
    request.on("data", (chunk) => (body += chunk));
    request.on("end", () => {
      into.push({ contentType: request.headers["content-type"], body: JSON.parse(body) });
      response.writeHead(200, { "content-type": "application/json" });
      response.end('{"ok":true}');
    });
  };
}

test("feedback goes where the site says, with the reply e-mail only when given; the start's events reach the ingest", async () => {
  const feedback = [];
  const misdirected = [];
  const batches = [];
  const site = await startTestSite({
    routes: {
      "/mrlk-metrics/api/v1/runtime-config": { json: { analyticsEnabled: true, feedbackBaseUrl: `${FEEDBACK_BASE}/` } },
      "www.site.test/fb/api/v1/feedback": collecting(feedback),
      "/mrlk-metrics/api/v1/feedback": collecting(misdirected),
      "/mrlk-metrics/api/v1/ingest": collecting(batches),
    },
  });
  const home = seededHome("marrowlark-e2e-feedback-");
  try {
    await withApp("feedback", { home, program: siteTestBinary, contactQuestion: "keep", env: { ...site.env, SHELL: "/bin/sh" } }, async (app) => {
      const { driver } = app;
      const gone = (id) => waitForGone(driver, `[data-testid="${id}"]`, 15000, `${id} to go`);
      // A dialog that re-renders while it opens may replace a node between its lookup and its use.
      const click = (id) => onElement(driver, `[data-testid="${id}"]`, (element) => element.click());
      const fill = (id, tag, text) =>
        onElement(driver, `[data-testid="${id}"]`, async (element) => {
          const input = (await element.getTagName()) === tag ? element : await element.findElement(By.css(tag));
          await input.clear();
          if (text) await input.sendKeys(text);
        });
      const sendFeedback = async (contact, message) => {
        await click("status-bar-feedback");
        await fill("feedback-contact", "input", contact);
        await fill("feedback-message", "textarea", message);
        const count = feedback.length;
        await click("feedback-send");
        await waitFor(() => feedback.length > count, 15000, "the feedback post");
        await gone("feedback-send");
        return feedback[count];
      };

      // The first start asks once; the user shares no address.
      await click("contact-preferences-skip");
      await gone("contact-preferences-skip");
      await waitFor(() => site.requests.some((r) => r.path === "/mrlk-metrics/api/v1/runtime-config"), 15000, "the runtime configuration");

      const silent = await sendFeedback("", "The tab bar is great");
      assert.equal(silent.contentType, "application/json");
      assert.equal(silent.body.message, "The tab bar is great");
      assert.equal(silent.body.contact, "");
      assert.equal(silent.body.meta.replyPreference, "do-not-share");
      assert.doesNotMatch(JSON.stringify(silent.body), /@/);

      const answered = await sendFeedback("reply@mail.example", "Please add a thing");
      assert.equal(answered.body.contact, "reply@mail.example");
      assert.equal(answered.body.installId, silent.body.installId);
      assert.deepEqual(misdirected, []);

      // The start's own events were sent at once, before the configuration arrived.
      await waitFor(() => batches.some((b) => b.body.events.some((e) => e.name === "app_opened")), 15000, "the app_opened batch");
      const opened = batches.flatMap((b) => b.body.events).find((e) => e.name === "app_opened");
      assert.equal(opened.props.surface, "main");
      assert.equal(batches[0].contentType, "application/json");
      assert.equal(batches[0].body.appId, "marrowlark");
      assert.equal(batches[0].body.installId, silent.body.installId);
    });
  } finally {
    await site.close();
  }
});
