// Components of the translated groups switch with the window's language; the texts that stay
// English in every language (the Shortcuts tab, the analog-static card) stay English.
import { act, type ReactNode } from "react";
import type { Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { createDefaultConfig } from "../../config/schema";
import { setBridgeForTests } from "../../host/bridge";
import { installFakeHost } from "../../host/testHost";
import { mountWithMantine } from "../../lib/testMount";
import { useConfigStore } from "../../stores/configStore";
import { makeWebDisplay } from "../display/displayContent";
import { DisplayTabPane } from "../display/DisplayTabPane";
import { WebPageDialog } from "../display/WebPageDialog";
import { ContactPreferencesDialog } from "../feedback/ContactPreferencesDialog";
import { FeedbackDialog } from "../feedback/FeedbackDialog";
import { GuidedTour } from "../onboarding/GuidedTour";
import { AppTourSection } from "../settings/AdvancedSections";
import { EffectsTab } from "../settings/EffectsTab";
import { ShortcutsTab } from "../settings/ShortcutsTab";
import { translations } from "./i18n";

let root: Root | null = null;

beforeEach(() => {
  installFakeHost("main");
  const config = createDefaultConfig("unix");
  useConfigStore.setState({
    config: {
      ...config,
      localization: { mode: "manual", manualLocale: "de", firstRunLanguageConfirmed: true },
      features: { ...config.features, allowAnyWebsiteInTabs: false },
    },
  });
});

afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
  setBridgeForTests(null);
  await translations.changeLanguage("en");
});

const otherSite = makeWebDisplay("https://other.example/page")!;

describe("in German", () => {
  it.each<[string, ReactNode, string[]]>([
    ["the guided tour", <GuidedTour onFinish={() => {}} />, ["Schritt 1 von 8", "Weiter"]],
    ["the App Tour section", <AppTourSection />, ["App-Tour erneut abspielen"]],
    ["the feedback dialog", <FeedbackDialog isOpen onClose={() => {}} feedbackBaseUrl="" surface="test" />, ["Feedback senden", "Kategorie"]],
    ["the contact question", <ContactPreferencesDialog isOpen />, ["Optionale E-Mail für Antworten", "E-Mail-Adresse nicht teilen"]],
    [
      "a display tab of another site",
      <DisplayTabPane title="Page" content={otherSite} isVisible />,
      ["Verknüpfte Webseite", "Website-Tabs sind auf marrowlark.app beschränkt, weil"],
    ],
    ["the web-page dialog", <WebPageDialog opened onClose={() => {}} />, ["Tab-Titel (optional)", "Website-Tabs sind auf marrowlark.app beschränkt."]],
    ["the Effects tab, its analog-static card in English", <EffectsTab />, ["Terminal-HSync-Verzerrung", "Analog Static"]],
    ["the Shortcuts tab, in English", <ShortcutsTab />, ["Custom keyboard shortcuts", "Increase terminal text size", "Press a shortcut"]],
  ])("%s", async (_what, node, texts) => {
    root = await mountWithMantine(node);
    await act(async () => {});
    expect(translations.language).toBe("de");
    for (const text of texts) expect(document.body.textContent + placeholders(), text).toContain(text);
  });
});

/** Placeholders are no text content; they count as shown text here. */
function placeholders(): string {
  return Array.from(document.querySelectorAll("[placeholder]"), (element) => element.getAttribute("placeholder")).join(" ");
}
