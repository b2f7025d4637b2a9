// Start-up that cannot announce itself to agents ends at once and says why, instead of running on
// where no agent can find it.
import { spawn } from "node:child_process";
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { chownSync, mkdirSync, mkdtempSync, readdirSync, rmSync } from "node:fs";
import { tmpdir, userInfo } from "node:os";
import { join } from "node:path";
import { binary, display, stopDisplay } from "./harness.mjs";

after(stopDisplay);

/** Runs the program itself (no driver) with its own HOME until it exits; its code and standard error. */
async function run(home) {
  const child = spawn(binary, [], {
    env: { ...process.env, DISPLAY: await display(), HOME: home },
    stdio: ["ignore", "ignore", "pipe"],
  });
  const stderr = [];
  child.stderr.on("data", (chunk) => stderr.push(String(chunk)));
  const timer = setTimeout(() => child.kill("SIGKILL"), 60000);
  const code = await new Promise((resolve) => child.once("exit", (exitCode, signal) => resolve(exitCode ?? signal)));
  clearTimeout(timer);
  return { code, stderr: stderr.join("") };
}

test("a connection file that cannot be written ends start-up with the reason", async (t) => {
  const cases = [
    {
      name: "a folder stands where the connection file goes",
      arrange: (dataDir) => mkdirSync(join(dataDir, "control-api.json"), { recursive: true }),
      reason: "Is a directory (os error 21)",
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
        rmSync(home, { recursive: true, force: true });
      }
    });
  }
});
