// Drives the real program under Xvfb: mounts a pane with a live shell (WebGL on or off), times
// `seq 1 N` until its last line is drawn, and Ctrl-C during an endless flood until the prompt
// is back, sampling the web process's memory meanwhile. In turns with each timed run the web-view
// floor's throughput page (xterm.js alone, set up as the panes are) gets the same bytes. Prints one
// JSON line per renderer.
import { spawnSync } from "node:child_process";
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

// The program's processes: every descendant of this script (the driver, the host, WebKit's
// processes), by name. Other programs' web processes on the machine are not counted.
function ownProcesses() {
  const parents = new Map();
  const names = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const close = stat.lastIndexOf(")");
      names.set(pid, stat.slice(stat.indexOf("(") + 1, close));
      parents.set(pid, stat.slice(close + 2).split(" ")[1]);
    } catch {
      // gone meanwhile
    }
  }
  const own = (pid) => {
    for (let at = parents.get(pid); at && at !== "0"; at = parents.get(at)) if (at === String(process.pid)) return true;
    return false;
  };
  return [...names].filter(([pid]) => own(pid)).map(([pid, name]) => ({ pid, name }));
}

// Resident memory of the program's web processes (the page runs in one of them), in MiB.
function webProcessRssMiB() {
  let total = 0;
  for (const { pid, name } of ownProcesses()) {
    if (!name.startsWith("WebKitWebProces")) continue;
    try {
      total += Number(/^VmRSS:\s+(\d+)/m.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] ?? 0) / 1024;
    } catch {
      // gone meanwhile
    }
  }
  return Math.round(total);
}

// CPU seconds used so far by each of the program's processes, summed by name.
const TICKS_PER_SECOND = 100; // Linux's USER_HZ
function cpuSecondsByName() {
  const byName = {};
  for (const { pid, name } of ownProcesses()) {
    try {
      const fields = readFileSync(`/proc/${pid}/stat`, "utf8").split(") ")[1].split(" ");
      byName[name] = (byName[name] ?? 0) + (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
    } catch {
      // gone meanwhile
    }
  }
  return byName;
}

// CPU seconds used so far by the threads of the program's web processes, summed by thread name
// (the page's own thread is named like the process): tells the page's work from compositing and GL.
function webThreadSeconds() {
  const byName = {};
  for (const { pid, name } of ownProcesses()) {
    if (!name.startsWith("WebKitWebProces")) continue;
    let tasks = [];
    try {
      tasks = readdirSync(`/proc/${pid}/task`);
    } catch {
      continue;
    }
    for (const tid of tasks) {
      try {
        const stat = readFileSync(`/proc/${pid}/task/${tid}/stat`, "utf8");
        const close = stat.lastIndexOf(")");
        const thread = stat.slice(stat.indexOf("(") + 1, close).replace(/[0-9]+$/, "#");
        const fields = stat.slice(close + 2).split(" ");
        byName[thread] = (byName[thread] ?? 0) + (Number(fields[11]) + Number(fields[12])) / TICKS_PER_SECOND;
      } catch {
        // gone meanwhile
      }
    }
  }
  return byName;
}

function threadSecondsSince(before) {
  const after = webThreadSeconds();
  return Object.fromEntries(
    Object.entries(after)
      .map(([name, s]) => [name, Math.round((s - (before[name] ?? 0)) * 100) / 100])
      .filter(([, s]) => s >= 0.05),
  );
}

function cpuSince(before) {
  const after = cpuSecondsByName();
  return Object.fromEntries(
    Object.entries(after)
      .map(([name, s]) => [name, Math.round((s - (before[name] ?? 0)) * 100) / 100])
      .filter(([, s]) => s > 0),
  );
}

// The bare pty in the same run: `seq` into a pseudo-terminal whose other end `script` drains.
function barePtyMs() {
  const t0 = performance.now();
  spawnSync("script", ["-q", "-c", `seq 1 ${count}`, "/dev/null"], { stdio: ["ignore", "ignore", "ignore"] });
  return performance.now() - t0;
}

// The web-view floor, built by its script when missing: xterm.js alone in this web view, the
// same renderer, 10,000 lines of scrollback, fed the bytes of `seq 1 N` in 64 KiB pieces.
const floorDir = spawnSync(fileURLToPath(new URL("../webview_floor", import.meta.url)), {
  encoding: "utf8",
  stdio: ["ignore", "pipe", "inherit"],
}).stdout.trim();
function floorMs(renderer) {
  const run = spawnSync(join(floorDir, "throughput.sh"), [String(count), renderer], { encoding: "utf8", stdio: ["ignore", "pipe", "ignore"] });
  const ms = Number(run.stdout.trim());
  if (!Number.isFinite(ms) || run.stdout.trim() === "") throw new Error(`the floor's throughput page gave no time (${floorDir})`);
  return ms;
}

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const ratioOfMedians = (a, b) => Math.round((median(a) / median(b)) * 100) / 100;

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
    const barePtyRunsMs = [];
    const floorRunsMs = [];
    const seqCpuSeconds = [];
    const seqWidgetMs = [];
    const seqWebThreadSeconds = [];
    let peakRssMiB = idleRssMiB;
    for (let i = 0; i < runs; i += 1) {
      barePtyRunsMs.push(Math.round(barePtyMs()));
      floorRunsMs.push(floorMs(renderer));
      await driver.executeScript("window.__bench.takeTimes();");
      const before = cpuSecondsByName();
      const threadsBefore = webThreadSeconds();
      const run = await sampled(() =>
        driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.seq(arguments[0]).then(done);`, count),
      );
      seqCpuSeconds.push(cpuSince(before));
      seqWebThreadSeconds.push(threadSecondsSince(threadsBefore));
      seqWidgetMs.push(await driver.executeScript("return window.__bench.takeTimes();"));
      seqMs.push(Math.round(run.value));
      peakRssMiB = Math.max(peakRssMiB, run.peakRssMiB);
    }
    const directMs = [];
    const directWidgetMs = [];
    for (let i = 0; i < runs; i += 1) {
      await driver.executeScript("window.__bench.takeTimes();");
      directMs.push(
        Math.round(await driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.direct(arguments[0]).then(done);`, count)),
      );
      directWidgetMs.push(await driver.executeScript("return window.__bench.takeTimes();"));
    }
    const interrupt = await sampled(() =>
      driver.executeAsyncScript(`const done = arguments[arguments.length - 1]; window.__bench.interrupt(3000).then(done);`),
    );
    console.log(
      JSON.stringify({
        requested: renderer,
        ...info,
        seqCount: count,
        barePtyMs: barePtyRunsMs,
        seqMs,
        directMs,
        seqOverBarePty: ratioOfMedians(seqMs, barePtyRunsMs),
        seqOverDirect: ratioOfMedians(seqMs, directMs),
        floorMs: floorRunsMs,
        seqOverFloor: ratioOfMedians(seqMs, floorRunsMs),
        seqWidgetMs,
        directWidgetMs,
        seqCpuSeconds,
        seqWebThreadSeconds,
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
