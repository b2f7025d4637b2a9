// Passing a short recommendation of the program on: the system's share sheet when the web view
// offers one, else the clipboard.
import { systemClipboard } from "../../host/clipboard";
import { siteUrl } from "../../host/site";
import { trackEvent } from "../../lib/usage";

export interface ShareContent {
  title: string;
  text: string;
  url?: string;
}

export interface ShareOutcome {
  delivered: boolean;
  method: "native" | "clipboard";
}

/** What the status bar's Share passes on; the site's home page is its link. */
export const shareRecommendation: ShareContent = {
  title: "Marrowlark",
  text: "Marrowlark is a really flexible terminal: wire up your own buttons, themes and AI helpers. " + "Worth a look if you spend a lot of time in a shell.",
  url: siteUrl("/"),
};

const SURFACE = "status-bar";

interface ShareNavigator {
  share?(data: ShareContent): Promise<void>;
  clipboard?: { writeText?(text: string): Promise<void> };
}

// The web view's share sheet, and the clipboard the rest of the interface uses.
function defaultShareNavigator(): ShareNavigator {
  const nav = globalThis.navigator;
  const share = nav?.share;
  return { share: typeof share === "function" ? (data) => share.call(nav, data) : undefined, clipboard: systemClipboard() };
}

export async function shareText(content: ShareContent, nav: ShareNavigator | undefined = defaultShareNavigator()): Promise<ShareOutcome> {
  const composed = content.url ? `${content.text}\n\n${content.url}` : content.text;
  trackEvent("share_button_clicked", { surface: SURFACE });
  if (typeof nav?.share === "function") {
    try {
      await nav.share({ title: content.title, text: composed, url: content.url });
      trackEvent("share_native_completed", { surface: SURFACE });
      return { delivered: true, method: "native" };
    } catch (error) {
      // A cancelled sheet is the user's choice, not a failure: the clipboard still gets the text.
      if (!(error instanceof Error && error.name === "AbortError")) trackEvent("share_native_failed", { surface: SURFACE });
    }
  }
  if (typeof nav?.clipboard?.writeText === "function") {
    try {
      await nav.clipboard.writeText(composed);
      trackEvent("share_clipboard_completed", { surface: SURFACE });
      return { delivered: true, method: "clipboard" };
    } catch {
      trackEvent("share_clipboard_failed", { surface: SURFACE });
    }
  }
  return { delivered: false, method: "clipboard" };
}
