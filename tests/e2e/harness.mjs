// Starts the real marrowlark binary under Xvfb through WebKitWebDriver and hands out a
// selenium-webdriver session on its main window, made steady (see `steady`).
import { AsyncLocalStorage } from "node:async_hooks";
import { execFileSync, spawn } from "node:child_process";
import { mkdtempSync, mkdirSync, readdirSync, readFileSync, realpathSync, writeFileSync, rmSync } from "node:fs";
import { createServer } from "node:net";
import { createRequire } from "node:module";
import { tmpdir } from "node:os";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { Builder, Capabilities, By, Condition, WebElement, WebElementCondition, WebElementPromise, error as webdriverError, until } from "selenium-webdriver";
import { Command, Name } from "selenium-webdriver/lib/command.js";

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
      const { port } = /** @type {import("node:net").AddressInfo} */ (server.address());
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

/** @type {{ child: import("node:child_process").ChildProcess, display: string } | null} */
let xvfb = null;
/** @type {Promise<string> | null} */
let starting = null;
export async function display() {
  if (process.env.DISPLAY) return process.env.DISPLAY;
  if (xvfb) return xvfb.display;
  // Callers that ask at once (a scenario watching the screen while the program starts) share one
  // server: a second one would be left running and keep the scenario's process alive.
  starting ??= startDisplay().finally(() => (starting = null));
  return starting;
}

async function startDisplay() {
  // No reset when the last client leaves: a scenario that starts programs one after another would
  // otherwise connect while the server resets.
  const child = spawn("Xvfb", ["-displayfd", "1", "-screen", "0", "1920x1080x24", "-nolisten", "tcp", "-noreset"], {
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

/**
 * Starts the program with its own temporary HOME; `env` adds to the environment.
 * @param {{ env?: Record<string, string | undefined>, home?: string, program?: string }} [options]
 */
export async function startApp({ env = {}, home, program = binary } = {}) {
  const homeDir = home ?? mkdtempSync(join(tmpdir(), "marrowlark-e2e-"));
  const port = await freePort();
  const stderr = [];
  const driverProcess = spawn("WebKitWebDriver", [`--port=${port}`], {
    env: { ...process.env, DISPLAY: await display(), HOME: homeDir, ...env },
    stdio: ["ignore", "ignore", "pipe"],
  });
  driverProcess.stderr.on("data", (chunk) => stderr.push(String(chunk)));
  const owned = { driverProcess, home: env?.HOME ?? homeDir };
  endOnCancel(owned);
  await waitForPort(port, driverProcess, 15000);

  const capabilities = new Capabilities();
  capabilities.setBrowserName("marrowlark");
  capabilities.set("webkitgtk:browserOptions", { binary: program, args: ["--automation"] });
  // Commands wait for the app's own document only, not for the load event, which a framed page
  // (a display tab, a feed the site stand-in is slow to answer) can hold back for minutes; every
  // step polls for what it needs anyway.
  capabilities.setPageLoadStrategy("eager");
  const driver = steady(await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build());
  await driver.manage().setTimeouts({ pageLoad: PAGE_LOAD_WAIT_MS });
  if (process.env.E2E_TRACE) console.error(`# session ${(await driver.getSession()).getId()} on driver port ${port}`);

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
        return await waitFor(
          async () => {
            const element = (await driver.findElements(By.css(selector)))[0];
            if (element === undefined) return null;
            seen = await element.getText().catch(() => seen);
            return pattern.test(seen) ? seen : null;
          },
          timeoutMs,
          `${selector} to match ${pattern}`,
        );
      } catch (error) {
        throw new Error(`${error.message}; it showed: ${JSON.stringify(seen)}`);
      }
    },
    async screenshot(name) {
      mkdirSync(artifacts, { recursive: true });
      const path = join(artifacts, `${name}.png`);
      // The driver's screenshot can go unanswered for good; the X server's picture of the screen
      // is taken instead.
      const png = await Promise.race([driver.takeScreenshot(), sleep(SCREENSHOT_TIMEOUT_MS).then(() => null)]);
      if (png !== null) writeFileSync(path, png, "base64");
      else execFileSync("import", ["-display", await display(), "-window", "root", path], { timeout: SCREENSHOT_TIMEOUT_MS });
      return path;
    },
    async stop() {
      try {
        await driver.quit();
      } catch {
        // the program may already be gone
      }
      driverProcess.kill();
      await new Promise((r) => (driverProcess.exitCode !== null ? r(undefined) : driverProcess.once("exit", r)));
      await endLeftovers(env?.HOME ?? homeDir);
      runningApps.delete(owned);
      if (!home) await removeHome(homeDir);
    },
  };
  return app;
}

/** The source of the accessibility checker, read once per scenario file. @type {string | null} */
let axeSource = null;

/** How long a check waits for the page's transitions to end before it reads the colours. */
const AXE_SETTLE_MS = 3000;

/**
 * Checks the document of the session's current window with axe-core and answers its violations,
 * each { id, impact, help, nodes: [{ target, summary }] }. `include` (a CSS selector) limits the
 * check to what it finds, such as an open menu; what `exclude` finds is left out. The checker goes
 * in through the session's own script execution, which is not a script of the page, so a content
 * policy of the page does not keep it out.
 * @param {import("selenium-webdriver").WebDriver} driver
 * @param {{ include?: string | null, exclude?: string[] }} [options]
 */
export async function accessibilityViolations(driver, options = {}) {
  const { include = null, exclude = [] } = options;
  axeSource ??= readFileSync(createRequire(import.meta.url).resolve("axe-core/axe.min.js"), "utf8");
  await driver.executeScript(`if (!window.axe) {\n${axeSource}\n}`);
  const answer = await driver.executeAsyncScript(
    `const [include, exclude, settleMs, done] = arguments;
     const context = include === null ? { exclude } : { include: [include], exclude };
     // A surface still fading in blends its colours with what lies below; wait for its transitions.
     const deadline = performance.now() + settleMs;
     const settled = new Promise((resolve) => {
       const step = () => {
         const moving = document.getAnimations().some((a) => a.playState === "running" && a.effect?.getTiming().iterations !== Infinity);
         if (!moving || performance.now() > deadline) resolve();
         else requestAnimationFrame(step);
       };
       step();
     });
     settled.then(() => window.axe.run(context, { resultTypes: ["violations"] })).then(
       (result) => done(result.violations.map((v) => ({
         id: v.id,
         impact: v.impact,
         help: v.help,
         nodes: v.nodes.map((node) => ({ target: node.target.join(" "), summary: node.failureSummary })),
       }))),
       (error) => done({ error: String(error?.message ?? error) }));`,
    include,
    exclude,
    AXE_SETTLE_MS,
  );
  if (!Array.isArray(answer)) throw new Error(`axe-core could not check the page: ${answer?.error}`);
  return answer;
}

/** How long a screenshot of a failed scenario may take. */
const SCREENSHOT_TIMEOUT_MS = 15000;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

/** What each started app owns until it is stopped: its driver and the processes of its home. */
const runningApps = new Set();
let endsOnCancel = false;

/**
 * The runner ends a scenario file that ran out of time with SIGTERM, while a command may still
 * wait on the driver, so `stop` never runs: the apps it started are then killed here.
 */
function endOnCancel(owned) {
  if (!endsOnCancel) {
    endsOnCancel = true;
    process.once("SIGTERM", () => {
      for (const { driverProcess, home } of runningApps) {
        driverProcess.kill("SIGKILL");
        for (const pid of processesWithHome(home)) {
          try {
            process.kill(pid, "SIGKILL");
          } catch {
            // ended meanwhile
          }
        }
      }
      stopDisplay();
      process.exit(143);
    });
  }
  runningApps.add(owned);
}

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

/** How long removing a home may go on while a late writer puts entries back into it. */
const REMOVE_HOME_MS = 15000;

/**
 * Removes a scenario's home once the processes that run with it are gone. A process that ends its
 * work late (a web process flushing its storage) can put an entry back while the tree is being
 * removed; the whole removal is then tried again, not only its last step, which `rmSync`'s own
 * retries repeat for minutes before they fail.
 * @param {string} home
 */
export async function removeHome(home) {
  await endLeftovers(home);
  const deadline = Date.now() + REMOVE_HOME_MS;
  for (;;) {
    try {
      rmSync(home, { recursive: true, force: true });
      return;
    } catch (error) {
      if (!["ENOTEMPTY", "EBUSY"].includes(/** @type {any} */ (error)?.code) || Date.now() > deadline) throw error;
      await sleep(200);
    }
  }
}

/** How long a started workspace may take to show its first tab. */
const FIRST_TAB_TIMEOUT_MS = 20000;
/** How long the contact question may take to come up once the first tab is there. */
const CONTACT_QUESTION_OPEN_MS = 15000;
/** Where the page keeps the contact question's answer (the question shows until it is given). */
const CONTACT_PREFERENCES_KEY = "marrowlark.contact-preferences.v1";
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
 * first tab, so the scenario meets the workspace without a modal over it. Whether it comes is read
 * from the page's stored answer, not guessed from how soon it shows: a home whose question was
 * answered in an earlier start shows none; a start held by the first-run language question has no
 * tab yet, and its scenario calls this again once it has answered that.
 */
export async function skipContactQuestion(app) {
  const { driver } = app;
  const first = await waitFor(
    async () => (await driver.findElements(By.css(".tab-button, .first-run-language-dialog")))[0],
    FIRST_TAB_TIMEOUT_MS,
    "the first tab or the language question",
  ).catch(() => null);
  if (!first || (await first.getAttribute("class")).includes("first-run-language-dialog")) return false;
  const answered = await driver.executeScript(
    "try { return JSON.parse(localStorage.getItem(arguments[0]) ?? 'null')?.onboardingComplete === true; } catch { return false; }",
    CONTACT_PREFERENCES_KEY,
  );
  if (answered) return false;
  const skip = '[data-testid="contact-preferences-skip"]';
  // The question follows the guided tour (shown when the profile's settings start afresh): the
  // tour is skipped when it stands in the way.
  const tourSkip = ".app-onboarding-tour .app-onboarding-close";
  await waitFor(
    async () => {
      if ((await lookUp(driver, skip))?.length > 0) return true;
      const [tour] = (await lookUp(driver, tourSkip)) ?? [];
      if (tour) await driver.executeScript("arguments[0].click()", tour).catch(() => {});
      return false;
    },
    CONTACT_QUESTION_OPEN_MS,
    "the contact question",
  );
  // Clicked from the page, so the tour's overlay above it does not catch the click.
  await waitFor(
    async () => {
      const found = await lookUp(driver, skip);
      if (found === null) return false;
      const [button] = found;
      if (!button) return true;
      await driver.executeScript("arguments[0].click()", button).catch(() => {});
      return false;
    },
    CONTACT_QUESTION_CLOSE_MS,
    "the contact question to close",
  );
  return true;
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
    console.error(`${name} failed: ${error?.stack ?? error}`);
    if (process.env.E2E_HOLD_MS) await sleep(Number(process.env.E2E_HOLD_MS));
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

/**
 * Polls `predicate` until it answers something truthy, which it returns. A node that went away
 * while the predicate looked at it, or one not drawn yet, counts as "not yet". On a timeout the
 * error says what the last poll saw: the lookups and reads it made and what it answered.
 */
export async function waitFor(predicate, timeoutMs, what) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    /** @type {{ seen: string[] }} */
    const poll = { seen: [] };
    let value;
    try {
      value = await polling.run(poll, predicate);
      if (value) return value;
      poll.seen.push(`answered ${describe(value)}`);
    } catch (error) {
      if (!TRANSIENT.some((kind) => error instanceof kind)) throw error;
      poll.seen.push(`${error.name}: ${error.message}`);
    }
    if (Date.now() >= deadline) {
      throw new webdriverError.TimeoutError(`timed out waiting for ${what}; last saw: ${poll.seen.slice(-MAX_SEEN).join("; ")}`);
    }
    await sleep(POLL_MS);
  }
}

// ---------------------------------------------------------------------------------------------
// The steady page. One rule for every lookup, click, text read and wait a scenario makes, set in
// the session's command path so that no scenario needs to remember it:
// - a lookup of one element waits for the page to draw it; inside a wait it looks once, as the
//   wait polls anyway;
// - a list is read only once two reads in a row agree (outside a wait; a wait says itself what
//   the step needs, and `elementsWhen`/`textsWhen` read a list once it holds that);
// - a node that went stale (a re-render replaced it) is looked up again the way it was found,
//   and the command is sent again; a lookup that meets a node being removed is simply repeated;
// - a click waits until its element has stopped moving (see `untilStill`);
// - a click or keystroke that an overlay or an opening transition is in the way of is tried again;
// - a wait treats those races as "not yet" and, when it gives up, says what it last saw.
// ---------------------------------------------------------------------------------------------

/** How long a lookup of one element waits for the page to draw it. */
const LOOKUP_TIMEOUT_MS = 10000;
/** How long a node that went stale may take to be found again. */
const RELOOKUP_TIMEOUT_MS = 5000;
/** How long a click or keystroke is tried again while something else is in its way. */
const INTERACTION_TIMEOUT_MS = 5000;
/** A list is read again this long after the last read until two reads agree… */
const LIST_SETTLE_MS = 150;
/** …but for no longer than this: a list that keeps changing is then taken as last read. */
const LIST_SETTLE_LIMIT_MS = 3000;
/** The pause between two polls of a wait. */
const POLL_MS = 100;
/** How many of the last poll's observations a timed-out wait reports. */
const MAX_SEEN = 8;
/** How much of one observed value a timed-out wait reports. */
const MAX_SEEN_CHARS = 240;
/** A driver command unanswered this long is reported on stderr (and again each time as long again passes). */
const SLOW_COMMAND_MS = 30000;

const { ElementClickInterceptedError, ElementNotInteractableError, NoSuchElementError, StaleElementReferenceError } = webdriverError;
// What a wait's predicate may meet while the page is still drawing or re-rendering.
const TRANSIENT = [StaleElementReferenceError, NoSuchElementError, ElementClickInterceptedError, ElementNotInteractableError];

const SINGLE_LOOKUPS = new Set([Name.FIND_ELEMENT, Name.FIND_CHILD_ELEMENT]);
const LOOKUPS = new Set([...SINGLE_LOOKUPS, Name.FIND_ELEMENTS, Name.FIND_CHILD_ELEMENTS]);
const INTERACTIONS = new Set([Name.CLICK_ELEMENT, Name.SEND_KEYS_TO_ELEMENT, Name.CLEAR_ELEMENT]);
// Reads whose answers a timed-out wait reports.
const READS = new Set([
  Name.GET_ELEMENT_TEXT,
  Name.GET_ELEMENT_ATTRIBUTE,
  Name.GET_DOM_ATTRIBUTE,
  Name.GET_ELEMENT_PROPERTY,
  Name.IS_ELEMENT_DISPLAYED,
  Name.EXECUTE_SCRIPT,
  Name.EXECUTE_ASYNC_SCRIPT,
  Name.GET_ALL_WINDOW_HANDLES,
]);

/** The poll of the wait a command runs in (its observations), if any. */
const polling = new AsyncLocalStorage();
/** How each element a lookup answered was found: { using, value, parent, index, count, single }. */
const origins = new WeakMap();
const STEADY = Symbol("steady");

// Inside a wait a race is looked at once: the wait polls again anyway, within its own time.
const patience = (ms) => (polling.getStore() === undefined ? ms : 0);

function observe(text) {
  polling.getStore()?.seen.push(text);
}

function describe(value) {
  const plain = (v) => {
    if (v instanceof WebElement) return "<element>";
    if (Array.isArray(v)) return v.map(plain);
    if (v && typeof v === "object") return Object.fromEntries(Object.entries(v).map(([k, x]) => [k, plain(x)]));
    return v;
  };
  let text;
  try {
    text = JSON.stringify(plain(value)) ?? String(value);
  } catch {
    text = String(value);
  }
  return text.length > MAX_SEEN_CHARS ? `${text.slice(0, MAX_SEEN_CHARS)}…` : text;
}

const locatorText = ({ using, value }) => `${using} ${value}`;

/** A command of `name` with a copy of `parameters` (a sent command's own are replaced by wire values). */
function commandOf(name, parameters) {
  const command = new Command(name);
  for (const [key, value] of Object.entries(parameters)) {
    if (key !== "sessionId") command.setParameter(key, Array.isArray(value) ? [...value] : value);
  }
  return command;
}

/** How long the driver waits for a loading document before it answers a command with "timeout". */
const PAGE_LOAD_WAIT_MS = 5000;
/** How long a command is sent again while the driver keeps answering it so. */
const PAGE_LOAD_PATIENCE_MS = 120000;
const NAVIGATIONS = new Set([Name.GET, Name.REFRESH, Name.GO_BACK, Name.GO_FORWARD]);

/**
 * Under the eager strategy the driver holds a command sent while the page is loading until the
 * page's next DOMContentLoaded, so one sent after that event but before the load event (while a
 * preload or a font the document asked for is still coming) waits for an event that already came,
 * until the page-load timeout. With a short timeout such a command is sent again, and by then the
 * page has loaded. A navigation that times out goes on loading: the next command waits for it.
 */
function patientWithLoads(send) {
  return async (command) => {
    const name = command.getName();
    const parameters = { ...command.getParameters() };
    const started = Date.now();
    for (let attempt = command; ; attempt = commandOf(name, parameters)) {
      try {
        return await send(attempt);
      } catch (error) {
        if (!(error instanceof webdriverError.TimeoutError)) throw error;
        if (NAVIGATIONS.has(name)) return null;
        if (Date.now() - started > PAGE_LOAD_PATIENCE_MS) throw error;
      }
    }
  };
}

/**
 * Makes `driver` follow the steady page's rule (above). Sessions from `startApp` already do; a
 * second call changes nothing.
 */
export function steady(driver) {
  if (driver[STEADY]) return driver;
  driver[STEADY] = true;
  const send = patientWithLoads(driver.execute.bind(driver));
  const originalWait = driver.wait.bind(driver);
  driver.execute = (command) => steadyExecute(send, command);
  driver.wait = (condition, timeoutMs = 0, message = undefined, pollTimeout = undefined) => {
    if (typeof condition?.then === "function") return originalWait(condition, timeoutMs, message, pollTimeout);
    const check = condition instanceof Condition ? (d) => condition.fn(d) : condition;
    const what = typeof message === "string" ? message : condition instanceof Condition ? condition.description() : "a condition";
    const result = waitFor(() => check(driver), timeoutMs > 0 ? timeoutMs : Infinity, what);
    return condition instanceof WebElementCondition ? new WebElementPromise(driver, result) : result;
  };
  return driver;
}

async function steadyExecute(send, command) {
  const name = command.getName();
  const parameters = { ...command.getParameters() };
  if (LOOKUPS.has(name)) return steadyLookup(send, name, parameters);
  if (name === Name.CLICK_ELEMENT) await untilStill(send, parameters.id);
  const started = Date.now();
  let relocations = 0;
  for (let attempt = command; ; attempt = commandOf(name, parameters)) {
    try {
      const result = await reportingSlow(send(attempt), name, parameters);
      if (READS.has(name)) observe(`${name} ${describe(result)}`);
      return result;
    } catch (error) {
      const elapsed = Date.now() - started;
      if (error instanceof StaleElementReferenceError && (relocations++ === 0 || elapsed < patience(RELOOKUP_TIMEOUT_MS))) {
        if (await relocateElementsOf(send, parameters)) continue;
      } else if (
        INTERACTIONS.has(name) &&
        (error instanceof ElementClickInterceptedError || error instanceof ElementNotInteractableError) &&
        elapsed < patience(INTERACTION_TIMEOUT_MS)
      ) {
        await sleep(POLL_MS);
        continue;
      }
      throw error;
    }
  }
}

// Resolves once the element's box has kept still for STILL_LOOKS looks in a row and no running
// animation or transition moves it or a node around it (or the element is gone, or the limit passed).
const STILL_SCRIPT = `
const [element, limitMs, everyMs, looks, done] = arguments;
const started = Date.now();
const box = () => { const r = element.getBoundingClientRect(); return [r.x, r.y, r.width, r.height].join(" "); };
const animated = () => document.getAnimations().some((a) => a.playState === "running" && a.effect?.target?.contains?.(element));
let last = box();
let still = 0;
const look = () => {
  if (!element.isConnected) return done("gone");
  const now = box();
  still = now === last && !animated() ? still + 1 : 0;
  last = now;
  if (still >= looks) return done("still");
  if (Date.now() - started > limitMs) return done("moving");
  setTimeout(look, everyMs);
};
setTimeout(look, everyMs);`;
/** How long a click waits for its element to stop moving. */
const STILL_LIMIT_MS = 5000;
/** How often, and how many looks in a row must agree. */
const STILL_EVERY_MS = 40;
const STILL_LOOKS = 2;

/**
 * Waits until `element` stops moving. A click is aimed at the middle of the element's box and sent
 * a moment later; an element still sliding in (a dialog's opening transition) has moved by then, and
 * the click lands beside it without any error. A lookup race here is left to the click itself.
 */
async function untilStill(send, element) {
  if (!(element instanceof WebElement)) return;
  try {
    await send(commandOf(Name.EXECUTE_ASYNC_SCRIPT, { script: STILL_SCRIPT, args: [element, STILL_LIMIT_MS, STILL_EVERY_MS, STILL_LOOKS] }));
  } catch {
    // a stale or vanished node: the click meets the same and handles it
  }
}

/**
 * Passes `answer` through; while it is pending past SLOW_COMMAND_MS, says on stderr which command
 * waits, so a run that hangs in the driver names the command that never came back.
 */
function reportingSlow(answer, name, parameters) {
  const started = Date.now();
  const { sessionId: _session, ...shown } = parameters;
  const timer = setInterval(
    () => console.error(`# driver command ${name} ${describe(shown)} unanswered for ${Math.round((Date.now() - started) / 1000)} s`),
    SLOW_COMMAND_MS,
  );
  timer.unref();
  return Promise.resolve(answer).finally(() => clearInterval(timer));
}

/** Reads the list a lookup names; a node removed under the lookup means "read again". */
async function readList(send, { using, value, parent }) {
  const deadline = Date.now() + patience(RELOOKUP_TIMEOUT_MS);
  for (;;) {
    const command = parent ? commandOf(Name.FIND_CHILD_ELEMENTS, { id: parent, using, value }) : commandOf(Name.FIND_ELEMENTS, { using, value });
    try {
      const found = await reportingSlow(send(command), command.getName(), command.getParameters());
      return Array.isArray(found) ? found : [];
    } catch (error) {
      if (error instanceof NoSuchElementError) return [];
      if (!(error instanceof StaleElementReferenceError) || Date.now() > deadline) throw error;
      // The parent itself may be the node that went: find it again first.
      if (parent && !(await relocate(send, await parent))) throw error;
      await sleep(POLL_MS);
    }
  }
}

const idsOf = (elements) => Promise.all(elements.map((element) => element.getId())).then((ids) => ids.join(" "));

async function steadyLookup(send, name, parameters) {
  const single = SINGLE_LOOKUPS.has(name);
  const where = { using: parameters.using, value: parameters.value, parent: parameters.id ?? null };
  const inWait = polling.getStore() !== undefined;
  let found = await readList(send, where);
  if (single) {
    const deadline = Date.now() + (inWait ? 0 : LOOKUP_TIMEOUT_MS);
    while (found.length === 0 && Date.now() < deadline) {
      await sleep(POLL_MS);
      found = await readList(send, where);
    }
    observe(`${locatorText(where)}: ${found.length > 0 ? "found" : "none"}`);
    if (found.length === 0) {
      throw new NoSuchElementError(`no element matches ${locatorText(where)}${inWait ? "" : ` after ${LOOKUP_TIMEOUT_MS} ms`}`);
    }
    origins.set(found[0], { ...where, single: true });
    return found[0];
  }
  if (!inWait) {
    const deadline = Date.now() + LIST_SETTLE_LIMIT_MS;
    for (let ids = await idsOf(found); Date.now() < deadline;) {
      await sleep(LIST_SETTLE_MS);
      const again = await readList(send, where);
      const againIds = await idsOf(again);
      found = again;
      if (againIds === ids) break;
      ids = againIds;
    }
  }
  observe(`${locatorText(where)}: ${found.length} found`);
  found.forEach((element, index) => origins.set(element, { ...where, single: false, index, count: found.length }));
  return found;
}

/**
 * Points `element` at the node its lookup finds now: the first match for a single lookup, the
 * same place in a list of the same length for a list. False when there is no such node.
 */
async function relocate(send, element) {
  const origin = origins.get(element);
  if (!origin) return false;
  const deadline = Date.now() + patience(RELOOKUP_TIMEOUT_MS);
  for (;;) {
    const found = await readList(send, origin);
    const fresh = origin.single ? found[0] : found.length === origin.count ? found[origin.index] : undefined;
    if (fresh) {
      element.id_ = fresh.getId();
      return true;
    }
    if (Date.now() > deadline) return false;
    await sleep(POLL_MS);
  }
}

/** Looks up again every element a command names (its target and a script's arguments). */
async function relocateElementsOf(send, parameters) {
  const named = [parameters.id, ...(Array.isArray(parameters.args) ? parameters.args : [])];
  const elements = await Promise.all(named.filter((v) => v instanceof WebElement).map((v) => (v instanceof WebElementPromise ? v.then((e) => e) : v)));
  if (elements.length === 0) return false;
  for (const element of elements) if (!(await relocate(send, element))) return false;
  return true;
}

const locate = (locator) => (typeof locator === "string" ? By.css(locator) : locator);

/**
 * The elements `locator` (a CSS selector or a By) finds, once `needs(elements)` holds, e.g.
 * `(found) => found.length === 2`. A failed wait says how many it last found.
 */
export function elementsWhen(driver, locator, needs, timeoutMs = 10000, what = `${describe(locate(locator).value)} to hold what the step needs`) {
  return waitFor(
    async () => {
      const found = await driver.findElements(locate(locator));
      return (await needs(found)) ? found : null;
    },
    timeoutMs,
    what,
  );
}

/** Waits until nothing matches `locator`. */
export function waitForGone(driver, locator, timeoutMs = 10000, what = `${describe(locate(locator).value)} to go`) {
  return elementsWhen(driver, locator, (found) => found.length === 0, timeoutMs, what).then(() => undefined);
}

/**
 * The text (or the `attribute`) of each element `locator` finds, all read in one step inside the
 * page (so no node can go stale in between), once `needs(texts)` holds; without `needs`, once two
 * reads in a row agree. A failed wait says what it last read.
 * @param {any} driver @param {any} locator
 * @param {((texts: any) => unknown) | null} [needs]
 * @param {{ attribute?: string | null, timeoutMs?: number, what?: string }} [options]
 */
export async function textsWhen(driver, locator, needs = null, { attribute = null, timeoutMs = 10000, what } = {}) {
  const { using, value } = locate(locator);
  const read = () =>
    driver.executeScript(
      `const [using, value, attribute] = arguments;
       let nodes;
       if (using === "xpath") {
         const found = document.evaluate(value, document, null, XPathResult.ORDERED_NODE_SNAPSHOT_TYPE, null);
         nodes = Array.from({ length: found.snapshotLength }, (_, i) => found.snapshotItem(i));
       } else {
         nodes = Array.from(document.querySelectorAll(value));
       }
       return nodes.map((node) => (attribute === null ? node.textContent : node.getAttribute(attribute)));`,
      using,
      value,
      attribute,
    );
  /** @type {unknown} */
  let previous = null;
  return waitFor(
    async () => {
      const texts = await read();
      if (needs) return (await needs(texts)) ? texts : null;
      const stable = previous !== null && JSON.stringify(previous) === JSON.stringify(texts);
      previous = texts;
      return stable ? texts : null;
    },
    timeoutMs,
    what ?? `${describe(value)} to hold what the step needs`,
  );
}
