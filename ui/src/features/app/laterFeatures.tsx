// The main window's features as the root and the workspace reach them: the start-up feed and
// display tabs, boot splash, guided tour, about and contact dialogs, workspace canvases, stall
// recovery, usage metrics with the update check, and the shortcuts. Each is re-exported from its
// own module, or wrapped here in a few lines (the add-tab menu's display entries, the root's
// hooks). Every one is built; nothing is registered or looked up at run time.
import { useTabStore, type OpenDisplayTabRequest } from "../../stores/tabStore";
import { votePageMenuEntry } from "../feedback/votePage";
import { productSiteHost, siteUrl } from "../../host/site";
import { displayTabRequest, INSTALL_GUIDE_KEY, installGuideDisplay } from "../display/displayContent";
import { startRuntimeConfigAndUpdates } from "../updates/updateOffers";
import { translations } from "../localization/i18n";
import { useStallRecovery } from "../stallRecovery/useStallRecovery";
import { startMainWindowUsage } from "../usage/mainWindowUsage";
import { useWorkspaceEffects } from "../effects/workspaceEffects";

// --- Start-up display feed and display tabs -------------------------------------------------------
export interface StartupDisplayRecord {
  key: string;
  title: string;
  sourceUrl: string;
  controlUrl?: string | null;
  format: "markdown" | "text";
  body: string;
  fetchedAt: string;
  launchUrl?: string | null;
}
export { loadStartupDisplay } from "../display/startupFeed";
export { useStartupDisplaySecondChance } from "../display/useStartupDisplaySecondChance";
/** The install-guide display tab that the menu and the add-tab menu open. */
export function installGuideRequest(): OpenDisplayTabRequest | null {
  const content = installGuideDisplay();
  return content ? displayTabRequest(content) : null;
}
/** The Cool Stuff links of the menu by item id. */
export { coolStuffLink } from "./coolStuffLinks";
/** Display-tab entries of the add-tab menu after the web page's: the vote page and the guide, labelled in the current language. */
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
export function productSite(): { label: string; url: string } | null {
  return { label: productSiteHost(), url: siteUrl("/") };
}
/** The pane of a display tab. */
export { DisplayPane } from "../display/DisplayTabPane";

// --- Boot splash, guided tour and about dialog ---------------------------------------------------
export { BootSplash } from "../onboarding/BootSplash";
export { GuidedTour } from "../onboarding/GuidedTour";
export { AboutDialog } from "../onboarding/AboutDialog";

// --- Contact preferences --------------------------------------------------------------------------
export { ContactPreferenceGate as ContactPreferenceDialog } from "../feedback/ContactPreferencesDialog";

// --- Workspace canvases ---------------------------------------------------------------------------
/** The two overlay canvases at the start of the workspace element. */
export { WorkspaceCanvases } from "../effects/workspaceEffects";

// --- Hooks installed with the root ----------------------------------------------------------------
/** The two canvas effects and stall recovery. */
export function useWorkspaceVisualHooks(): void {
  useWorkspaceEffects();
  useStallRecovery();
}
/** Runtime configuration, update check and usage metrics with their open, install and close events. */
export function startUsageAndUpdates(): () => void {
  const stopUsage = startMainWindowUsage();
  const stopUpdates = startRuntimeConfigAndUpdates();
  return () => {
    stopUsage();
    stopUpdates();
  };
}
/** The application's keyboard shortcuts. */
export { useAppShortcuts } from "../shortcuts/appShortcuts";

// --- Stall recovery per tab -----------------------------------------------------------------------
export { useTabIdleDetection } from "../stallRecovery/useStallRecovery";
