// The pane of a display tab: a heading, the body as Mini Markdown, and the linked web page in a
// sandboxed frame. The frame's page runs with an opaque origin: it cannot reach this window, its
// storage or the host bridge, cannot navigate the window, and is granted no device features.
import { Button, Group, Text, Title } from "@mantine/core";
import type { ReactNode } from "react";
import { openExternalLink } from "../../host/commands";
import { openWebPageWindow } from "../windows/openWindows";
import { productSiteHost } from "../../host/site";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../../stores/configStore";
import { useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import type { DisplayContent } from "../../stores/tabStore";
import { useTabStore } from "../../stores/tabStore";
import { addVotePageQuery } from "../feedback/votePage";
import { embeddingAllowed } from "./displayContent";
import { MiniMarkdown } from "./miniMarkdown";
import "./display.css";

/** Scripts, forms and pop-ups; never same-origin access or top navigation. */
export const DISPLAY_FRAME_SANDBOX = "allow-scripts allow-forms allow-popups";
const FRAME_REFERRER_POLICY = "strict-origin-when-cross-origin";

function hostOf(address: string): string | null {
  try {
    return new URL(address).host || null;
  } catch {
    return null;
  }
}

export function DisplayTabPane({ title, content, isVisible }: { title: string; content: DisplayContent; isVisible: boolean }): ReactNode {
  const { t } = useTranslation();
  const allowAnyWebsite = useConfigStore((s) => s.config.features.allowAnyWebsiteInTabs);
  const feedbackBaseUrl = useRuntimeConfigStore((s) => s.runtimeConfig.feedbackBaseUrl);
  // A product-site page learns the contact preference, the ids and where feedback goes.
  const page = content.launchUrl ? addVotePageQuery(content.launchUrl, feedbackBaseUrl) : null;
  const hasBody = content.body.trim() !== "";
  const embeds = page !== null && embeddingAllowed(page, allowAnyWebsite);
  const pageHost = page ? hostOf(page) : null;
  const pageOnly = page !== null && !hasBody;

  return (
    <div className={`display-tab-shell${pageOnly ? " display-tab-shell--html-only" : ""}`} data-display-key={content.key}>
      <header className="display-tab-header">
        <div>
          <Text size="xs" tt="uppercase" c="dimmed">
            {t("displayTab.kicker")}
          </Text>
          <Title order={3}>{title}</Title>
        </div>
        {page && (
          <Group gap="xs">
            <Button size="xs" variant="light" className="display-tab-open-window" onClick={() => void openWebPageWindow(page, title).catch(() => {})}>
              {t("displayTab.openSeparateWindow")}
            </Button>
            <Button size="xs" variant="light" className="display-tab-open-browser" onClick={() => void openExternalLink(page).catch(() => {})}>
              {t("displayTab.openInBrowser")}
            </Button>
          </Group>
        )}
      </header>
      {hasBody && <MiniMarkdown body={content.body} />}
      {page && (
        <section className={`display-tab-embed-shell${pageOnly ? " display-tab-embed-shell--full" : ""}`}>
          <Text fw={600} size="sm">
            {t("displayTab.linkedWebPage")}
          </Text>
          {embeds ? (
            <>
              <Text size="xs" c="dimmed" className="display-tab-embed-note">
                {pageHost ? t("displayTab.loadingNote", { host: pageHost }) : t("displayTab.loadingNoteNoHost")}
              </Text>
              <iframe
                className="display-tab-frame"
                src={page}
                title={title}
                sandbox={DISPLAY_FRAME_SANDBOX}
                allow=""
                referrerPolicy={FRAME_REFERRER_POLICY}
                loading={isVisible ? "eager" : "lazy"}
              />
            </>
          ) : (
            <>
              <Text size="xs" c="dimmed" className="display-tab-embed-note">
                {t("displayTab.restrictedNote", { site: productSiteHost() })}
              </Text>
              <Text size="sm" className="display-tab-restricted">
                {t("displayTab.restrictedHint")}
              </Text>
            </>
          )}
        </section>
      )}
    </div>
  );
}

/** The workspace's pane for a display tab, looked up by id. */
export function DisplayPane({ tabId, isVisible }: { tabId: string; isVisible: boolean }): ReactNode {
  const tab = useTabStore((s) => s.tabs.find((t) => t.id === tabId));
  if (!tab?.displayContent) return null;
  return <DisplayTabPane title={tab.title} content={tab.displayContent} isVisible={isVisible} />;
}
