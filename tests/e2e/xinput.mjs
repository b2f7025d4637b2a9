// What a person does and sees, not what the page's DOM says: real X key events and clicks through
// XTest (xdotool), and the X server's own pixels of the program's window (ImageMagick's import).
// The automation session's sendKeys and the DOM never reach these scenarios' verdicts.
import { execFile } from "node:child_process";
import { promisify } from "node:util";
import { By } from "selenium-webdriver";
import { display, sleep, waitFor } from "./harness.mjs";

const run = promisify(execFile);

/** Runs an X client against the scenarios' display; answers its standard output. */
async function x(command, args, { encoding = "utf8", timeout = 10000 } = {}) {
  const { stdout } = await run(command, args, {
    env: { ...process.env, DISPLAY: await display() },
    encoding: /** @type {BufferEncoding} */ (encoding === "buffer" ? "buffer" : encoding),
    maxBuffer: 64 * 1024 * 1024,
    timeout,
  });
  return stdout;
}

/**
 * The program's visible top-level window: the largest one its process maps.
 * @param {{ pid: () => number | null }} app
 */
export async function mainWindowId(app, timeoutMs = 15000) {
  return waitFor(
    async () => {
      const pid = app.pid();
      if (pid === null) return null;
      const ids = String(await x("xdotool", ["search", "--onlyvisible", "--pid", String(pid)]).catch(() => ""))
        .split("\n")
        .filter(Boolean);
      /** @type {{ id: string, area: number } | null} */
      let best = null;
      for (const id of ids) {
        const { width, height } = await windowGeometry(id).catch(() => ({ width: 0, height: 0 }));
        if (width * height > (best?.area ?? 0)) best = { id, area: width * height };
      }
      return best?.id ?? null;
    },
    timeoutMs,
    "the program's window on the X display",
  );
}

/** Position and size of a window on the screen. */
export async function windowGeometry(id) {
  const out = String(await x("xdotool", ["getwindowgeometry", "--shell", id]));
  const value = (name) => Number(new RegExp(`^${name}=(\\d+)`, "m").exec(out)?.[1] ?? NaN);
  return { x: value("X"), y: value("Y"), width: value("WIDTH"), height: value("HEIGHT") };
}

/** Sets the window's size, as a person dragging its border would, and lets the layout follow. */
export async function resizeWindow(id, width, height) {
  await x("xdotool", ["windowsize", id, String(width), String(height)]);
  await sleep(500);
}

/** A real pointer click at (x, y) inside the window. */
export async function click(id, px, py) {
  await x("xdotool", ["mousemove", "--window", id, String(px), String(py), "click", "1"]);
}

/**
 * Where the page's top left corner lies in the window: the web view sits below the native menu
 * bar and fills the rest of the window.
 * @param {{ driver: import("selenium-webdriver").WebDriver }} app
 */
export async function pageOrigin(app, id) {
  const { width, height } = await windowGeometry(id);
  const [innerWidth, innerHeight] = /** @type {number[]} */ (await app.driver.executeScript("return [innerWidth, innerHeight]"));
  return { x: width - innerWidth, y: height - innerHeight };
}

/**
 * A real pointer click at the middle of the element the page finds for `css`, as a person would
 * click what they see there.
 * @param {{ driver: import("selenium-webdriver").WebDriver }} app
 */
export async function clickElement(app, id, css, timeoutMs = 10000) {
  // Where the element stays put: a menu that is still being placed would take the click elsewhere.
  let last = "";
  const rect = await waitFor(
    async () => {
      const [element] = await app.driver.findElements(By.css(css));
      const box = element && (await element.getRect());
      const seen = box ? JSON.stringify(box) : "";
      const steady = box !== undefined && seen === last && box.width > 0 && box.height > 0;
      last = seen;
      if (!steady) await sleep(50);
      return steady ? box : null;
    },
    timeoutMs,
    `${css} on the screen`,
  );
  const origin = await pageOrigin(app, id);
  await click(id, Math.round(origin.x + rect.x + rect.width / 2), Math.round(origin.y + rect.y + rect.height / 2));
}

/** Types text as key events of the X server's keyboard (XTest), to whatever has the focus. */
export async function typeText(text, delayMs = 30) {
  await x("xdotool", ["type", "--delay", String(delayMs), text]);
}

/** Presses one key or chord by its X name ("Return", "ctrl+shift+t"), through XTest. */
export async function pressKey(name) {
  await x("xdotool", ["key", name]);
}

/**
 * The window's pixels as the X server holds them, optionally a region of it.
 * @returns {Promise<{ width: number, height: number, rgb: Buffer }>}
 */
export async function grab(id, region = null) {
  const geometry = await windowGeometry(id);
  const area = region ?? { x: 0, y: 0, width: geometry.width, height: geometry.height };
  const crop = `${area.width}x${area.height}+${geometry.x + area.x}+${geometry.y + area.y}`;
  // From the root window: what is on the screen, whatever the program's own surfaces hold.
  const rgb = /** @type {Buffer} */ (
    /** @type {unknown} */ (await x("import", ["-silent", "-window", "root", "-crop", crop, "+repage", "-depth", "8", "rgb:-"], { encoding: "buffer" }))
  );
  return { width: area.width, height: area.height, rgb };
}

/** How many pixels differ between two grabs of the same region. */
export function changedPixels(a, b) {
  let changed = 0;
  for (let i = 0; i + 2 < Math.min(a.rgb.length, b.rgb.length); i += 3) {
    if (a.rgb[i] !== b.rgb[i] || a.rgb[i + 1] !== b.rgb[i + 1] || a.rgb[i + 2] !== b.rgb[i + 2]) changed++;
  }
  return changed;
}

/** Waits until the region's pixels differ from `before`; answers the milliseconds it took, or null. */
export async function waitForChange(id, region, before, timeoutMs) {
  const start = Date.now();
  while (Date.now() - start < timeoutMs) {
    const now = await grab(id, region);
    if (changedPixels(before, now) > 0) return Date.now() - start;
    await sleep(10);
  }
  return null;
}
