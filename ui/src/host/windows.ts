// The interface's windows through the application shell: labels, opening or reusing one, its
// title and closing it.
import { invoke } from "./bridge";
import { errorMessageOf } from "../lib/errors";

export const MAIN_WINDOW_LABEL = "main";
export const SETTINGS_WINDOW_LABEL = "settings";
export const ASSISTANT_WINDOW_LABEL = "assistant";
export const SETTINGS_OPEN_TAB_EVENT = "marrowlark:settings-open-tab";
export const DEFAULT_SETTINGS_TAB = "themes";
// A settings window created just now may install its listener after the first event arrived.
export const SETTINGS_TAB_RESEND_DELAY_MS = 180;
const WEB_PAGE_LABEL_PREFIX = "web-page-";

export type WindowHandle = { label: string };

/** What every window's root component receives: the label the shell gave the window, if any. */
export type RootProps = { windowLabel: string | null };

export type OpenWindowOptions = {
  url?: string;
  title: string;
  width: number;
  height: number;
  minWidth: number;
  minHeight: number;
};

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

/** Sets the native title of the window this page runs in. */
export function setCurrentWindowTitle(title: string): Promise<void> {
  return invoke<void>("window:set_title", { value: title });
}

/** Closes the window this page runs in. */
export function closeCurrentWindow(): Promise<void> {
  return invoke<void>("window:close");
}
