// Stall recovery against a local model that always proposes a plain, harmless nudge: a tab idle at
// its own shell prompt is only offered it (a line typed there would be a command), while a
// program in the tab that asks a question gets it typed as its answer.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { startOpenAiServer } from "./openaiServer.mjs";

after(stopDisplay);

const STALL_SYSTEM_PROMPT = /^You are Stall Recovery/;

// The last non-blank line of the terminal output the prompt shows the model.
function lastScreenLine(prompt) {
  const section = /<terminal_output[^>]*>\n?(?:<!\[CDATA\[)?([\s\S]*?)(?:\]\]>)?\n?<\/terminal_output>/.exec(prompt);
  const lines = (section ? section[1] : prompt)
    .split("\n")
    .map((line) => line.trimEnd())
    .filter((line) => line !== "");
  return lines.at(-1) ?? "";
}

// "Continue?" gets "yes please"; anything else, the bare shell prompt included, "done yet?".
function stallReply(record) {
  if (!STALL_SYSTEM_PROMPT.test(record.body.messages[0].content)) return { status: 500, body: "not a stall request" };
  const text = /Continue\?$/.test(lastScreenLine(record.body.messages[1].content)) ? "yes please" : "done yet?";
  return { deltas: [JSON.stringify({ action: "send-text", text, pressEnter: true, reason: "It looks stalled." })] };
}

test("stall recovery offers a nudge at the shell's own prompt and types one only into a program's question", async () => {
  const server = await startOpenAiServer({ reply: stallReply });
  const endpoint = server.endpoint;
  const assistant = {
    provider: "custom",
    endpoint,
    apiKey: "test-key",
    model: "test-model",
    namedProviders: [{ id: "local", name: "Local", endpoint, apiKey: "test-key", model: "test-model" }],
    activeProviderId: "local",
    idleDetection: { enabled: true, mode: "text", providerId: "local", model: "", idleSeconds: 2, contextLineLimit: 80 },
  };
  const home = seededHome("marrowlark-e2e-stall-safety-", { ...WORKSPACE_CONFIG, assistant });
  try {
    await withApp("stall-safety", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
      const { driver } = app;
      await waitFor(async () => (await driver.findElements(By.css(".terminal-pane.visible .xterm-rows"))).length > 0, 15000, "the first tab");
      const screen = async () => {
        const text = await driver.executeScript(
          "return Array.from(document.querySelectorAll('.terminal-pane.visible .xterm-rows > *'), (row) => row.textContent).join('\\n')",
        );
        return text.replace(/\u00a0/g, " ");
      };
      const offers = async () =>
        Promise.all((await driver.findElements(By.css(".mantine-Notification-description"))).map((node) => node.getAttribute("textContent")));
      const stallRequests = () => server.requests.filter((r) => r.body && STALL_SYSTEM_PROMPT.test(r.body.messages?.[0]?.content ?? "")).length;
      const explain = async (error) => {
        throw new Error(`${error.message}; ${stallRequests()} stall requests; screen: ${await screen()}`);
      };

      const pane = await driver.findElement(By.css(".terminal-pane.visible"));
      const typeInTab = (text) => pane.findElement(By.css(".xterm-helper-textarea")).sendKeys(text, Key.ENTER);
      await waitFor(async () => /\S/.test(await screen()), 15000, "a shell prompt");
      await pane.click();
      await typeInTab("echo ready-$((2+3))");
      await waitFor(async () => /^ready-5\s*$/m.test(await screen()), 15000, "the shell to answer");

      await driver.findElement(By.css(".tab-actions-toggle")).click();
      const enable = await waitFor(
        async () => (await driver.findElements(By.xpath("//*[@role='menuitem'][normalize-space()='Enable stall recovery']")))[0],
        5000,
        "the stall recovery item",
      );
      await enable.click();
      await pane.click();
      await waitFor(async () => driver.executeScript("window.focus(); return document.hasFocus()"), 5000, "the main window to have the focus");

      // Idle at its own prompt: the plain nudge is offered, and the decision to offer it is the
      // decision not to type it, so the screen holds no trace of it.
      const offer = await waitFor(
        async () => (await offers()).find((note) => note.startsWith('Stall recovery suggests typing "done yet?"')),
        30000,
        "the offered nudge",
      ).catch(explain);
      assert.match(offer, /It was not typed/);
      assert.doesNotMatch(await screen(), /done yet|command not found|syntax error/);

      // A program that asks a question (a child of the shell, which then holds the terminal) gets
      // the nudge as its answer.
      await typeInTab(`bash -c 'read -p "Continue? " a; echo "got-$a"'`);
      await waitFor(async () => /^got-yes please\s*$/m.test(await screen()), 30000, "the typed nudge to answer the question").catch(explain);
      assert.doesNotMatch(await screen(), /done yet|command not found|syntax error/);
    });
  } finally {
    await server.close();
    await removeHome(home);
  }
});
