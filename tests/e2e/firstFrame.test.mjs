// What a person sees while the program starts: its window in the theme's dark colour from the
// first frame the X server shows, never a white page waiting for the interface. Read from the X
// server's pixels as soon as the window is on the screen.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { seededHome, sleep, stopDisplay, withApp, WORKSPACE_CONFIG } from "./harness.mjs";
import { grab, visibleWindowsNamed, windowGeometry } from "./xinput.mjs";

after(stopDisplay);

/** How long the start is watched: the page has drawn long before. */
const WATCH_MS = 6000;
/** The menu bar above the page, which GTK draws in its own light colours. */
const MENU_BAR_PX = 40;

const whitish = (rgb, i) => rgb[i] >= 0xf0 && rgb[i + 1] >= 0xf0 && rgb[i + 2] >= 0xf0;

test("the main window shows no white page while it starts", async () => {
  const home = seededHome("marrowlark-e2e-first-frame-", WORKSPACE_CONFIG);
  // Watched from before the program starts, so that its first frames are seen.
  let watching = true;
  const frames = [];
  const watch = (async () => {
    /** @type {string | null} */
    let id = null;
    while (watching && id === null) {
      id = (await visibleWindowsNamed("^Marrowlark$"))[0] ?? null;
      if (id === null) await sleep(20);
    }
    if (id === null) return;
    const geometry = await windowGeometry(id);
    const region = { x: 0, y: MENU_BAR_PX, width: geometry.width, height: geometry.height - MENU_BAR_PX };
    const start = Date.now();
    while (watching && Date.now() - start < WATCH_MS) {
      const picture = await grab(id, region, geometry).catch(() => null);
      if (picture) {
        let white = 0;
        for (let i = 0; i + 2 < picture.rgb.length; i += 3) if (whitish(picture.rgb, i)) white++;
        frames.push({ ms: Date.now() - start, white: white / (picture.width * picture.height) });
      }
      await sleep(10);
    }
  })();
  await withApp("first frame", { home, contactQuestion: "keep" }, async () => {
    await sleep(WATCH_MS);
  });
  watching = false;
  await watch;
  assert.ok(frames.length > 0, "the window was seen on the screen");
  const worst = frames.reduce((a, b) => (b.white > a.white ? b : a));
  assert.ok(
    worst.white < 0.05,
    `${Math.round(worst.white * 100)} % of the page white ${worst.ms} ms after the window was first seen (${frames.length} pictures)`,
  );
});
