// Main-thread work per animation frame of each effect on an idle pane: starts the real program
// under Xvfb once per effect (WebGL terminal, steady cursor), lets it settle, then times every
// animation-frame callback of the page for 5 s. Prints one line per effect.
// Usage: node bench/effects_frame.mjs      (needs build/release/marrowlark and tests/e2e's npm ci)
import { rmSync } from "node:fs";
import { seededHome, sleep, startApp, stopDisplay, WORKSPACE_CONFIG } from "../tests/e2e/harness.mjs";

const SETTLE_MS = 3000;
const WINDOW_MS = 5000;
const CASES = {
  off: {},
  "hsync-gpu": { hsyncEnabled: true },
  "hsync-cpu": { hsyncEnabled: true, hsyncUseGpu: false },
  "shader-lab (thin-text)": { shaderLabEnabled: true },
  "pure-noise": { simpleNoiseEnabled: true },
  "analog-static": { staticEnabled: true },
};

for (const [name, effects] of Object.entries(CASES)) {
  const config = {
    ...WORKSPACE_CONFIG,
    features: { ...WORKSPACE_CONFIG.features, gpuAcceleration: true },
    theme: { terminal: { cursorBlink: false } },
    effects,
  };
  const app = await startApp({ home: seededHome("marrowlark-bench-effects-", config), env: { SHELL: "/bin/sh" } });
  try {
    const { driver } = app;
    while (!(await driver.executeScript("return document.querySelector('.terminal-pane.visible .xterm-screen canvas') !== null"))) await sleep(100);
    await sleep(SETTLE_MS);
    await driver.manage().setTimeouts({ script: WINDOW_MS * 4 });
    const result = await driver.executeAsyncScript(
      `const done = arguments[arguments.length - 1];
       const original = window.requestAnimationFrame;
       let busyMs = 0, frames = 0, stop = false;
       window.requestAnimationFrame = (fn) => original.call(window, (t) => {
         const start = performance.now();
         try { fn(t); } finally { busyMs += performance.now() - start; }
       });
       const count = () => { frames += 1; if (!stop) original.call(window, count); };
       original.call(window, count);
       setTimeout(() => { stop = true; window.requestAnimationFrame = original; done({ frames, busyMs }); }, arguments[0]);`,
      WINDOW_MS,
    );
    const fps = result.frames / (WINDOW_MS / 1000);
    console.log(
      JSON.stringify({
        effect: name,
        fps: Math.round(fps * 10) / 10,
        mainThreadMsPerFrame: Math.round((result.busyMs / Math.max(1, result.frames)) * 100) / 100,
      }),
    );
  } finally {
    await app.stop();
    rmSync(app.home, { recursive: true, force: true });
  }
}
stopDisplay();
