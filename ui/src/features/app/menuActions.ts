// What each item of the application menu does in the main window.
import type { CoolStuffLink } from "../../config/coolStuffLinks";
import type { NoticeColor } from "../../lib/notify";

export type ZoomStep = "in" | "out" | "reset";

/** Everything a menu action reaches; the root passes the real stores, tests pass fakes. */
export interface MenuActionDeps {
  activeTabId(): string | null;
  copySelection(tabId: string): string;
  pasteText(tabId: string, text: string): void | Promise<void>;
  clear(tabId: string): void;
  selectAll(tabId: string): void;
  readClipboard(): Promise<string>;
  writeClipboard(text: string): Promise<void>;
  addTab(): Promise<unknown>;
  toggleSplit(): Promise<void>;
  showSettings(tab?: string): void;
  openAbout(): void;
  terminalFontSize(): number;
  zoomFontSize(size: number, step: ZoomStep): number;
  setTerminalFontSize(size: number): void;
  openInstallGuide(): void;
  coolStuffLink(id: string): CoolStuffLink | null;
  openExternalLink(url: string): Promise<unknown>;
  notify(color: NoticeColor, message: string): void;
  logDebug(scope: string, message: string, payload?: unknown): void;
}

export const COOL_STUFF_MENU_IDS = [
  "cool-stuff-ai-openrouter",
  "cool-stuff-ai-openai-sharing",
  "cool-stuff-ai-nvidia-build",
  "cool-stuff-ai-groq",
  "cool-stuff-ai-mistral",
] as const;

const ZOOM_STEPS: Record<string, ZoomStep> = { "zoom-in": "in", "zoom-out": "out", "zoom-reset": "reset" };
const ADVANCED_SETTINGS_TAB = "advanced";

/** Steps the terminal font size; an unchanged size writes nothing. The menu and the shortcuts both zoom here. */
export function zoomTerminalText(deps: Pick<MenuActionDeps, "terminalFontSize" | "zoomFontSize" | "setTerminalFontSize">, step: ZoomStep): void {
  const current = deps.terminalFontSize();
  const next = deps.zoomFontSize(current, step);
  if (next !== current) deps.setTerminalFontSize(next);
}

async function openCoolStuff(deps: MenuActionDeps, id: string): Promise<void> {
  const entry = deps.coolStuffLink(id);
  if (!entry) return;
  try {
    await deps.openExternalLink(entry.url);
  } catch {
    deps.notify("red", `Could not open ${entry.label}.`);
  }
}

/** Runs the action of one menu item; unknown ids do nothing. */
export async function handleMenuEvent(menuId: string, deps: MenuActionDeps): Promise<void> {
  const tabId = deps.activeTabId();
  deps.logDebug("menu", "Received menu event", { menuId, focusedTabId: tabId });

  if (menuId in ZOOM_STEPS) return zoomTerminalText(deps, ZOOM_STEPS[menuId]);
  if ((COOL_STUFF_MENU_IDS as readonly string[]).includes(menuId)) return openCoolStuff(deps, menuId);

  switch (menuId) {
    case "copy": {
      if (!tabId) return;
      const text = deps.copySelection(tabId);
      if (text) await deps.writeClipboard(text);
      else deps.notify("yellow", "Select terminal text before copying.");
      return;
    }
    case "paste": {
      if (!tabId) return;
      // A failed read is left to the window's unhandled-rejection report.
      const text = await deps.readClipboard();
      if (!text) deps.notify("gray", "Clipboard is empty.");
      else await deps.pasteText(tabId, text);
      return;
    }
    case "new-tab":
      await deps.addTab();
      return;
    case "split-toggle":
      await deps.toggleSplit();
      return;
    case "settings":
      deps.showSettings();
      return;
    case "language-region":
    case "privacy-metrics":
      deps.showSettings(ADVANCED_SETTINGS_TAB);
      return;
    case "about":
      deps.openAbout();
      return;
    case "install-ai-coding-tools":
      deps.openInstallGuide();
      return;
    case "clear":
    case "reset":
      if (tabId) deps.clear(tabId);
      return;
    case "select-all":
      if (tabId) deps.selectAll(tabId);
      return;
    default:
      return;
  }
}
