// The warning shown before full-permissions mode is turned on for the first time.
import { Badge, Button, Group, Modal, Stack, Text, Title } from "@mantine/core";
import { useStore } from "zustand";
import { useTranslation } from "react-i18next";
import type { AssistantDrawer } from "./assistantDrawer";

export function FullPermissionsDialog({ drawer }: { drawer: AssistantDrawer }) {
  const { t } = useTranslation();
  const opened = useStore(drawer.view, (state) => state.confirmingFullPermissions);
  return (
    <Modal
      opened={opened}
      onClose={() => drawer.declineFullPermissions()}
      title={t("assistantOverlay.fullPermissionsTitle")}
      data-testid="assistant-full-permissions-dialog"
    >
      <Stack gap="sm">
        <Badge color="red" variant="filled" size="lg" className="assistant-danger-badge">
          {t("assistantOverlay.fullPermissionsWarning")}
        </Badge>
        <Title order={5}>{t("assistantOverlay.fullPermissionsHeading")}</Title>
        <Text size="sm">{t("assistantOverlay.fullPermissionsAgentNote")}</Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => drawer.declineFullPermissions()}>
            {t("assistantOverlay.keepAsking")}
          </Button>
          <Button color="red" data-testid="assistant-enable-full-permissions" onClick={() => drawer.acceptFullPermissions()}>
            {t("assistantOverlay.enableFullPermissions")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
