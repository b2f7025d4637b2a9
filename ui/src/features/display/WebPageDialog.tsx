// The tab bar's "Open web page tab" dialog: an address and an optional title become a display tab.
import { Button, Group, Modal, Stack, Text, TextInput } from "@mantine/core";
import { useState, type KeyboardEvent, type ReactNode } from "react";
import { productSiteHost } from "../../host/site";
import { notify } from "../../lib/notify";
import { useLabel, type LabelFn } from "../../lib/useLabel";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { displayTabRequest, embeddingAllowed, makeWebDisplay } from "./displayContent";

const ADDRESS_PREFILL = "https://";

/** Opens the page as a display tab; false (with the reason shown) when it cannot. */
export function openWebPageTab(address: string, title: string, allowAnyWebsite: boolean, label: LabelFn): boolean {
  const content = makeWebDisplay(address, { title });
  if (!content) {
    notify("red", label("tabBar.invalidWebAddress", "Enter a valid http:// or https:// web address."));
    return false;
  }
  if (!embeddingAllowed(content.sourceUrl, allowAnyWebsite)) {
    notify(
      "yellow",
      label(
        "tabBar.websiteRestricted",
        "Inline website tabs are limited to {{host}}. Turn on \"Allow any website in tabs\" in Settings, Advanced, Security to open other sites in tabs.",
        { host: productSiteHost() },
      ),
    );
    return false;
  }
  useTabStore.getState().openDisplayTab(displayTabRequest(content));
  return true;
}

export function WebPageDialog({ opened, onClose }: { opened: boolean; onClose(): void }): ReactNode {
  const label = useLabel();
  const allowAnyWebsite = useConfigStore((s) => s.config.features.allowAnyWebsiteInTabs);
  const [address, setAddress] = useState(ADDRESS_PREFILL);
  const [title, setTitle] = useState("");

  const close = () => {
    setAddress(ADDRESS_PREFILL);
    setTitle("");
    onClose();
  };
  const submit = () => {
    if (openWebPageTab(address, title, allowAnyWebsite, label)) close();
  };
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.key === "Enter") {
      event.preventDefault();
      submit();
    }
  };

  return (
    <Modal opened={opened} onClose={close} title={label("tabBar.webPageTitle", "Open web page tab")} centered>
      <Stack gap="sm" className="web-page-dialog">
        <TextInput
          label={label("tabBar.webAddress", "Web address")}
          placeholder="https://example.com"
          value={address}
          data-autofocus
          onChange={(event) => setAddress(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          className="web-page-address"
        />
        <TextInput
          label={label("tabBar.webPageTitle", "Tab title (optional)")}
          value={title}
          onChange={(event) => setTitle(event.currentTarget.value)}
          onKeyDown={onKeyDown}
          className="web-page-title"
        />
        <Text size="xs" c="dimmed">
          {allowAnyWebsite
            ? label("tabBar.webPageAnySite", "Any http or https website can open in a tab; some sites refuse to be embedded.")
            : label("tabBar.webPageSiteOnly", "Only pages of {{host}} open in tabs while \"Allow any website in tabs\" is off.", {
                host: productSiteHost(),
              })}
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={close}>
            {label("common.cancel", "Cancel")}
          </Button>
          <Button onClick={submit} className="web-page-open">
            {label("tabBar.openTab", "Open tab")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
