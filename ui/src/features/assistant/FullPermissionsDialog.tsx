// The warning shown before full-permissions mode is turned on for the first time.
import { Badge, Button, Group, Modal, Stack, Text, Title } from "@mantine/core";
import { useStore } from "zustand";
import { useLabel } from "../../lib/useLabel";
import type { AssistantDrawer } from "./assistantDrawer";

export function FullPermissionsDialog({ drawer }: { drawer: AssistantDrawer }) {
  const label = useLabel();
  const opened = useStore(drawer.view, (state) => state.confirmingFullPermissions);
  return (
    <Modal
      opened={opened}
      onClose={() => drawer.declineFullPermissions()}
      title={label("assistantOverlay.fullPermissionsTitle", "FULL PERMISSIONS MODE")}
      data-testid="assistant-full-permissions-dialog"
    >
      <Stack gap="sm">
        <Badge color="red" variant="filled" size="lg" className="assistant-danger-badge">
          {label(
            "assistantOverlay.fullPermissionsWarning",
            "FULL PERMISSIONS MODE lets AI Help run suggested commands and control keys without opening the review dialog first.",
          )}
        </Badge>
        <Title order={5}>{label("assistantOverlay.fullPermissionsHeading", "Use this only when you want YOLO behavior.")}</Title>
        <Text size="sm">
          {label(
            "assistantOverlay.fullPermissionsAgentNote",
            "In agent mode, AI Help can keep carrying a longer task forward with less pausing because approved steps will auto-run.",
          )}
        </Text>
        <Group justify="flex-end">
          <Button variant="default" onClick={() => drawer.declineFullPermissions()}>
            {label("assistantOverlay.keepAsking", "Keep asking every time")}
          </Button>
          <Button color="red" data-testid="assistant-enable-full-permissions" onClick={() => drawer.acceptFullPermissions()}>
            {label("assistantOverlay.enableFullPermissions", "Enable full permissions")}
          </Button>
        </Group>
      </Stack>
    </Modal>
  );
}
