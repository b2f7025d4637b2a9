import { describe, expect, it } from "vitest";
import { loadStartupDisplay, readSeenIds, SEEN_ONSTART_KEY, type FeedDeps } from "./startupFeed";

const SITE = "https://marrowlark.app";

function memoryStorage(initial: Record<string, string> = {}) {
  const items = new Map(Object.entries(initial));
  return { getItem: (key: string) => items.get(key) ?? null, setItem: (key: string, value: string) => void items.set(key, value) };
}

/** A site of canned pages; every other address fails as the host's fetch would. */
function site(pages: Record<string, unknown>, storage = memoryStorage()): FeedDeps & { asked: string[] } {
  const asked: string[] = [];
  return {
    asked,
    storage,
    now: () => new Date("2026-01-01T00:00:00.000Z"),
    fetchText: async (url) => {
      asked.push(url);
      if (!(url in pages)) throw "Request returned status 404";
      const page = pages[url];
      return typeof page === "string" ? page : JSON.stringify(page);
    },
  };
}

const onstart = (extra: Record<string, unknown> = {}) => ({
  [`${SITE}/dsp/onstart.json`]: { id: "launch-1", enabled: true, title: " Launch ", url: `${SITE}/dsp/launch.html`, ...extra },
  [`${SITE}/dsp/launch.html`]: "<p>launch</p>",
});

describe("start-up feed", () => {
  it("opens an on-start display once, remembering its id", async () => {
    const storage = memoryStorage();
    const first = await loadStartupDisplay(site(onstart(), storage));
    expect(first).toMatchObject({
      key: "onstart:launch-1",
      title: "Launch",
      sourceUrl: `${SITE}/dsp/launch.html`,
      launchUrl: `${SITE}/dsp/launch.html`,
      controlUrl: `${SITE}/dsp/onstart.json`,
      body: "",
      focusOnOpen: true,
    });
    expect(readSeenIds(storage)).toEqual(["launch-1"]);
    // Seen already: the control document and then the test page are tried next.
    const second = site({ ...onstart(), [`${SITE}/dsp/test.md`]: "# Test" }, storage);
    expect(await loadStartupDisplay(second)).toMatchObject({ key: "marrowlark-startup-display", body: "# Test", launchUrl: null });
    expect(second.asked).toContain(`${SITE}/dsp/control.json`);
  });

  it("shows an always display in every run and still records it", async () => {
    const storage = memoryStorage({ [SEEN_ONSTART_KEY]: JSON.stringify(["launch-1", 7]) });
    expect(await loadStartupDisplay(site(onstart({ displayMode: "always" }), storage))).not.toBeNull();
    expect(readSeenIds(storage)).toEqual(["launch-1", "launch-1"]);
  });

  it("keeps the last 50 seen ids", async () => {
    const ids = Array.from({ length: 50 }, (_, i) => `old-${i}`);
    const storage = memoryStorage({ [SEEN_ONSTART_KEY]: JSON.stringify(ids) });
    await loadStartupDisplay(site(onstart(), storage));
    const seen = readSeenIds(storage);
    expect(seen).toHaveLength(50);
    expect(seen[0]).toBe("old-1");
    expect(seen[49]).toBe("launch-1");
  });

  it("takes the control document's content from the site only", async () => {
    const control = (contentUrl: string) => ({
      [`${SITE}/dsp/control.json`]: { startupTab: { key: "k", contentUrl, format: "text", launchUrl: "https://elsewhere.example/x" } },
      [`${SITE}/dsp/news.md`]: "news",
      "https://evil.example/dsp/news.md": "evil",
      [`${SITE}/dsp/test.md`]: "test page",
    });
    expect(await loadStartupDisplay(site(control(`${SITE}/dsp/news.md`)))).toMatchObject({
      key: "k",
      format: "text",
      body: "news",
      sourceUrl: `${SITE}/dsp/news.md`,
      launchUrl: "https://elsewhere.example/x",
    });
    const foreign = site(control("https://evil.example/dsp/news.md"));
    expect(await loadStartupDisplay(foreign)).toMatchObject({ body: "test page" });
    expect(foreign.asked).not.toContain("https://evil.example/dsp/news.md");
  });

  it.each([
    ["a disabled on-start display", { [`${SITE}/dsp/onstart.json`]: { id: "x", enabled: "yes", url: `${SITE}/dsp/a` } }],
    ["a blank id", { [`${SITE}/dsp/onstart.json`]: { id: "  ", enabled: true, url: `${SITE}/dsp/a` } }],
    ["a page that is not a web address", { [`${SITE}/dsp/onstart.json`]: { id: "x", enabled: true, url: "javascript:alert(1)" } }],
    ["a trusted page that fails", { [`${SITE}/dsp/onstart.json`]: { id: "x", enabled: true, url: `${SITE}/dsp/gone.html` } }],
    ["a control document switched off", { [`${SITE}/dsp/control.json`]: { startupTab: { enabled: false, launchUrl: "https://a.example" } } }],
    ["documents that are not JSON", { [`${SITE}/dsp/onstart.json`]: "<html>", [`${SITE}/dsp/control.json`]: "[]" }],
  ])("gives no tab for %s", async (_what, pages) => {
    expect(await loadStartupDisplay(site(pages))).toBeNull();
  });
});
