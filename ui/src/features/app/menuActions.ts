// What each item of the application menu does in the main window: its id, as the host sends it,
// mapped onto the window's actions.
import { listen } from "../../host/bridge";
import { runMainWindowAction, type ActionBinding, type MainWindowActionDeps } from "../actions/mainWindowActions";

export interface MenuActionDeps extends MainWindowActionDeps {
  logDebug(scope: string, message: string, payload?: unknown): void;
}

export const COOL_STUFF_MENU_IDS = [
  "cool-stuff-ai-openrouter",
  "cool-stuff-ai-openai-sharing",
  "cool-stuff-ai-nvidia-build",
  "cool-stuff-ai-groq",
  "cool-stuff-ai-mistral",
] as const;

const MENU_EVENT = "menu-event";
const ADVANCED_SETTINGS_TAB = "advanced";

/** Every item id the host sends (all but `quit`, which it handles itself). */
export const MENU_ACTIONS: Readonly<Record<string, ActionBinding>> = {
  "new-tab": { action: "new-tab" },
  copy: { action: "copy" },
  paste: { action: "paste" },
  "select-all": { action: "select-all" },
  "zoom-in": { action: "zoom-in" },
  "zoom-out": { action: "zoom-out" },
  "zoom-reset": { action: "zoom-reset" },
  "split-toggle": { action: "toggle-split" },
  clear: { action: "clear" },
  reset: { action: "clear" },
  settings: { action: "open-settings" },
  "language-region": { action: "open-settings", argument: ADVANCED_SETTINGS_TAB },
  "install-ai-coding-tools": { action: "open-install-guide" },
  ...Object.fromEntries(COOL_STUFF_MENU_IDS.map((id): [string, ActionBinding] => [id, { action: "open-link", argument: id }])),
  "privacy-metrics": { action: "open-settings", argument: ADVANCED_SETTINGS_TAB },
  about: { action: "open-about" },
};

/** The action of a menu item id; null for an id of no item (the payload comes from outside). */
export function menuActionOf(menuId: string): ActionBinding | null {
  return Object.hasOwn(MENU_ACTIONS, menuId) ? MENU_ACTIONS[menuId] : null;
}

/** Runs the action of one menu item; unknown ids do nothing. */
export async function handleMenuEvent(menuId: string, deps: MenuActionDeps): Promise<void> {
  deps.logDebug("menu", "Received menu event", { menuId, focusedTabId: deps.activeTabId() });
  const binding = menuActionOf(menuId);
  if (binding) await runMainWindowAction(binding, deps);
}

/** Runs the action of every item the host reports chosen; the returned function stops listening. */
export function listenForMenuEvents(deps: MenuActionDeps): () => void {
  return listen<string>(MENU_EVENT, (event) => {
    if (typeof event.payload === "string") void handleMenuEvent(event.payload, deps);
  });
}
