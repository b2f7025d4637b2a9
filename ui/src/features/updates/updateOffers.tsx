// The main window's update offer: a notification per newer version, and the signed install.
import { Button, Stack, Text } from "@mantine/core";
import { notifications } from "@mantine/notifications";
import { checkForUpdate, type UpdateCheckDeps, type UpdateOffer, shellUpdateDeps } from "./updateCheck";
import { useRuntimeConfigStore } from "../../stores/runtimeConfigStore";
import { errorMessageOf } from "../../lib/errors";
import { logDebug } from "../../lib/logger";

const INSTALL_NOTICE_ID = "desktop-update-install";

export function offerMessage(offer: UpdateOffer): string {
  if (offer.install) return offer.message || "A signed in-app update is ready to download and install.";
  if (offer.message) return offer.message;
  if (offer.downloadUrl) return `A newer desktop build is available. Download page: ${offer.downloadUrl}`;
  return "A newer desktop build is available on the server.";
}

export interface UpdateOffers {
  /** Checks again for this notice address; only the newest check may show its offer. */
  check(desktopUpdateInfoUrl: string | null): Promise<void>;
  install(offer: UpdateOffer): Promise<void>;
  stop(): void;
}

export function createUpdateOffers(deps: UpdateCheckDeps = shellUpdateDeps): UpdateOffers {
  let latestCheck = 0;
  let stopped = false;
  let offeredVersion: string | null = null;
  let installingVersion: string | null = null;

  const offers: UpdateOffers = {
    async check(desktopUpdateInfoUrl) {
      latestCheck += 1;
      const mine = latestCheck;
      const offer = await checkForUpdate(desktopUpdateInfoUrl, deps);
      if (mine !== latestCheck || stopped || !offer || offer.latestVersion === offeredVersion) return;
      offeredVersion = offer.latestVersion;
      notifications.show({
        id: `desktop-update-${offer.latestVersion}`,
        color: "blue",
        autoClose: false,
        withBorder: true,
        title: `Marrowlark ${offer.latestVersion} is available`,
        message: (
          <Stack gap={6}>
            <Text size="sm">{offerMessage(offer)}</Text>
            {offer.install && (
              <Button size="xs" className="desktop-update-install" onClick={() => void offers.install(offer)}>
                Download and install
              </Button>
            )}
          </Stack>
        ),
      });
    },
    async install(offer) {
      if (!offer.install || installingVersion === offer.latestVersion) return;
      installingVersion = offer.latestVersion;
      notifications.show({
        id: INSTALL_NOTICE_ID,
        color: "blue",
        loading: true,
        autoClose: false,
        withBorder: true,
        title: `Installing Marrowlark ${offer.latestVersion}`,
        message: "Downloading and verifying the signed update package.",
      });
      try {
        await offer.install();
        notifications.update({
          id: INSTALL_NOTICE_ID,
          color: "teal",
          loading: false,
          title: "Update ready",
          message: "Marrowlark finished staging the update. Restart the app if it does not relaunch automatically.",
        });
      } catch (error) {
        notifications.update({
          id: INSTALL_NOTICE_ID,
          color: "red",
          loading: false,
          title: "Update failed",
          message: errorMessageOf(error, "Could not download or install the update."),
        });
      } finally {
        installingVersion = null;
      }
    },
    stop() {
      stopped = true;
    },
  };
  return offers;
}

/** Checks at start with the default notice address, and again whenever the fetched one differs. */
export function startUpdateOffers(deps: UpdateCheckDeps = shellUpdateDeps): () => void {
  const offers = createUpdateOffers(deps);
  let address = useRuntimeConfigStore.getState().runtimeConfig.desktopUpdateInfoUrl;
  void offers.check(address);
  const unsubscribe = useRuntimeConfigStore.subscribe((state) => {
    const next = state.runtimeConfig.desktopUpdateInfoUrl;
    if (next === address) return;
    address = next;
    void offers.check(next);
  });
  return () => {
    offers.stop();
    unsubscribe();
  };
}

/** The main window's start: the runtime configuration once, then the update offers. */
export function startRuntimeConfigAndUpdates(): () => void {
  const stopOffers = startUpdateOffers();
  void useRuntimeConfigStore
    .getState()
    .refreshRuntimeConfig()
    .then((record) =>
      logDebug("runtime-config", "Resolved runtime config", {
        source: record.source,
        runtimeConfigUrl: record.runtimeConfigUrl,
        analyticsBaseUrl: record.analyticsBaseUrl,
        feedbackBaseUrl: record.feedbackBaseUrl,
        analyticsEnabled: record.analyticsEnabled,
        usedLocalTestServer: false,
        error: record.lastError,
      }),
    );
  return stopOffers;
}
