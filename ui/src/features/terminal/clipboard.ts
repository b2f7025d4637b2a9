// The clipboard as the interface uses it: the last text copied or read is kept in memory, so a
// copy followed by a paste works inside the interface even when the system clipboard refuses.
import { systemClipboard } from "../../host/clipboard";

let fallbackText = "";

export async function writeClipboard(text: string): Promise<void> {
  fallbackText = text;
  const clipboard = systemClipboard();
  if (typeof clipboard?.writeText !== "function") return;
  try {
    await clipboard.writeText(text);
  } catch {
    // The kept text still serves the next paste.
  }
}

export async function readClipboard(): Promise<string> {
  const clipboard = systemClipboard();
  if (typeof clipboard?.readText !== "function") return fallbackText;
  try {
    const text = await clipboard.readText();
    fallbackText = text;
    return text;
  } catch {
    return fallbackText;
  }
}

export function resetClipboardFallback(): void {
  fallbackText = "";
}
