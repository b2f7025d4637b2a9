// Opening the settings, AI Help and web-page windows: each with its size and its title in the
// current language, and a failure shown to the user before it is passed on.
import {
  ASSISTANT_WINDOW_LABEL,
  DEFAULT_SETTINGS_TAB,
  openOrReuseWindow,
  SETTINGS_OPEN_TAB_EVENT,
  SETTINGS_TAB_RESEND_DELAY_MS,
  SETTINGS_WINDOW_LABEL,
  webPageLabelFor,
  type WindowHandle,
} from "../../host/windows";
import { emitEvent } from "../../host/bridge";
import { errorMessageOf } from "../../lib/errors";
import { notify } from "../../lib/notify";
import { currentWindowTitle } from "../localization/tables";

const DEFAULT_WEB_PAGE_TITLE = "Web Page";
const settingsWindowSize = { width: 1160, height: 920, minWidth: 860, minHeight: 640 };
const assistantWindowSize = { width: 1080, height: 820, minWidth: 720, minHeight: 520 };
const webPageWindowSize = { width: 1180, height: 860, minWidth: 720, minHeight: 520 };

async function reportingFailure<T>(open: () => Promise<T>, fallback: string, consoleText: string): Promise<T> {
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
