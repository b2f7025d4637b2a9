// The vote page: a page of the product site shown in a display tab, told the user's contact
// preference and ids through its query.
import { isProductSiteHostname, siteUrl } from "../../host/site";
import { APP_VERSION, analyticsIdentity } from "../../lib/usage";
import { useTabStore, type OpenDisplayTabRequest } from "../../stores/tabStore";
import { translations } from "../localization/i18n";
import { readContactPreferences } from "./contactPreferences";

export const VOTE_PAGE_KEY = "marrowlark-direct-vote-page";
export const VOTE_PAGE_TITLE = "Marrowlark Vote Page";
const VOTE_PAGE_PATH = "/dsp/vote.html";
const VOTE_PAGE_BODY = [
  "# Marrowlark Vote Page",
  "",
  "This tab was opened directly from the plus menu.",
  "",
  "If the embedded vote page still does not load from here, the problem is not the startup flow.",
].join("\n");
const SITE_PAGE_PATH_PREFIX = "/dsp/";

/** `address` with the contact and install keys when it is a page of the product site; else unchanged. */
export function addVotePageQuery(address: string, feedbackBaseUrl: string): string {
  let url: URL;
  try {
    url = new URL(address);
  } catch {
    return address;
  }
  if (url.protocol !== "https:" || !isProductSiteHostname(url.hostname) || !url.pathname.startsWith(SITE_PAGE_PATH_PREFIX)) return address;
  const contact = readContactPreferences();
  const query = url.searchParams;
  query.set("mk_identity_id", contact.identityId);
  query.set("mk_install_id", analyticsIdentity().installId);
  query.set("mk_contact_pref", contact.preference);
  query.set("mk_app_version", APP_VERSION);
  if (contact.preference !== "do-not-share" && contact.email !== "") query.set("mk_email", contact.email);
  else query.delete("mk_email");
  const base = feedbackBaseUrl.trim();
  if (base !== "") query.set("mk_feedback_base", base);
  return url.toString();
}

/** The display tab of the vote page; its fixed key keeps one such tab however often it opens. */
export function votePageRequest(): OpenDisplayTabRequest {
  return {
    key: VOTE_PAGE_KEY,
    title: VOTE_PAGE_TITLE,
    content: {
      sourceUrl: siteUrl(VOTE_PAGE_PATH),
      controlUrl: null,
      format: "markdown",
      body: VOTE_PAGE_BODY,
      fetchedAt: new Date().toISOString(),
      launchUrl: siteUrl(VOTE_PAGE_PATH),
    },
    focusOnOpen: true,
  };
}

/** The add-tab menu's entry that opens (or brings back) the vote page's tab, labelled in the current language. */
export function votePageMenuEntry(): { key: string; label: string; open(): void } {
  return {
    key: VOTE_PAGE_KEY,
    label: translations.t("tabBar.votePage"),
    open: () => void useTabStore.getState().openDisplayTab(votePageRequest()),
  };
}
