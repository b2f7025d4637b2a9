// What an AI reply may type: a "type only" command that carries a control character (here Ctrl+O,
// which makes bash accept the line) is refused with its reason and never reaches the shell, while
// a plain one beside it is typed as before.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync } from "node:fs";
import { join } from "node:path";
import { By } from "selenium-webdriver";
import { removeHome, seededHome, sleep, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { startOpenAiServer, taskOf } from "./openaiServer.mjs";

after(stopDisplay);

// Long enough for bash to have run a line it was made to accept.
const SHELL_SETTLE_MS = 1500;

test("a type-only command holding Ctrl+O is refused and leaves no file behind", async () => {
  let target = "";
  const server = await startOpenAiServer({
    reply: (record) => {
      if (taskOf(record) !== "make a file") return { deltas: ["<answer>No.</answer><commands>[]</commands>"] };
      const actions = [
        { label: "Make it", kind: "command", command: `touch ${target}\u000f`, sendEnter: false },
        { label: "Type it", kind: "command", command: "echo typed-ok", sendEnter: false },
      ];
      // JSON.stringify writes U+000F as the escape \u000f, as a model's JSON would.
      return { deltas: [`<answer>Here you go.</answer><commands>${JSON.stringify(actions)}</commands>`] };
    },
  });
  const endpoint = server.endpoint;
  const assistant = {
    provider: "custom",
    endpoint,
    apiKey: "test-key",
    model: "test-model",
    namedProviders: [{ id: "local", name: "Local", endpoint, apiKey: "test-key", model: "test-model" }],
    activeProviderId: "local",
  };
  const home = seededHome("marrowlark-e2e-assistant-safety-", { ...WORKSPACE_CONFIG, assistant });
  target = join(home, "made-by-ctrl-o");
  try {
    await withApp("assistant-safety", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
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
      await app.waitForText('[data-testid="assistant-terminal"]', /term1 · /, 15000);

      const input = await driver.findElement(By.css(".assistant-panel textarea"));
      await input.sendKeys("make a file");
      await driver.findElement(By.css('[data-testid="assistant-ask"]')).click();
      const cards = await waitFor(
        async () => {
          const found = await driver.findElements(By.css('[data-testid="assistant-action"]'));
          return found.length === 2 ? found : null;
        },
        15000,
        "the two actions",
      );

      const [refused, plain] = cards;
      assert.equal(
        await refused.findElement(By.css('[data-testid="assistant-action-refused"]')).getAttribute("textContent"),
        "The proposed command contains control characters and was not typed.",
      );
      assert.equal(await refused.findElement(By.css('[data-testid="assistant-action-preview"]')).getAttribute("textContent"), `touch ${target}\\u000f`);
      const refusedButton = await refused.findElement(By.css('[data-testid="assistant-action-button"]'));
      // Pressed anyway, should the button be enabled.
      if (await refusedButton.isEnabled()) await refusedButton.click();
      await sleep(SHELL_SETTLE_MS);

      await inAssistant();
      await plain.findElement(By.css('[data-testid="assistant-action-button"]')).click();
      const screen = await waitFor(
        async () => {
          const text = await mainScreen();
          return /echo typed-ok/.test(text) ? text : null;
        },
        15000,
        "the plain command typed into the tab",
      );
      await sleep(SHELL_SETTLE_MS);
      assert.equal(existsSync(target), false, "the refused command ran");
      assert.doesNotMatch(screen, /made-by-ctrl-o/);
    });
  } finally {
    await server.close();
    await removeHome(home);
  }
});
