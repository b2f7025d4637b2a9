// The start-up display feed: the product site's on-start display, its control document, or its
// test page, whichever first gives a record. Every failure of a source only moves on to the next.
import { fetchTrustedUrl, siteUrl } from "../../host/site";
import type { DisplayContent } from "../../stores/tabStore";
import { isTrustedFeedAddress, normalizeWebAddress } from "./displayContent";

export const SEEN_ONSTART_KEY = "marrowlark.seenOnstartIds";
/** Enough to remember every display a site runs in a year, small enough for web storage. */
export const SEEN_ONSTART_LIMIT = 50;
const DEFAULT_TITLE = "Marrowlark Update";
const STARTUP_KEY = "marrowlark-startup-display";

export interface FeedDeps {
  fetchText(url: string): Promise<string>;
  storage: Pick<Storage, "getItem" | "setItem">;
  now(): Date;
}

export const hostFeedDeps = (): FeedDeps => ({
  fetchText: fetchTrustedUrl,
  storage: window.localStorage,
  now: () => new Date(),
});

export function readSeenIds(storage: FeedDeps["storage"]): string[] {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(SEEN_ONSTART_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter((id): id is string => typeof id === "string") : [];
  } catch {
    return [];
  }
}

function rememberSeen(storage: FeedDeps["storage"], id: string): void {
  const ids = [...readSeenIds(storage), id].slice(-SEEN_ONSTART_LIMIT);
  try {
    storage.setItem(SEEN_ONSTART_KEY, JSON.stringify(ids));
  } catch {
    // Storage full or refused: the display may come back next run, nothing worse.
  }
}

async function fetchJson(deps: FeedDeps, url: string): Promise<Record<string, unknown> | null> {
  try {
    const parsed: unknown = JSON.parse(await deps.fetchText(url));
    return typeof parsed === "object" && parsed !== null && !Array.isArray(parsed) ? (parsed as Record<string, unknown>) : null;
  } catch {
    return null;
  }
}

const trimmedText = (value: unknown) => (typeof value === "string" ? value.trim() : "");

async function onStartDisplay(deps: FeedDeps): Promise<DisplayContent | null> {
  const controlUrl = siteUrl("/dsp/onstart.json");
  const doc = await fetchJson(deps, controlUrl);
  const id = trimmedText(doc?.id);
  if (!doc || doc.enabled !== true || id === "") return null;
  const page = typeof doc.url === "string" ? normalizeWebAddress(doc.url) : null;
  if (!page) return null;
  if (isTrustedFeedAddress(page)) {
    try {
      await deps.fetchText(page);
    } catch {
      return null;
    }
  }
  if (doc.displayMode !== "always" && readSeenIds(deps.storage).includes(id)) return null;
  rememberSeen(deps.storage, id);
  return {
    key: `onstart:${id}`,
    title: trimmedText(doc.title) || DEFAULT_TITLE,
    sourceUrl: page,
    controlUrl,
    format: "markdown",
    body: "",
    fetchedAt: deps.now().toISOString(),
    launchUrl: page,
    focusOnOpen: doc.focusOnOpen !== false,
  };
}

async function controlDisplay(deps: FeedDeps): Promise<DisplayContent | null> {
  const controlUrl = siteUrl("/dsp/control.json");
  const doc = await fetchJson(deps, controlUrl);
  const tab = doc?.startupTab;
  if (typeof tab !== "object" || tab === null || Array.isArray(tab)) return null;
  const entry = tab as Record<string, unknown>;
  if (entry.enabled === false) return null;
  const launchUrl = typeof entry.launchUrl === "string" ? normalizeWebAddress(entry.launchUrl) : null;
  const common = {
    key: trimmedText(entry.key) || STARTUP_KEY,
    title: trimmedText(entry.title) || DEFAULT_TITLE,
    controlUrl,
    fetchedAt: deps.now().toISOString(),
    focusOnOpen: entry.focusOnOpen !== false,
    launchUrl,
  };
  const contentUrl = trimmedText(entry.contentUrl);
  if (contentUrl !== "") {
    if (!isTrustedFeedAddress(contentUrl)) return null;
    let body: string;
    try {
      body = await deps.fetchText(contentUrl);
    } catch {
      return null;
    }
    return { ...common, sourceUrl: contentUrl, format: entry.format === "text" ? "text" : "markdown", body };
  }
  if (launchUrl) return { ...common, sourceUrl: launchUrl, format: "markdown", body: "" };
  return null;
}

async function testPageDisplay(deps: FeedDeps): Promise<DisplayContent | null> {
  const sourceUrl = siteUrl("/dsp/test.md");
  try {
    const body = await deps.fetchText(sourceUrl);
    return {
      key: STARTUP_KEY,
      title: DEFAULT_TITLE,
      sourceUrl,
      controlUrl: siteUrl("/dsp/control.json"),
      format: "markdown",
      body,
      fetchedAt: deps.now().toISOString(),
      launchUrl: null,
      focusOnOpen: true,
    };
  } catch {
    return null;
  }
}

export async function loadStartupDisplay(deps: FeedDeps = hostFeedDeps()): Promise<DisplayContent | null> {
  for (const source of [onStartDisplay, controlDisplay, testPageDisplay]) {
    const record = await source(deps);
    if (record) return record;
  }
  return null;
}
