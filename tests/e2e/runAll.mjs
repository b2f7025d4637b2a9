// Runs every scenario one at a time with the TAP reporter and, when some fail, prints their
// failure blocks again at the end as TAP comments, so a log cut to its tail still says why each one failed.
// A scenario file that hung (its driver stopped answering, so the file ran out of time) is run once
// more and says so; any other failure stands.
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
let { code, log } = await run(files);
let failures = failureBlocks(log);
// Files that ran out of time whole, and nothing else failed: run those once more.
const hung = failures.map((block) => /^not ok \d+ - (\S+\.test\.mjs)$/.exec(block[0])?.[1]).filter(Boolean);
const timedOut = failures.filter((block) => block.some((line) => /failureType: 'testTimeoutFailure'/.test(line)));
if (code !== 0 && hung.length > 0 && timedOut.length === failures.length && hung.length === failures.length) {
  process.stdout.write(`# ran out of time, run once more: ${hung.join(" ")}\n`);
  const again = await run(hung);
  code = again.code;
  failures = [...failures.map((block) => [...block, "  (then run once more)"]), ...failureBlocks(again.log)];
  if (code === 0) failures = [];
}
if (failures.length > 0)
  process.stdout.write(`# failures again, in full:\n${failures.map((block) => block.map((line) => `# | ${line}`).join("\n")).join("\n")}\n`);
process.exit(code);
