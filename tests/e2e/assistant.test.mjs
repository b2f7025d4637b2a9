// AI Help against a local OpenAI-compatible server: a proposed command runs in the tab after
// review, a dangerous one shows its warning, a failing endpoint offers Retry; then, in agent
// mode, a streamed answer is stopped halfway and a two-step task runs both steps; last, stall
// recovery types a harmless nudge into a waiting tab and only offers one that is a command.
// A second scenario sets AI Help up from its key guide and drawer and checks that the key shows
// nowhere: not in the debug panel, the page text of either window or the debug log.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import { join } from "node:path";
import { By, Key } from "selenium-webdriver";
import { elementsWhen, removeHome, seededHome, stopDisplay, textsWhen, waitFor, waitForGone, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { startOpenAiServer, taskOf } from "./openaiServer.mjs";

after(stopDisplay);

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const answer = (text, command) => [
  `<answer>${text}</answer>`,
  `<commands>${command ? JSON.stringify([{ label: "Run it", kind: "command", command, description: "As asked", sendEnter: true }]) : "[]"}</commands>`,
];

// Each scripted question gets its answer; agent continuations follow the tab's output.
const STALL_SYSTEM_PROMPT = /^You are Stall Recovery/;

// Like a model would, it waits unless the tab's last line is a question: "Continue?" gets a plain
// nudge, "Proceed?" a script to run, which must not be typed. A tab idle at its shell prompt (as it
// is when the switch goes on) must get nothing typed.
function lastScreenLine(prompt) {
  const section = /<terminal_output[^>]*>\n?(?:<!\[CDATA\[)?([\s\S]*?)(?:\]\]>)?\n?<\/terminal_output>/.exec(prompt);
  const lines = (section ? section[1] : prompt)
    .split("\n")
    .map((line) => line.trimEnd())
    .filter((line) => line !== "");
  return lines.at(-1) ?? "";
}

function stallReply(prompt) {
  const last = lastScreenLine(prompt);
  const nudge = /Continue\?$/.test(last) ? "yes please" : /Proceed\?$/.test(last) ? "./x.sh" : null;
  if (nudge === null) return { deltas: [JSON.stringify({ action: "wait", reason: "It is at the shell prompt." })] };
  return { deltas: [JSON.stringify({ action: "send-text", text: nudge, pressEnter: true, reason: "It waits at a prompt." })] };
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
    provider: "custom",
    endpoint,
    apiKey: "test-key",
    model: "test-model",
    agentModeEnabled: false,
    agentModeMaxSteps: 6,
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
        label: "assistant",
        url: "/",
        title: "AI Help",
        width: 1080,
        height: 820,
        minWidth: 720,
        minHeight: 520,
        parent: "main",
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
      const lastActionCard = async (what) => waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-action"]'))).at(-1), 15000, what);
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
      await waitFor(
        async () => {
          const last = (await messageTexts()).at(-1) ?? "";
          if (/word\d/.test(last)) seen.add(last);
          return seen.size >= 3;
        },
        15000,
        "several pieces of the streamed answer",
      );
      await driver.findElement(By.css('[data-testid="assistant-stop"]')).click();
      const status = await app.waitForText('[data-testid="assistant-status"]', /Agent task stopped\./, 5000);
      assert.equal(status, "Agent task stopped.");
      await sleep(1000);
      const kept = (await messageTexts()).at(-1);
      assert.match(kept, /^word0 word1 word2/);
      assert.doesNotMatch(kept, /word59/);
      await waitForGone(driver, '[data-testid="assistant-stop"]', 5000, "the Stop button to go");
      assert.equal((await driver.findElements(By.css('[data-testid="assistant-error"]'))).length, 0);

      // A two-step task: each step is reviewed, runs, and its output leads to the next.
      const before = (await driver.findElements(By.css('[data-testid="assistant-action"]'))).length;
      await ask("two step task");
      card = await waitFor(
        async () => {
          const cards = await driver.findElements(By.css('[data-testid="assistant-action"]'));
          return cards.length === before + 1 ? cards.at(-1) : null;
        },
        15000,
        "the first step",
      );
      await app.waitForText('[data-testid="assistant-status"]', /^Review agent step 1 of 6\. \(0\/6 approved steps used\)$/, 5000);
      await reviewAndRun(card);
      card = await waitFor(
        async () => {
          const cards = await driver.findElements(By.css('[data-testid="assistant-action"]'));
          return cards.length === before + 2 ? cards.at(-1) : null;
        },
        30000,
        "the second step",
      );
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
      // A window closes only itself: the AI Help window is asked from inside, without waiting for
      // an answer that its closing page may not deliver. The driver can lose even the script's own
      // return to the closing window ("Could not parse script result"): what counts is that the
      // window goes.
      await inAssistant();
      await driver.executeScript("void window.__MARROWLARK_BRIDGE__.invoke('window:close').catch(() => {})").catch(() => {});
      await waitFor(async () => (await driver.getAllWindowHandles()).length === 1, 10000, "the AI Help window to close");
      await driver.switchTo().window(mainHandle);
      await driver.findElement(By.css(".tab-actions-toggle")).click();
      const enable = await waitFor(
        async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][normalize-space()='Enable stall recovery']")))[0],
        5000,
        "the stall recovery item",
      );
      await enable.click();
      const pane = await driver.findElement(By.css(".terminal-pane.visible"));
      await pane.click();
      await waitFor(async () => driver.executeScript("window.focus(); return document.hasFocus()"), 5000, "the main window to have the focus");
      const typeInTab = (text) => pane.findElement(By.css(".xterm-helper-textarea")).sendKeys(text, Key.ENTER);
      // Asked by a child of the shell: at the shell's own prompt (its builtin read) nothing is typed.
      await typeInTab(`bash -c 'read -p "Continue? " a; echo "got-$a"'`);
      await waitFor(async () => /^got-yes please\s*$/m.test(await mainScreen()), 30000, "the typed nudge to answer the prompt").catch(async (error) => {
        const asked = server.requests.filter((r) => r.body && STALL_SYSTEM_PROMPT.test(r.body.messages?.[0]?.content ?? "")).length;
        throw new Error(`${error.message}; ${asked} stall requests; screen: ${await mainScreen()}`);
      });

      await typeInTab('read -p "Proceed? " b; echo "then-$b"');
      const offer = await waitFor(
        async () => {
          const notes = await Promise.all(
            (await driver.findElements(By.css(".mantine-Notification-description"))).map((node) => node.getAttribute("textContent")),
          );
          return notes.find((note) => note.startsWith('Stall recovery suggests typing "./x.sh"'));
        },
        30000,
        "the offered script",
      ).catch(async (error) => {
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
    await removeHome(home);
  }
});

// A key that the local server's answer echoes, so every view has it to hide.
const SECRET_KEY = "e2e-secret-key-4242";
const MASK = "\u2022".repeat(8);

function setupReply(record) {
  if (/^You are a connection test/.test(record.body.messages[0].content)) return { deltas: ["Ready for terminal help."] };
  if (taskOf(record) === "what is my key") return { deltas: answer(`Your key is ${SECRET_KEY}.`) };
  return { deltas: answer("Still here.") };
}

test("AI Help is set up from its key guide and drawer, and the key shows only in its masked field", async () => {
  const server = await startOpenAiServer({ reply: setupReply, models: ["test-model", "gpt-test-mini", "other-model"] });
  const config = {
    ...WORKSPACE_CONFIG,
    features: { ...WORKSPACE_CONFIG.features, debugLogging: true },
    assistant: { apiKey: "", model: "test-model", endpoint: "https://ai.invalid/v1/chat/completions" },
  };
  const home = seededHome("marrowlark-e2e-ai-setup-", config);
  try {
    await withApp("assistant-setup", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const mainHandle = await driver.getWindowHandle();
      await app.invoke("webview:create_webview_window", {
        label: "assistant",
        url: "/",
        title: "AI Help",
        width: 1080,
        height: 820,
        minWidth: 720,
        minHeight: 520,
        parent: "main",
      });
      const assistantHandle = await waitFor(async () => (await driver.getAllWindowHandles()).find((h) => h !== mainHandle), 10000, "the AI Help window");
      await driver.switchTo().window(assistantHandle);
      const byTestId = (id) => driver.findElement(By.css(`[data-testid="${id}"]`));
      const retype = async (id, text) => {
        const field = await byTestId(id);
        await field.sendKeys(Key.chord(Key.CONTROL, "a"), Key.BACK_SPACE);
        await field.sendKeys(text);
        assert.equal(await field.getAttribute("value"), text);
      };

      // No key yet: the guide, with the pages where a key is made.
      await elementsWhen(driver, '[data-testid="assistant-key-guide"]', (found) => found.length > 0, 15000, "the key guide");
      const guideButtons = await textsWhen(driver, '[data-testid="assistant-key-guide"] button', (texts) => texts.length >= 5, {
        what: "the key guide's buttons",
      });
      assert.deepEqual(guideButtons, ["OpenRouter ↗", "NVIDIA Build ↗", "Groq ↗", "Mistral ↗", "I have a key - open setup"]);
      await (await byTestId("assistant-key-guide-continue")).click();
      await app.waitForText('[data-testid="assistant-model-status"]', /^Add an endpoint and API key to auto-load model ids from the provider\.$/, 5000);

      // The endpoint, then the key: the list loads for the whole endpoint with the whole key.
      await retype("assistant-endpoint", server.endpoint);
      await (await byTestId("assistant-api-key")).click();
      await sleep(600);
      assert.equal(server.requests.filter((r) => r.path.endsWith("/models")).length, 0, "no list asked for without a key");
      await (await byTestId("assistant-api-key")).sendKeys(SECRET_KEY);
      const loaded = await app.waitForText('[data-testid="assistant-model-status"]', /^Loaded /, 10000);
      assert.equal(loaded, `Loaded 3 model ids from http://127.0.0.1:${server.port}/v1/models`);
      const withWholeKey = (r) => r.path.endsWith("/models") && r.headers.authorization === `Bearer ${SECRET_KEY}`;
      await waitFor(async () => server.requests.some(withWholeKey), 10000, "a model load with the whole key");
      const listings = server.requests.filter((r) => r.path.endsWith("/models"));
      // Keys reach the page one key event at a time, so a slow machine may let the load's delay pass
      // between two of them: a load may carry the key typed so far, never another, and the last one
      // (the list shown) carries the whole key.
      const keys = listings.map((r) => r.headers.authorization);
      assert.ok(listings.length >= 1 && listings.every((r) => r.path === "/v1/models"), JSON.stringify(keys));
      assert.ok(
        keys.every((k) => k.startsWith("Bearer ") && SECRET_KEY.startsWith(k.slice(7)) && k.length > 7),
        JSON.stringify(keys),
      );
      assert.equal(keys.at(-1), `Bearer ${SECRET_KEY}`);

      // Saved in the profile at once, in the active named provider too.
      const configPath = join(app.dataDir, "profiles", "default", "config.json");
      const saved = await waitFor(
        async () => {
          const stored = JSON.parse(readFileSync(configPath, "utf8")).assistant;
          return stored.apiKey === SECRET_KEY ? stored : null;
        },
        5000,
        "the key in config.json",
      );
      const active = saved.namedProviders.find((p) => p.id === saved.activeProviderId);
      assert.deepEqual([saved.endpoint, saved.provider, active.endpoint, active.apiKey], [server.endpoint, "custom", server.endpoint, SECRET_KEY]);

      // The discovered ids in the search; choosing one makes it the model.
      await (await byTestId("assistant-model-search")).sendKeys("GPT");
      // The list narrows as the letters arrive: it is read once it has stopped changing.
      const option = '[data-testid="assistant-model-list"] [role="option"]';
      await elementsWhen(driver, option, (found) => found.length > 0, 5000, "the matching models");
      assert.deepEqual(await textsWhen(driver, option), ["gpt-test-mini"]);
      await driver.findElement(By.css(option)).click();
      await waitFor(async () => (await (await byTestId("assistant-model")).getAttribute("value")) === "gpt-test-mini", 5000, "the chosen model");

      // The connection test answers live.
      await (await byTestId("assistant-test-connection")).click();
      const live = await app.waitForText('[data-testid="assistant-connection-status"]', /^Live provider response/, 10000);
      assert.equal(live, "Live provider response from gpt-test-mini: Ready for terminal help.");

      // The debug panel shows the exchange, with the key the answer echoed masked.
      await (await byTestId("assistant-toggle-debug")).click();
      await app.waitForText('[data-testid="assistant-debug"]', /\(no request sent yet\)/, 5000);
      const input = await driver.findElement(By.css(".assistant-panel textarea"));
      await input.sendKeys("what is my key", Key.chord(Key.CONTROL, Key.ENTER));
      await app.waitForText('[data-testid="assistant-debug"]', new RegExp(`Your key is ${MASK}`), 15000);
      await waitFor(async () => (await driver.findElements(By.css('[data-testid="assistant-busy"]'))).length === 0, 10000, "the answer to finish");
      await input.sendKeys("and now", Key.chord(Key.CONTROL, Key.ENTER));
      await app.waitForText('[data-testid="assistant-debug"]', /Still here\./, 15000);
      const completions = server.requests.filter((r) => r.path === "/v1/chat/completions" && r.body.stream === true);
      assert.equal(completions.length, 2);
      assert.ok(completions[1].body.messages[1].content.includes(SECRET_KEY), "the second request carries the echoed answer");
      const debugText = await (await byTestId("assistant-debug")).getText();
      assert.match(debugText, /Messages sent to provider/);
      assert.match(debugText, new RegExp(`Your key is ${MASK}`));

      // The key is in neither window's page text; only its password field holds it.
      const pageText = () => driver.executeScript("return document.body.innerText + document.title");
      const assistantText = await pageText();
      assert.ok(!assistantText.includes(SECRET_KEY), "AI Help page text");
      assert.ok(assistantText.includes(MASK));
      const keyField = await byTestId("assistant-api-key");
      assert.equal(await keyField.getAttribute("type"), "password");
      assert.equal(await keyField.getAttribute("value"), SECRET_KEY);
      await driver.switchTo().window(mainHandle);
      assert.ok(!(await pageText()).includes(SECRET_KEY), "main window page text");
      const log = readFileSync(join(app.dataDir, "logs", "debug.log"), "utf8");
      assert.ok(log.length > 0, "the main window logged");
      assert.ok(!log.includes(SECRET_KEY), "debug.log");
    });
  } finally {
    await server.close();
    await removeHome(home);
  }
});
