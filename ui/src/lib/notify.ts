// Coloured notifications in the corner of the window; the style provider renders them in every window.
import { notifications } from "@mantine/notifications";
import { maskKnownSecrets } from "./secretMask";

export type NoticeColor = "red" | "yellow" | "gray" | "blue" | "teal";

/**
 * Shows `message`; an API key in it (a provider's answer may echo one) is masked. A notice that
 * `stays` (one that tells the user what to do) is closed only by the user.
 */
export function notify(color: NoticeColor, message: string, { stays = false }: { stays?: boolean } = {}): void {
  notifications.show({ color, message: maskKnownSecrets(message), withBorder: true, ...(stays ? { autoClose: false } : {}) });
}
