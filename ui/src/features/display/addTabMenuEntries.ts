// The add-tab menu's display entries after the web page's (the vote page and the install guide),
// and the product's web site at the menu's end.
import { productSiteHost, siteUrl } from "../../host/site";
import { useTabStore } from "../../stores/tabStore";
import { votePageMenuEntry } from "../feedback/votePage";
import { translations } from "../localization/i18n";
import { INSTALL_GUIDE_KEY, installGuideRequest } from "./displayContent";

/** The display-tab entries, labelled in the current language. */
export function displayTabMenuEntries(): { key: string; label: string; open(): void }[] {
  return [
    votePageMenuEntry(),
    {
      key: INSTALL_GUIDE_KEY,
      label: translations.t("tabBar.installGuide"),
      open: () => {
        const request = installGuideRequest();
        if (request) useTabStore.getState().openDisplayTab(request);
      },
    },
  ];
}

/** The product's web site, offered at the end of the add-tab menu. */
export function productSite(): { label: string; url: string } {
  return { label: productSiteHost(), url: siteUrl("/") };
}
