// Starts the real marrowlark binary under Xvfb through WebKitWebDriver and hands out a
// selenium-webdriver session on its main window.
import { spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, Capabilities, By, until } from "selenium-webdriver";

const here = dirname(fileURLToPath(import.meta.url));
export const repoRoot = resolve(here, "../..");
export const binary = process.env.MARROWLARK_BINARY ?? join(repoRoot, "build/release/marrowlark");
// The same program built for the local stand-in of the product site (tests/site/testSite.mjs).
export const siteTestBinary = process.env.MARROWLARK_SITE_TEST_BINARY ?? join(repoRoot, "build/release/marrowlark-site-test");
const artifacts = join(here, "artifacts");

function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
  });
}

async function waitForPort(port, child, timeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver exited with ${child.exitCode}`);
    try {
      const response = await fetch(`http://127.0.0.1:${port}/status`);
      if (response.ok) return;
    } catch {
      // not listening yet
    }
    await new Promise((r) => setTimeout(r, 50));
  }
  throw new Error("WebKitWebDriver did not start");
}

/** The program's own process among those that run with `home` (not its web processes). */
function programProcess(home, program) {
  const wanted = realpathSync(program);
  const own = (pid) => {
    try {
      return realpathSync(`/proc/${pid}/exe`) === wanted;
    } catch {
      return false;
    }
  };
  return processesWithHome(home).find(own) ?? null;
}

let xvfb = null;
export async function display() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  if (xvfb) return xvfb.display;
  const child = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "pipe", "ignore"],
  });
  const number = await new Promise((resolveNumber, reject) => {
    child.stdout.once("data", (data) => resolveNumber(String(data).trim()));
    child.once("exit", (code) => reject(new Error(`Xvfb exited with ${code}`)));
  });
  xvfb = { child, display: `:${number}` };
  process.on("exit", () => child.kill());
  return xvfb.display;
}

export function stopDisplay() {
  if (xvfb) xvfb.child.kill();
  xvfb = null;
}

/** Starts the program with its own temporary HOME; `env` adds to the environment. */
export async function startApp({ env = {}, home, program = binary } = {}) {
  const homeDir = home ?? mkdtempSync(join(tmpdir(), "marrowlark-e2e-"));
  const port = await freePort();
  const stderr = [];
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, DISPLAY: await display(), HOME: homeDir, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  driverProcess.stderr.on("data", (chunk) => stderr.push(String(chunk)));
  await waitForPort(port, driverProcess, 15000);

  const capabilities = new Capabilities();
  capabilities.setBrowserName("marrowlark");
  capabilities.set("webkitgtk:browserOptions", { binary: program, args: ["--automation"] });
  const driver = await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();

  const app = {
    driver,
    home: homeDir,
    dataDir: join(homeDir, ".marrowlark"),
    stderr: () => stderr.join(""),
    /** The program's process id (null once it is gone). */
    pid: () => programProcess(env?.HOME ?? homeDir, program),
    /** Calls a host command from the page; answers {ok, value} or {ok:false, error}. */
    async invoke(cmd, args) {
      return driver.executeAsyncScript(
        `const done = arguments[arguments.length - 1];
         window.__MARROWLARK_BRIDGE__.invoke(arguments[0], arguments[1]).then(
           (value) => done({ ok: true, value }),
           (error) => done({ ok: false, error, type: typeof error }));`,
        cmd,
        args,
      );
    },
    async text(selector, timeoutMs = 10000) {
      const element = await driver.wait(until.elementLocated(By.css(selector)), timeoutMs);
      return element.getText();
    },
    // Looks the element up again on every poll (a re-render may replace it) and, on a timeout,
    // says what it last showed.
    async waitForText(selector, pattern, timeoutMs = 10000) {
      let seen = "(no such element)";
      try {
        return await waitFor(async () => {
          const element = (await driver.findElements(By.css(selector)))[0];
          if (element === undefined) return null;
          seen = await element.getText().catch(() => seen);
          return pattern.test(seen) ? seen : null;
        }, timeoutMs, `${selector} to match ${pattern}`);
      } catch (error) {
        throw new Error(`${error.message}; it showed: ${JSON.stringify(seen)}`);
      }
    },
    async screenshot(name) {
      mkdirSync(artifacts, { recursive: true });
      const png = await driver.takeScreenshot();
      const path = join(artifacts, `${name}.png`);
      writeFileSync(path, png, "base64");
      return path;
    },
    async stop() {
      try {
        await driver.quit();
      } catch {
        // the program may already be gone
      }
      driverProcess.kill();
      await new Promise((r) => (driverProcess.exitCode !== null ? r() : driverProcess.once("exit", r)));
      await endLeftovers(env?.HOME ?? homeDir);
      if (!home) rmSync(homeDir, { recursive: true, force: true, maxRetries: 50, retryDelay: 200 });
    },
  };
  return app;
}

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** How long the program's own children (web and network processes) get to go by themselves. */
const LEFTOVER_GRACE_MS = 3000;

// The processes that run with this home: the program and the web processes it started.
function processesWithHome(home) {
  const marker = `HOME=${home}`;
  const found = [];
  for (const entry of readdirSync("/proc")) {
    if (!/^\d+$/.test(entry) || Number(entry) === process.pid) continue;
    try {
      if (readFileSync(`/proc/${entry}/environ`, "latin1").split("\0").includes(marker)) found.push(Number(entry));
    } catch {
      // gone already, or not ours to read
    }
  }
  return found;
}

// A web process orphaned by the program's exit can go on writing into the home for minutes on a
// busy machine, so removing the home fails; what is left after a grace time is killed.
async function endLeftovers(home) {
  const deadline = Date.now() + LEFTOVER_GRACE_MS;
  while (processesWithHome(home).length > 0 && Date.now() < deadline) await sleep(100);
  for (const pid of processesWithHome(home)) {
    try {
      process.kill(pid, "SIGKILL");
    } catch {
      // ended meanwhile
    }
  }
}

/** How long a started workspace may take to show its first tab. */
const FIRST_TAB_TIMEOUT_MS = 20000;
/** After the first tab, how long the contact question may take to come up before it counts as answered. */
const CONTACT_QUESTION_GRACE_MS = 1500;
/** How long the contact question may take to leave once answered. */
const CONTACT_QUESTION_CLOSE_MS = 10000;

// While the page settles, a lookup can meet a node that just went away; null means "look again".
const lookUp = (driver, css) => driver.findElements(By.css(css)).catch(() => null);

/**
 * Runs `action` on the element `css` finds, looking it up again when a re-render replaced the node
 * between the lookup and the action (a StaleElementReferenceError), until `timeoutMs`.
 */
export async function onElement(driver, css, action, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const element = await driver.wait(until.elementLocated(By.css(css)), Math.max(1, deadline - Date.now()));
    try {
      return await action(element);
    } catch (error) {
      if (error?.name !== "StaleElementReferenceError" || Date.now() > deadline) throw error;
    }
  }
}

/**
 * Answers the once-asked contact question with "Do not share email" when it comes up with the
 * first tab, so the scenario meets the workspace without a modal over it. A home whose question
 * was answered in an earlier start shows none; a start held by the first-run language question
 * has no tab yet, and its scenario calls this again once it has answered that.
 */
export async function skipContactQuestion(app) {
  const { driver } = app;
  const first = await waitFor(
    async () => (await driver.findElements(By.css(".tab-button, .first-run-language-dialog")))[0],
    FIRST_TAB_TIMEOUT_MS,
    "the first tab or the language question",
  ).catch(() => null);
  if (!first || (await first.getAttribute("class")).includes("first-run-language-dialog")) return false;
  const deadline = Date.now() + CONTACT_QUESTION_GRACE_MS;
  while (Date.now() < deadline) {
    const [skip] = (await lookUp(driver, '[data-testid="contact-preferences-skip"]')) ?? [];
    if (skip) {
      // Clicked from the page, so the tour's overlay above it does not catch the click.
      await waitFor(async () => {
        const found = await lookUp(driver, '[data-testid="contact-preferences-skip"]');
        if (found === null) return false;
        const [button] = found;
        if (!button) return true;
        await driver.executeScript("arguments[0].click()", button).catch(() => {});
        return false;
      }, CONTACT_QUESTION_CLOSE_MS, "the contact question to close");
      return true;
    }
    await sleep(100);
  }
  return false;
}

/**
 * Runs `body` with a started program; on failure keeps a screenshot named after the scenario. A
 * seeded home (one with a workspace) gets its contact question answered first, unless
 * `contactQuestion` is "keep".
 */
export async function withApp(name, options, body) {
  const app = await startApp(options);
  try {
    if (options?.home && options.contactQuestion !== "keep") await skipContactQuestion(app);
    await body(app);
  } catch (error) {
    try {
      const path = await app.screenshot(name);
      console.error(`screenshot kept at ${path}`);
    } catch {
      // no window to capture
    }
    console.error(app.stderr());
    throw error;
  } finally {
    await app.stop();
  }
}

// A profile that has answered the language question and skips the splash and the tour, so a
// scenario starts at the terminal workspace.
export const WORKSPACE_CONFIG = {
  localization: { mode: "system", manualLocale: "en", firstRunLanguageConfirmed: true },
  features: { gpuAcceleration: false, bootSplashDismissed: true, appOnboardingCompleted: true },
};

/** A temporary home folder whose default profile holds `config`. */
export function seededHome(prefix, config = WORKSPACE_CONFIG) {
  const home = mkdtempSync(join(tmpdir(), prefix));
  const profile = join(home, ".marrowlark", "profiles", "default");
  mkdirSync(profile, { recursive: true });
  writeFileSync(join(profile, "config.json"), JSON.stringify(config));
  return home;
}

/** Polls `predicate` every 100 ms until it answers something truthy, which it returns. */
export async function waitFor(predicate, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    const value = await predicate();
    if (value) return value;
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`timed out waiting for ${what}`);
}
