// What a person sees while typing: in the default configuration (the WebGL renderer asked for,
// on a machine without a render device), each key's echo is on the X server's screen soon after
// the key, not with the next one. Keys are real X key events; the verdict reads the screen's
// pixels, never the page.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { writeFileSync } from "node:fs";
import { join } from "node:path";
import { seededHome, stopDisplay, waitFor, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { boundsWhere, click, grab, mainWindowId, pressKey, waitForPicture, windowGeometry } from "./xinput.mjs";

after(stopDisplay);

/** How soon a key's echo must be on the screen. */
const ECHO_WITHIN_MS = 500;
const KEYS = "abcdefghij";

// The workspace profile, with the configuration's own renderer choice and a steady cursor.
const DEFAULT_RENDERER_CONFIG = {
  ...WORKSPACE_CONFIG,
  features: { bootSplashDismissed: true, appOnboardingCompleted: true },
  theme: { terminal: { cursorBlink: false } },
};

// The default theme's cursor is white; nothing else on the pane's screen is (the prompt and the
// typed letters are drawn in #cccccc).
const cursorPixel = (r, g, b) => r >= 240 && g >= 240 && b >= 240;

test("each key typed into a pane of the default configuration is on the screen within 500 ms", async (t) => {
  const home = seededHome("marrowlark-e2e-echo-", /** @type {any} */ (DEFAULT_RENDERER_CONFIG));
  writeFileSync(join(home, ".bashrc"), 'PS1="$ "\nunset PROMPT_COMMAND\n');
  await withApp("typed echo", { home, env: { SHELL: "/bin/bash", HISTFILE: "" } }, async (app) => {
    const { driver } = app;
    const id = await mainWindowId(app);
    const geometry = await windowGeometry(id);
    // Where the pane's screen lies in the window: the page's box, below the menu bar.
    const screen = await waitFor(
      () =>
        driver.executeScript(
          `
          const element = document.querySelector(".terminal-pane.visible .xterm-screen");
          const box = element?.getBoundingClientRect();
          if (!box || box.width === 0) return null;
          return { x: Math.ceil(box.left), y: Math.ceil(box.top) + arguments[0] - window.innerHeight,
                   width: Math.floor(box.width), height: Math.floor(box.height) };`,
          geometry.height,
        ),
      20000,
      "the pane's screen",
    );
    const cursorIn = async (region) => boundsWhere(await grab(id, region, geometry), cursorPixel);
    await waitFor(() => cursorIn(screen), 20000, "the prompt's cursor on the screen");

    // A click into the pane gives it the keyboard, as a person would.
    await click(id, screen.x + Math.floor(screen.width / 2), screen.y + Math.floor(screen.height / 2));
    const status = await app.waitForText('[data-testid="status-bar"]', /GPU (on|fallback)/);
    const start = await waitFor(
      async () => {
        const first = await cursorIn(screen);
        await new Promise((r) => setTimeout(r, 300));
        const again = await cursorIn(screen);
        return first && again && JSON.stringify(first) === JSON.stringify(again) ? again : null;
      },
      10000,
      "the cursor at rest after the click",
    );
    const row = { x: screen.x, y: screen.y + start.y, width: screen.width, height: start.height };

    const seen = [];
    for (let i = 0; i < KEYS.length; i++) {
      await pressKey(KEYS[i]);
      // The letter is drawn where the cursor was, and the cursor one cell further on.
      const wanted = start.x + (i + 1) * start.width;
      const ms = await waitForPicture(id, row, (picture) => (boundsWhere(picture, cursorPixel)?.x ?? -1) >= wanted - 1, ECHO_WITHIN_MS, geometry);
      seen.push(ms === null ? `${KEYS[i]}: not within ${ECHO_WITHIN_MS} ms` : `${KEYS[i]}: ${ms} ms`);
      if (ms === null) {
        // The screen catches up with the next key or repaint at the latest: wait for this one's echo
        // before the next key, so that each key is judged on its own.
        await waitForPicture(id, row, (picture) => (boundsWhere(picture, cursorPixel)?.x ?? -1) >= wanted - 1, 3000, geometry);
      }
    }
    t.diagnostic(`${status.trim()}: ${seen.join(", ")}`);
    assert.ok(
      seen.every((line) => !line.includes("not within")),
      `each key's echo on the screen within ${ECHO_WITHIN_MS} ms (${status.trim()}): ${seen.join(", ")}`,
    );
  });
});
