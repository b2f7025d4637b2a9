// Opening, reusing and closing the interface's windows through the application shell.
import { emitEvent, invoke } from "./bridge";
import { errorMessageOf } from "../lib/errors";
import { notify } from "../lib/notify";
import { currentWindowTitle } from "../lib/windowTitles";

export const MAIN_WINDOW_LABEL = "main";
export const SETTINGS_WINDOW_LABEL = "settings";
export const ASSISTANT_WINDOW_LABEL = "assistant";
export const SETTINGS_OPEN_TAB_EVENT = "marrowlark:settings-open-tab";
export const DEFAULT_SETTINGS_TAB = "themes";
// A settings window created just now may install its listener after the first event arrived.
export const SETTINGS_TAB_RESEND_DELAY_MS = 180;
const WEB_PAGE_LABEL_PREFIX = "web-page-";
const DEFAULT_WEB_PAGE_TITLE = "Web Page";

export type WindowHandle = { label: string };

export type OpenWindowOptions = {
  url?: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
};

const settingsWindowSize = { width: 1160, height: 920, minWidth: 860, minHeight: 640 };
const assistantWindowSize = { width: 1080, height: 820, minWidth: 720, minHeight: 520 };
const webPageWindowSize = { width: 1180, height: 860, minWidth: 720, minHeight: 520 };

/** Shows and unminimises the window with `label` when it exists (without focusing it). */
export async function showExistingWindow(label: string): Promise<WindowHandle | null> {
  let labels: string[];
  try {
    labels = await invoke<string[]>("window:get_all_windows");
  } catch {
    return null;
  }
  if (!Array.isArray(labels) || !labels.includes(label)) return null;
  await invoke("window:show", { label }).catch(() => undefined);
  await invoke("window:unminimize", { label }).catch(() => undefined);
  return { label };
}

// Opens in progress by label, so two quick clicks share one window instead of racing to create it.
const openingWindows = new Map<string, Promise<WindowHandle>>();

/** Brings back the window with `label`, or creates it (a child of the main window). */
export function openOrReuseWindow(label: string, options: OpenWindowOptions): Promise<WindowHandle> {
  const inFlight = openingWindows.get(label);
  if (inFlight) return inFlight;
  const opening = (async () => {
    const existing = await showExistingWindow(label);
    if (existing) return existing;
    try {
      await invoke("webview:create_webview_window", {
        label,
        url: options.url ?? "/",
        title: options.title,
        width: options.width,
        height: options.height,
        minWidth: options.minWidth,
        minHeight: options.minHeight,
        resizable: true,
        focus: true,
        center: true,
        parent: MAIN_WINDOW_LABEL,
      });
    } catch (error) {
      throw new Error(errorMessageOf(error, `Failed to create window: ${label}`));
    }
    return { label };
  })().finally(() => openingWindows.delete(label));
  openingWindows.set(label, opening);
  return opening;
}

async function reportingFailure<T>(
  open: () => Promise<T>,
  fallback: string,
  consoleText: string,
): Promise<T> {
  try {
    return await open();
  } catch (error) {
    notify("red", errorMessageOf(error, fallback));
    console.error(consoleText, error);
    throw error;
  }
}

export function openAssistantWindow(): Promise<WindowHandle> {
  return reportingFailure(
    () =>
      openOrReuseWindow(ASSISTANT_WINDOW_LABEL, {
        title: currentWindowTitle("assistant"),
        ...assistantWindowSize,
      }),
    "Could not open AI Help.",
    "Failed to open AI Help window",
  );
}

export function openSettingsWindow(tab: string = DEFAULT_SETTINGS_TAB): Promise<WindowHandle> {
  return reportingFailure(
    async () => {
      const handle = await openOrReuseWindow(SETTINGS_WINDOW_LABEL, {
        url: `index.html?settingsTab=${encodeURIComponent(tab)}`,
        title: currentWindowTitle("settings"),
        ...settingsWindowSize,
      });
      await emitEvent(SETTINGS_OPEN_TAB_EVENT, { tab }, SETTINGS_WINDOW_LABEL);
      // Not awaited: a failure of the repeat surfaces as an unhandled rejection.
      setTimeout(() => {
        void emitEvent(SETTINGS_OPEN_TAB_EVENT, { tab }, SETTINGS_WINDOW_LABEL);
      }, SETTINGS_TAB_RESEND_DELAY_MS);
      return handle;
    },
    "Could not open Settings.",
    "Failed to open Settings window",
  );
}

/** Opens the settings window without waiting; a failure has already been shown to the user. */
export function showSettings(tab: string = DEFAULT_SETTINGS_TAB): void {
  openSettingsWindow(tab).catch(() => undefined);
}

/** "web-page-" and the absolute value of the URL's 31-multiplier hash over UTF-16 units, base 36. */
export function webPageWindowLabel(url: string): string {
  let hash = 0;
  for (let i = 0; i < url.length; i += 1) {
    hash = (Math.imul(hash, 31) + url.charCodeAt(i)) | 0;
  }
  return WEB_PAGE_LABEL_PREFIX + Math.abs(hash).toString(36);
}

/**
 * The window label for `url`. The shell keeps one URL → label map for every window and page
 * load: a URL always gets the same label, and two URLs whose hashes collide get different ones
 * ("-2", "-3", … after the hash), so they never share one window.
 */
export function webPageLabelFor(url: string): Promise<string> {
  return invoke<string>("window:web_page_label", { url, label: webPageWindowLabel(url) });
}

export function openWebPageWindow(url: string, title?: string): Promise<WindowHandle> {
  return reportingFailure(
    async () =>
      openOrReuseWindow(await webPageLabelFor(url), {
        url,
        title: title?.trim() || DEFAULT_WEB_PAGE_TITLE,
        ...webPageWindowSize,
      }),
    "Could not open web page.",
    "Failed to open web page window",
  );
}

/** Sets the native title of the window this page runs in. */
export function setCurrentWindowTitle(title: string): Promise<void> {
  return invoke<void>("window:set_title", { value: title });
}

/** Closes the window this page runs in. */
export function closeCurrentWindow(): Promise<void> {
  return invoke<void>("window:close");
}
