// The tab bar's "Open web page tab" dialog: an address and an optional title become a display tab.
import { Button, Group, Modal, Stack, Text, TextInput } from "@mantine/core";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import { productSiteHost } from "../../host/site";
import { translations } from "../localization/i18n";
import { notify } from "../../lib/notify";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { displayTabRequest, embeddingAllowed, makeWebDisplay } from "./displayContent";

const ADDRESS_PREFILL = "https://";

/** Opens the page as a display tab; false (with the reason shown) when it cannot. */
export function openWebPageTab(address: string, title: string, allowAnyWebsite: boolean): boolean {
  const t = translations.t;
  const content = makeWebDisplay(address, { title });
  if (!content) {
    notify("red", t("tabBar.invalidWebAddress"));
    return false;
  }
  if (!embeddingAllowed(content.sourceUrl, allowAnyWebsite)) {
    notify("yellow", t("tabBar.websiteRestricted", { site: productSiteHost() }));
    return false;
  }
  useTabStore.getState().openDisplayTab(displayTabRequest(content));
  return true;
}

export function WebPageDialog({ opened, onClose }: { opened: boolean; onClose(): void }): ReactNode {
  const { t } = useTranslation();
  const allowAnyWebsite = useConfigStore((s) => s.config.features.allowAnyWebsiteInTabs);
  const [address, setAddress] = useState(ADDRESS_PREFILL);
  const [title, setTitle] = useState("");

  const close = () => {
    setAddress(ADDRESS_PREFILL);
    setTitle("");
    onClose();
  };
  const submit = () => {
    if (openWebPageTab(address, title, allowAnyWebsite)) close();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      submit();
    }
  };

  return (
    <Modal opened={opened} onClose={close} title={t("tabBar.webPageTitle")} centered>
      <Stack gap="sm" className="web-page-dialog">
        <TextInput
          label={t("tabBar.webAddress")}
          placeholder={t("tabBar.webAddressPlaceholder")}
          value={address}
          data-autofocus
          onChange={(event) => setAddress(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          className="web-page-address"
        />
        <TextInput
          label={t("tabBar.tabTitleOptional")}
          placeholder={t("tabBar.tabTitlePlaceholder")}
          value={title}
          onChange={(event) => setTitle(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          className="web-page-title"
        />
        <Text size="xs" c="dimmed">
          {allowAnyWebsite ? t("tabBar.webPageNoteAny") : t("tabBar.webPageNoteRestricted", { site: productSiteHost() })}
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={close}>
            {t("common.cancel")}
          </Button>
          <Button onClick={submit} className="web-page-open">
            {t("tabBar.openTab")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
