// Drives the real program under Xvfb: mounts a pane with a live shell (WebGL on or off), times
// `seq 1 N` until its last line is drawn, and Ctrl-C during an endless flood until the prompt
// is back, sampling the web process's memory meanwhile. Prints one JSON line per renderer.
import { mkdtempSync, readFileSync, readdirSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { startApp } from "../../tests/e2e/harness.mjs";

const out = fileURLToPath(new URL("../../build/bench-throughput/", import.meta.url));
const script = readFileSync(join(out, "bench.js"), "utf8");
const css = readFileSync(join(out, "bench.css"), "utf8");
const count = Number(process.env.SEQ_COUNT ?? 3_000_000);
const runs = Number(process.env.RUNS ?? 3);
const renderers = (process.env.RENDERERS ?? "webgl,dom").split(",");

// Resident memory of every WebKit web process (the page runs in one of them), in MiB.
function webProcessRssMiB() {
  let total = 0;
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const status = readFileSync(`/proc/${pid}/status`, "utf8");
      if (!/^Name:\s+WebKitWebProces/m.test(status)) continue;
      total += Number(/^VmRSS:\s+(\d+)/m.exec(status)?.[1] ?? 0) / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return Math.round(total);
}

async function sampled(body) {
  let peak = webProcessRssMiB();
  const timer = setInterval(() => (peak = Math.max(peak, webProcessRssMiB())), 100);
  try {
    return { value: await body(), peakRssMiB: peak };
  } finally {
    clearInterval(timer);
  }
}

for (const renderer of renderers) {
  const home = mkdtempSync(join(tmpdir(), "marrowlark-bench-"));
  const app = await startApp({ home });
  try {
    const { driver } = app;
    await driver.executeScript(`const s = document.createElement("style"); s.textContent = arguments[0]; document.head.appendChild(s);`, css);
    await driver.executeScript(script);
    await driver.manage().setTimeouts({ script: 600_000 });
    await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       window.__throughputBench.start(arguments[0]).then((b) => { window.__bench = b; done(); });`,
      renderer === "webgl",
    );
    const info = await driver.executeScript("return { renderer: window.__bench.renderer(), ...window.__bench.size() };");
    const idleRssMiB = webProcessRssMiB();
    const seqMs = [];
    let peakRssMiB = idleRssMiB;
    for (let i = 0; i < runs; i += 1) {
      const run = await sampled(() => driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.seq(arguments[0]).then(done);`, count));
      seqMs.push(Math.round(run.value));
      peakRssMiB = Math.max(peakRssMiB, run.peakRssMiB);
    }
    const directMs = [];
    for (let i = 0; i < runs; i += 1) {
      directMs.push(Math.round(await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.direct(arguments[0]).then(done);`, count)));
    }
    const interrupt = await sampled(() => driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.interrupt(3000).then(done);`));
    console.log(
      JSON.stringify({
        requested: renderer,
        ...info,
        seqCount: count,
        seqMs,
        directMs,
        ctrlCMs: Math.round(interrupt.value),
        idleRssMiB,
        peakRssMiB: Math.max(peakRssMiB, interrupt.peakRssMiB),
      }),
    );
  } catch (error) {
    console.error(app.stderr());
    throw error;
  } finally {
    await app.stop();
    // The shell may still be writing its history into the folder for a moment.
    try {
      rmSync(home, { recursive: true, force: true, maxRetries: 10, retryDelay: 200 });
    } catch {
      console.error(`left ${home} behind`);
    }
  }
}
process.exit(0);
