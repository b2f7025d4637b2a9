// AI Help against a local OpenAI-compatible server: a proposed command runs in the tab after
// review, a dangerous one shows its warning, a failing endpoint offers Retry; then, in agent
// mode, a streamed answer is stopped halfway and a two-step task runs both steps; last, stall
// recovery types a harmless nudge into a waiting tab and only offers one that is a command.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { rmSync } from "node:fs";
import { By, Key } from "selenium-webdriver";
import { WORKSPACE_CONFIG, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";
import { startOpenAiServer, taskOf } from "./openaiServer.mjs";

after(stopDisplay);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const answer = (text, command) =>
  [`<answer>${text}</answer>`, `<commands>${command ? JSON.stringify([{ label: "Run it", kind: "command", command, description: "As asked", sendEnter: true }]) : "[]"}</commands>`];

// Each scripted question gets its answer; agent continuations follow the tab's output.
const STALL_SYSTEM_PROMPT = /^You are Stall Recovery/;

// A stalled prompt gets a plain nudge; a later one gets a script to run, which must not be typed.
function stallReply(prompt) {
  const wait = { deltas: [JSON.stringify({ action: "wait", reason: "It is at the shell prompt." })] };
  if (/Proceed\? /.test(prompt) ? /then-/.test(prompt.split("echo \"then-$b\"").at(-1)) : /^got-/m.test(prompt)) return wait;
  const text = /Proceed\? /.test(prompt) ? "./x.sh" : "yes please";
  return { deltas: [JSON.stringify({ action: "send-text", text, pressEnter: true, reason: "It waits at a prompt." })] };
}

function scriptedReply(record) {
  if (STALL_SYSTEM_PROMPT.test(record.body.messages[0].content)) return stallReply(record.body.messages[1].content);
  const task = taskOf(record);
  const prompt = record.body.messages[1].content;
  if (task === "echo please") return { deltas: answer("This prints the answer.", "echo ai-$((6*7))") };
  if (task === "danger please") return { deltas: answer("This deletes a folder.", "rm -rf /tmp/marrowlark-e2e-nothing") };
  if (task === "fail please") return { status: 500, body: "oops" };
  if (task === "slow question") {
    return { deltas: ["<answer>", ...Array.from({ length: 60 }, (_, i) => `word${i} `), "</answer><commands>[]</commands>"], delayMs: 150 };
  }
  if (task === "two step task") return { deltas: answer("First step.", "echo step-one-$((1+1))") };
  if (task === "Continue the current agent task.") {
    if (prompt.includes("step-two-4")) return { deltas: answer("All done.") };
    if (prompt.includes("step-one-2")) return { deltas: answer("Second step.", "echo step-two-$((2+2))") };
  }
  return { deltas: answer("I do not know that one.") };
}

function assistantHome(endpoint) {
  const assistant = {
    provider: "custom", endpoint, apiKey: "test-key", model: "test-model", agentModeEnabled: false, agentModeMaxSteps: 6,
    namedProviders: [{ id: "local", name: "Local", endpoint, apiKey: "test-key", model: "test-model" }],
    activeProviderId: "local",
    idleDetection: { enabled: true, mode: "text", providerId: "local", model: "", idleSeconds: 2, contextLineLimit: 80 },
  };
  return { home: seededHome("marrowlark-e2e-assistant-", { ...WORKSPACE_CONFIG, assistant }), assistant };
}

test("AI Help answers, reviews and runs commands, stops a stream and steps through an agent task", async () => {
  const server = await startOpenAiServer({ reply: scriptedReply });
  const { home, assistant } = assistantHome(server.endpoint);
  try {
    await withApp("assistant", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const mainHandle = await driver.getWindowHandle();
      const mainScreen = async () => {
        await driver.switchTo().window(mainHandle);
        const text = await driver.executeScript(
          "return Array.from(document.querySelectorAll('.terminal-pane.visible .xterm-rows > *'), (row) => row.textContent).join('\\n')",
        );
        return text.replace(/\u00a0/g, " ");
      };
      await waitFor(async () => /\S/.test(await mainScreen()), 15000, "a shell prompt");

      const opened = await app.invoke("webview:create_webview_window", {
        label: "assistant", url: "/", title: "AI Help", width: 1080, height: 820, minWidth: 720, minHeight: 520, parent: "main",
      });
      assert.deepEqual(opened, { ok: true, value: null });
      const assistantHandle = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== mainHandle), 10000, "the AI Help window");
      const inAssistant = () => driver.switchTo().window(assistantHandle);
      await inAssistant();
      const header = await app.waitForText('[data-testid="assistant-terminal"]', /term1 · /, 15000);
      assert.match(header, /^term1 · /);

      const messageTexts = async () => {
        const nodes = await driver.findElements(By.css('[data-testid="assistant-message-text"]'));
        return Promise.all(nodes.map((node) => node.getText()));
      };
      let asked = 0;
      const ask = async (question) => {
        await inAssistant();
        const input = await driver.findElement(By.css(".assistant-panel textarea"));
        await input.clear();
        // The first question goes by the button; later ones by Ctrl+Enter, as notifications of
        // the earlier steps may cover the button.
        if (asked++ === 0) {
          await input.sendKeys(question);
          await driver.findElement(By.css('[data-testid="assistant-ask"]')).click();
        } else {
          await input.sendKeys(question, Key.chord(Key.CONTROL, Key.ENTER));
        }
      };
      const lastActionCard = async (what) =>
        waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-action"]'))).at(-1), 15000, what);
      const reviewAndRun = async (card) => {
        const button = await card.findElement(By.css('[data-testid="assistant-action-button"]'));
        assert.equal((await button.getAttribute("textContent")).trim(), "Review & Run");
        await button.click();
        const run = await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-review-run"]')))[0], 5000, "the review dialog");
        await run.click();
        await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-review-run"]'))).length === 0, 5000, "the review dialog to close");
      };

      // A proposed command runs in the tab after approval.
      await ask("echo please");
      let card = await lastActionCard("the echo action");
      assert.equal(await card.findElement(By.css('[data-testid="assistant-action-preview"]')).getAttribute("textContent"), "echo ai-$((6*7))");
      await reviewAndRun(card);
      await waitFor(async () => /^ai-42\s*$/m.test(await mainScreen()), 15000, "ai-42 in the tab");

      // A dangerous command shows its warning in the review; Cancel leaves the tab alone.
      await ask("danger please");
      await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-action"]'))).length === 2, 15000, "the danger action");
      card = await lastActionCard("the danger action");
      assert.equal(await card.getAttribute("data-risk"), "danger");
      await card.findElement(By.css('[data-testid="assistant-action-button"]')).click();
      const summary = await app.waitForText('[data-testid="assistant-review-summary"]', /./, 5000);
      assert.equal(summary, "This command can recursively and forcefully delete files.");
      assert.equal(await driver.findElement(By.css('[data-testid="assistant-review-risk"]')).getAttribute("textContent"), "danger");
      await driver.findElement(By.css("body")).sendKeys(Key.ESCAPE);
      await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-review-run"]'))).length === 0, 5000, "the review dialog to close");
      assert.doesNotMatch(await mainScreen(), /marrowlark-e2e-nothing/);

      // A failing endpoint: the general message and Retry on the question.
      await ask("fail please");
      const failure = await app.waitForText('[data-testid="assistant-request-error"]', /./, 15000);
      assert.equal(failure, "AI Help could not complete that request.");

      // Agent mode on, as the settings window would send it.
      await driver.switchTo().window(mainHandle);
      const synced = await app.invoke("event:emit_to", {
        event: "marrowlark:config-sync",
        target: "assistant",
        payload: { sourceWindowLabel: "main", config: { ...WORKSPACE_CONFIG, assistant: { ...assistant, agentModeEnabled: true } } },
      });
      assert.equal(synced.ok, true, JSON.stringify(synced));

      // A slow answer streams in piece by piece; Stop keeps what arrived.
      await ask("slow question");
      const seen = new Set();
      await waitFor(async () => {
        const last = (await messageTexts()).at(-1) ?? "";
        if (/word\d/.test(last)) seen.add(last);
        return seen.size >= 3;
      }, 15000, "several pieces of the streamed answer");
      await driver.findElement(By.css('[data-testid="assistant-stop"]')).click();
      const status = await app.waitForText('[data-testid="assistant-status"]', /Agent task stopped\./, 5000);
      assert.equal(status, "Agent task stopped.");
      await sleep(1000);
      const kept = (await messageTexts()).at(-1);
      assert.match(kept, /^word0 word1 word2/);
      assert.doesNotMatch(kept, /word59/);
      assert.equal((await driver.findElements(By.css('[data-testid="assistant-stop"]'))).length, 0);
      assert.equal((await driver.findElements(By.css('[data-testid="assistant-error"]'))).length, 0);

      // A two-step task: each step is reviewed, runs, and its output leads to the next.
      const before = (await driver.findElements(By.css('[data-testid="assistant-action"]'))).length;
      await ask("two step task");
      card = await waitFor(async () => {
        const cards = await driver.findElements(By.css('[data-testid="assistant-action"]'));
        return cards.length === before + 1 ? cards.at(-1) : null;
      }, 15000, "the first step");
      await app.waitForText('[data-testid="assistant-status"]', /^Review agent step 1 of 6\. \(0\/6 approved steps used\)$/, 5000);
      await reviewAndRun(card);
      card = await waitFor(async () => {
        const cards = await driver.findElements(By.css('[data-testid="assistant-action"]'));
        return cards.length === before + 2 ? cards.at(-1) : null;
      }, 30000, "the second step");
      assert.equal(await card.findElement(By.css('[data-testid="assistant-action-preview"]')).getAttribute("textContent"), "echo step-two-$((2+2))");
      await reviewAndRun(card);
      await app.waitForText('[data-testid="assistant-status"]', /^Agent task completed\.$/, 30000);
      const screen = await mainScreen();
      assert.match(screen, /^step-one-2\s*$/m);
      assert.match(screen, /^step-two-4\s*$/m);

      const completions = server.requests.filter((r) => r.path === "/v1/chat/completions");
      assert.ok(completions.every((r) => r.headers.authorization === "Bearer test-key" && r.headers["x-title"] === "Marrowlark" && r.body.stream === true));

      // The endpoint's model list, as the settings would ask for it.
      await driver.switchTo().window(mainHandle);
      const listed = await app.invoke("request_assistant_models", { request: { endpoint: server.endpoint, apiKey: "test-key", provider: "custom" } });
      assert.deepEqual(listed, { ok: true, value: { endpoint: `http://127.0.0.1:${server.port}/v1/models`, models: ["test-model"] } });

      // Stall recovery, switched on from the tab's menu; the watcher works while the main window
      // has the focus, so the AI Help window goes first.
      assert.deepEqual(await app.invoke("window:close", { label: "assistant" }), { ok: true, value: null });
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the AI Help window to close");
      await driver.switchTo().window(mainHandle);
      await driver.findElement(By.css(".tab-actions-toggle")).click();
      const enable = await waitFor(async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][normalize-space()='Enable stall recovery']")))[0], 5000, "the stall recovery item");
      await enable.click();
      const pane = await driver.findElement(By.css(".terminal-pane.visible"));
      await pane.click();
      await waitFor(async () => driver.executeScript("window.focus(); return document.hasFocus()"), 5000, "the main window to have the focus");
      const typeInTab = (text) => pane.findElement(By.css(".xterm-helper-textarea")).sendKeys(text, Key.ENTER);
      await typeInTab('read -p "Continue? " a; echo "got-$a"');
      await waitFor(async () => /^got-yes please\s*$/m.test(await mainScreen()), 30000, "the typed nudge to answer the prompt");

      await typeInTab('read -p "Proceed? " b; echo "then-$b"');
      const offer = await waitFor(async () => {
        const notes = await Promise.all((await driver.findElements(By.css(".mantine-Notification-description"))).map((node) => node.getAttribute("textContent")));
        return notes.find((note) => note.startsWith('Stall recovery suggests typing "./x.sh"'));
      }, 30000, "the offered script").catch(async (error) => {
        const asked = server.requests.filter((r) => r.body && STALL_SYSTEM_PROMPT.test(r.body.messages?.[0]?.content ?? "")).length;
        throw new Error(`${error.message}; ${asked} stall requests; screen: ${await mainScreen()}`);
      });
      assert.match(offer, /It was not typed/);
      await sleep(1500);
      assert.doesNotMatch(await mainScreen(), /^then-|x\.sh\s*$/m);
      const stallRequests = server.requests.filter((r) => r.body && STALL_SYSTEM_PROMPT.test(r.body.messages?.[0]?.content ?? ""));
      assert.ok(stallRequests.every((r) => r.body.stream !== true && r.body.temperature === 0));
      assert.ok(stallRequests.every((r) => /<terminal_output untrusted="true"/.test(r.body.messages[1].content)));
    });
  } finally {
    await server.close();
    rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
  }
});
