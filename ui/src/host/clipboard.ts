// The system clipboard as the interface reaches it. Inside the shell that is the host's two
// clipboard commands: the web view gives no page script access to the clipboard, so no frame of
// another origin can read or replace it. Outside the shell it is the browser's own, when offered.
import { hasHostBridge, invoke } from "./bridge";

export interface SystemClipboard {
  readText?(): Promise<string>;
  writeText?(text: string): Promise<void>;
}

const hostClipboard: SystemClipboard = {
  async readText() {
    const text = await invoke<unknown>("clipboard:read_text");
    if (typeof text !== "string") throw new Error("the clipboard answered no text");
    return text;
  },
  writeText: (text) => invoke<void>("clipboard:write_text", { text }),
};

export function systemClipboard(): SystemClipboard | undefined {
  return hasHostBridge() ? hostClipboard : globalThis.navigator?.clipboard;
}
