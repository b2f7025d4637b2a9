// Start-up that cannot announce itself to agents ends at once and says why, instead of running on
// where no agent can find it: on standard error, and, started from a desktop, in a dialog.
import { execFileSync, spawn } from "node:child_process";
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { chownSync, mkdirSync, mkdtempSync, readdirSync } from "node:fs";
import { tmpdir, userInfo } from "node:os";
import { join } from "node:path";
import { binary, display, removeHome, sleep, stopDisplay, waitFor } from "./harness.mjs";

after(stopDisplay);

/**
 * Starts the program itself (no driver) with its own HOME; `exited` answers its code (or signal).
 * @param {string} home @param {string[]} args
 */
async function start(home, args) {
  const env = { ...process.env, DISPLAY: await display(), HOME: home };
  const child = spawn(binary, args, { env, stdio: ["ignore", "ignore", "pipe"] });
  const stderr = [];
  child.stderr.on("data", (chunk) => stderr.push(String(chunk)));
  const timer = setTimeout(() => child.kill("SIGKILL"), 60000);
  const exited = new Promise((resolve) => child.once("exit", (exitCode, signal) => resolve(exitCode ?? signal))).finally(() => clearTimeout(timer));
  return { child, env, exited, stderr: () => stderr.join("") };
}

/** Runs the program as the tests drive it (--automation) until it exits; its code and standard error. */
async function run(home) {
  const started = await start(home, ["--automation"]);
  const code = await started.exited;
  return { code, stderr: started.stderr() };
}

/** @param {any} env @param {string} name the X windows mapped with that exact title */
function visibleWindows(env, name) {
  try {
    return execFileSync("xdotool", ["search", "--onlyvisible", "--name", `^${name}$`], { env })
      .toString()
      .trim()
      .split("\n")
      .filter(Boolean);
  } catch {
    return []; // none
  }
}

test("a connection file that cannot be written ends start-up with the reason", async (t) => {
  const cases = [
    {
      name: "a folder stands where the connection file goes",
      arrange: (dataDir) => mkdirSync(join(dataDir, "control-api.json"), { recursive: true }),
      reason: (dataDir) => `${join(dataDir, "control-api.json")}: Is a directory (os error 21)`,
    },
    {
      name: "the data folder belongs to another user",
      rootOnly: true,
      arrange: (dataDir) => {
        mkdirSync(dataDir);
        chownSync(dataDir, 65534, 65534);
      },
      reason: (dataDir) => `The data folder ${dataDir} belongs to another user (uid 65534)`,
    },
  ];
  for (const c of cases) {
    await t.test(c.name, { skip: c.rootOnly && userInfo().uid !== 0 ? "only root can make a folder of another user" : false }, async () => {
      const home = mkdtempSync(join(tmpdir(), "marrowlark-e2e-startup-"));
      const dataDir = join(home, ".marrowlark");
      try {
        c.arrange(dataDir);
        const { code, stderr } = await run(home);
        assert.equal(code, 1, stderr);
        const reason = typeof c.reason === "function" ? c.reason(dataDir) : c.reason;
        assert.ok(stderr.includes(`Failed to setup app: ${reason}`), stderr);
        assert.deepEqual(
          readdirSync(dataDir).filter((name) => name.startsWith("control-api")),
          c.rootOnly ? [] : ["control-api.json"],
        );
      } finally {
        await removeHome(home);
      }
    });
  }
});

test("started from a desktop, a failed start-up shows its message in a dialog, and ends once it is closed", async () => {
  for (const how of ["Escape", "SIGTERM"]) {
    const home = mkdtempSync(join(tmpdir(), "marrowlark-e2e-startup-dialog-"));
    const dataDir = join(home, ".marrowlark");
    mkdirSync(join(dataDir, "control-api.json"), { recursive: true });
    const app = await start(home, []);
    try {
      const message = `Failed to setup app: ${join(dataDir, "control-api.json")}: Is a directory (os error 21)`;
      await waitFor(() => app.stderr().includes(message), 30000, "the message on standard error");
      const [dialog] = await waitFor(
        () => {
          const found = visibleWindows(app.env, "Marrowlark cannot start");
          return found.length > 0 ? found : null;
        },
        15000,
        `${how}: the dialog`,
      );
      assert.deepEqual(visibleWindows(app.env, "Marrowlark"), [], "the main window gives way to the dialog");
      // It waits for the user.
      assert.equal(await Promise.race([app.exited, sleep(1500).then(() => "running")]), "running", app.stderr());
      if (how === "Escape") {
        execFileSync("xdotool", ["windowfocus", "--sync", dialog], { env: app.env });
        execFileSync("xdotool", ["key", "Escape"], { env: app.env });
      } else {
        app.child.kill("SIGTERM");
      }
      assert.equal(await Promise.race([app.exited, sleep(10000).then(() => "still running")]), 1, `${how}: ${app.stderr()}`);
    } finally {
      app.child.kill("SIGKILL");
      await app.exited;
      await removeHome(home);
    }
  }
});
