// Coloured notifications in the corner of the window; the style provider renders them in every window.
import { notifications } from "@mantine/notifications";

export type NoticeColor = "red" | "yellow" | "gray" | "blue";

export function notify(color: NoticeColor, message: string): void {
  notifications.show({ color, message, withBorder: true });
}
