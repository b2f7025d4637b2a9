// What a person does and sees, not what the page's DOM says: real X key events and clicks through
// XTest (xdotool), and the X server's own pixels of the program's window (read over a connection
// of our own to the X server, as fast as a person's eye needs: a frame is 16 ms). The automation
// session's sendKeys and the DOM never reach these scenarios' verdicts.
import { execFile } from "node:child_process";
import { connect } from "node:net";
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

/** The visible windows whose title matches `pattern` (a regular expression for xdotool). */
export async function visibleWindowsNamed(pattern) {
  const out = await x("xdotool", ["search", "--onlyvisible", "--name", pattern]).catch(() => "");
  return String(out).split("\n").filter(Boolean);
}

/**
 * Position and size of a window on the screen.
 * @param {string} id
 */
export async function windowGeometry(id) {
  return (await screenReader()).geometry(id);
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
 * One connection to the X server's local socket, speaking just enough of the core protocol to
 * read the screen's pixels (GetImage on the root window). The scenarios' Xvfb takes local clients
 * without authorisation.
 */
class ScreenReader {
  /** @param {import("node:net").Socket} socket @param {number} root */
  constructor(socket, root) {
    this.socket = socket;
    this.root = root;
    // What the server sent and no reply has taken yet, kept in its pieces: a picture comes in
    // many, and joining them one by one would copy it over and over.
    /** @type {Buffer[]} */
    this.pieces = [];
    this.received = 0;
    /** @type {((reply: Buffer | Error) => void)[]} */
    this.waiting = [];
    socket.on("data", (data) => {
      this.pieces.push(data);
      this.received += data.length;
      this.drain();
    });
    socket.on("error", (error) => this.waiting.splice(0).forEach((settle) => settle(error)));
  }

  /** The first `length` bytes received, joined. */
  peek(length) {
    if (this.pieces[0].length < length) this.pieces = [Buffer.concat(this.pieces)];
    return this.pieces[0].subarray(0, length);
  }

  /** Takes the first `length` bytes received. */
  take(length) {
    const joined = this.pieces.length === 1 ? this.pieces[0] : Buffer.concat(this.pieces);
    this.pieces = joined.length > length ? [joined.subarray(length)] : [];
    this.received -= length;
    return joined.subarray(0, length);
  }

  /** @param {string} displayName ":N" */
  static async open(displayName) {
    const number = /^:(\d+)/.exec(displayName)?.[1];
    if (number === undefined) throw new Error(`cannot read the screen of display ${displayName}`);
    const socket = connect(`/tmp/.X11-unix/X${number}`);
    await new Promise((resolve, reject) => socket.once("connect", resolve).once("error", reject));
    // Little-endian, protocol 11.0, no authorisation.
    const setup = Buffer.alloc(12);
    setup.write("l", 0, "latin1");
    setup.writeUInt16LE(11, 2);
    socket.write(setup);
    /** @type {Buffer} */
    let reply = Buffer.alloc(0);
    while (reply.length < 8 || reply.length < 8 + reply.readUInt16LE(6) * 4) {
      reply = Buffer.concat([reply, await new Promise((resolve, reject) => socket.once("data", resolve).once("error", reject))]);
    }
    if (reply[0] !== 1) throw new Error(`the X server refused the connection: ${reply.subarray(8, 8 + reply[1]).toString("latin1")}`);
    const vendorLength = reply.readUInt16LE(24);
    const formats = reply[29];
    const screen = 40 + Math.ceil(vendorLength / 4) * 4 + formats * 8;
    const reader = new ScreenReader(socket, reply.readUInt32LE(screen));
    const rest = reply.subarray(8 + reply.readUInt16LE(6) * 4);
    if (rest.length > 0) {
      reader.pieces.push(rest);
      reader.received = rest.length;
    }
    return reader;
  }

  drain() {
    while (this.received >= 32) {
      const header = this.peek(32);
      const kind = header[0];
      const length = kind === 1 ? 32 + header.readUInt32LE(4) * 4 : 32;
      if (this.received < length) return;
      const message = this.take(length);
      // Replies (1) and errors (0) answer requests in order; events (2 and up) are not asked for.
      if (kind === 1) this.waiting.shift()?.(message);
      else if (kind === 0) this.waiting.shift()?.(new Error(`X error ${message[1]} reading the screen`));
    }
  }

  /** Sends one request; answers its reply. */
  request(bytes) {
    return new Promise((resolve, reject) => {
      this.waiting.push((message) => (message instanceof Error ? reject(message) : resolve(message)));
      this.socket.write(bytes);
    });
  }

  /** Where a window lies on the screen, and its size. */
  async geometry(id) {
    const window = Number(id);
    const size = Buffer.alloc(8);
    size[0] = 14; // GetGeometry
    size.writeUInt16LE(2, 2);
    size.writeUInt32LE(window, 4);
    const place = Buffer.alloc(16);
    place[0] = 40; // TranslateCoordinates, of the window's corner to the root window
    place.writeUInt16LE(4, 2);
    place.writeUInt32LE(window, 4);
    place.writeUInt32LE(this.root, 8);
    const [sized, placed] = await Promise.all([this.request(size), this.request(place)]);
    return { x: placed.readInt16LE(12), y: placed.readInt16LE(14), width: sized.readUInt16LE(16), height: sized.readUInt16LE(18) };
  }

  /** The screen's pixels in a rectangle, as RGB bytes. */
  async read(x, y, width, height) {
    const request = Buffer.alloc(20);
    request[0] = 73; // GetImage
    request[1] = 2; // ZPixmap
    request.writeUInt16LE(5, 2);
    request.writeUInt32LE(this.root, 4);
    request.writeInt16LE(x, 8);
    request.writeInt16LE(y, 10);
    request.writeUInt16LE(width, 12);
    request.writeUInt16LE(height, 14);
    request.writeUInt32LE(0xffffffff, 16);
    const reply = await this.request(request);
    // Depth 24 comes as 32 bits a pixel, blue first.
    const data = reply.subarray(32);
    const rgb = Buffer.alloc(width * height * 3);
    for (let i = 0, o = 0; o < rgb.length; i += 4, o += 3) {
      rgb[o] = data[i + 2];
      rgb[o + 1] = data[i + 1];
      rgb[o + 2] = data[i];
    }
    return rgb;
  }

  close() {
    this.socket.destroy();
  }
}

/** @type {Map<string, Promise<ScreenReader>>} */
const readers = new Map();

async function screenReader() {
  const name = await display();
  let reader = readers.get(name);
  if (!reader) {
    reader = ScreenReader.open(name);
    readers.set(name, reader);
    reader.then((opened) => opened.socket.unref()).catch(() => readers.delete(name));
  }
  return reader;
}

/** @typedef {{ x: number, y: number, width: number, height: number }} Box */

/**
 * The window's pixels as the X server holds them, optionally a region of it; `geometry` (from
 * windowGeometry) spares the look-up of where the window is.
 * @param {string} id
 * @param {Box | null} [region]
 * @param {Box | null} [geometry]
 * @returns {Promise<{ width: number, height: number, rgb: Buffer }>}
 */
export async function grab(id, region = null, geometry = null) {
  const where = geometry ?? (await windowGeometry(id));
  const area = region ?? { x: 0, y: 0, width: where.width, height: where.height };
  // From the root window: what is on the screen, whatever the program's own surfaces hold.
  const rgb = await (await screenReader()).read(where.x + area.x, where.y + area.y, area.width, area.height);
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

/**
 * Waits until the region's pixels differ from `before`; answers the milliseconds it took, or null.
 * @param {string} id
 * @param {Box | null} region
 * @param {{ rgb: Buffer }} before
 * @param {number} timeoutMs
 * @param {Box | null} [geometry]
 */
export async function waitForChange(id, region, before, timeoutMs, geometry = null) {
  return waitForPicture(id, region, (now) => changedPixels(before, now) > 0, timeoutMs, geometry);
}

/**
 * Reads the region again and again until `test` holds for its pixels; answers the milliseconds
 * it took, or null when `timeoutMs` passed first.
 * @param {string} id
 * @param {Box | null} region
 * @param {(picture: { width: number, height: number, rgb: Buffer }) => boolean} test
 * @param {number} timeoutMs
 * @param {Box | null} [geometry]
 */
export async function waitForPicture(id, region, test, timeoutMs, geometry = null) {
  const start = Date.now();
  const where = geometry ?? (await windowGeometry(id));
  while (Date.now() - start < timeoutMs) {
    if (test(await grab(id, region, where))) return Date.now() - start;
    await sleep(5);
  }
  return null;
}

/**
 * The smallest rectangle holding every pixel of a picture that `matches` (given red, green, blue),
 * or null when none does.
 * @param {(r: number, g: number, b: number) => boolean} matches
 */
export function boundsWhere(picture, matches) {
  let left = Infinity;
  let top = Infinity;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < picture.height; y++) {
    for (let x = 0; x < picture.width; x++) {
      const i = (y * picture.width + x) * 3;
      if (!matches(picture.rgb[i], picture.rgb[i + 1], picture.rgb[i + 2])) continue;
      left = Math.min(left, x);
      right = Math.max(right, x);
      top = Math.min(top, y);
      bottom = Math.max(bottom, y);
    }
  }
  return right < 0 ? null : { x: left, y: top, width: right - left + 1, height: bottom - top + 1 };
}
