// Runs every scenario one at a time with the TAP reporter and, when some fail, prints their
// failure blocks again at the end as TAP comments, so a log cut to its tail still says why each one failed.
// A scenario file that runs out of time fails like any other: the log names the driver command it
// waited on (see the harness).
import { spawn } from "node:child_process";
import { readdirSync } from "node:fs";

// A scenario that hangs (a driver command that never answers) fails after this instead of holding CI.
const TEST_TIMEOUT_MS = Number(process.env.E2E_TEST_TIMEOUT_MS) || 10 * 60 * 1000;

function run(files) {
  return new Promise((resolve) => {
    const child = spawn(process.execPath, ["--test", "--test-concurrency=1", `--test-timeout=${TEST_TIMEOUT_MS}`, ...files], {
      stdio: ["ignore", "pipe", "inherit"],
    });
    let log = "";
    child.stdout.on("data", (chunk) => {
      process.stdout.write(chunk);
      log += chunk.toString("utf8");
    });
    child.on("close", (code) => resolve({ code: code ?? 1, log }));
  });
}

/** Each failed test's TAP block: its `not ok` line and YAML diagnostic. */
function failureBlocks(log) {
  const blocks = [];
  const lines = log.split("\n");
  for (let i = 0; i < lines.length; i++) {
    if (!/^not ok \d+/.test(lines[i])) continue;
    const block = [lines[i]];
    // The block is the test's YAML diagnostic, which ends at a line of three dots.
    for (let j = i + 1; j < lines.length && !/^(ok|not ok) \d+|^1\.\.\d+/.test(lines[j]); j++) {
      block.push(lines[j]);
      if (/^ {2}\.\.\.$/.test(lines[j])) break;
    }
    blocks.push(block);
  }
  return blocks;
}

const files = readdirSync(".")
  .filter((name) => name.endsWith(".test.mjs"))
  .sort()
  .map((name) => `./${name}`);
const { code, log } = await run(files);
const failures = failureBlocks(log);
if (failures.length > 0)
  process.stdout.write(`# failures again, in full:\n${failures.map((block) => block.map((line) => `# | ${line}`).join("\n")).join("\n")}\n`);
process.exit(code);
