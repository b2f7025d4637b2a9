// The start of every window's page: pick the root for the window's label and render it.
import { StrictMode, type ComponentType } from "react";
import { createRoot } from "react-dom/client";
import { currentWindowLabel, hasHostBridge } from "./host/bridge";
import { peekEarly, startEarlyReads } from "./host/earlyReads";
import type { RootProps } from "./host/windows";
import { StyleProvider } from "./features/themes/StyleProvider";
import { PRODUCT_DISPLAY_NAME } from "./lib/windowTitles";
import { AppLocalizationProvider, loadFirstLanguage } from "./features/localization/AppLocalizationProvider";
import { RootErrorBoundary } from "./features/app/RootErrorBoundary";

export type RootKind = "App" | "DetachedSettingsWindow" | "DetachedAssistantWindow";

// Each root is its own chunk: a window loads only the code of the root it shows.
const rootLoaders: Record<RootKind, () => Promise<{ default: ComponentType<RootProps> }>> = {
  App: () => import("./App"),
  DetachedSettingsWindow: () => import("./DetachedSettingsWindow"),
  DetachedAssistantWindow: () => import("./DetachedAssistantWindow"),
};

export function rootKindForLabel(label: string | null): RootKind {
  if (label === "assistant") return "DetachedAssistantWindow";
  if (label === "settings") return "DetachedSettingsWindow";
  return "App";
}

/** The window's label as the shell gave it; null outside the shell or when it cannot be read. */
export function readWindowLabel(): string | null {
  try {
    return hasHostBridge() ? currentWindowLabel() : null;
  } catch {
    return null;
  }
}

let reportersInstalled = false;

function installGlobalReporters(): void {
  if (reportersInstalled) return;
  reportersInstalled = true;
  window.addEventListener("error", (event) => console.error("Global error:", event.error ?? event.message));
  window.addEventListener("unhandledrejection", (event) => console.error("Unhandled rejection:", event.reason));
}

/** A page whose root could not start shows why and offers a reload instead of staying blank. */
export function showBootstrapFailure(element: HTMLElement, error: unknown): void {
  const box = document.createElement("div");
  box.setAttribute("role", "alert");
  box.className = "bootstrap-failure";
  box.style.cssText = "font-family: sans-serif; padding: 24px;";
  const heading = document.createElement("p");
  heading.textContent = `${PRODUCT_DISPLAY_NAME} could not start: ${error instanceof Error ? error.message : String(error)}`;
  const retry = document.createElement("button");
  retry.type = "button";
  retry.textContent = "Try again";
  retry.addEventListener("click", () => window.location.reload());
  box.append(heading, retry);
  element.replaceChildren(box);
}

export async function bootstrap(): Promise<void> {
  const label = readWindowLabel();
  installGlobalReporters();
  document.title = PRODUCT_DISPLAY_NAME;
  const element = document.getElementById("root");
  try {
    if (!element) throw new Error("Could not find the app root element.");
    const kind = rootKindForLabel(label);
    const mainWindow = kind === "App" && hasHostBridge();
    if (mainWindow) startEarlyReads();
    // The first frame's language table loads while the root's code does, and so, for the main
    // window, does what its first frame shows (its start-up chain reports a failure of it).
    const language = loadFirstLanguage(peekEarly("configText"));
    // Its own chunk, shared with the main window's root: the other windows never load the stores it fills.
    const prepared = mainWindow ? import("./features/app/preparedStart").then((m) => m.prepareMainWindowStart()).catch(() => undefined) : undefined;
    const [{ default: Root }] = await Promise.all([rootLoaders[kind](), language, prepared]);
    // The error boundary catches a throwing view; this is for what escapes even that.
    const onUncaughtError = (error: unknown) => {
      console.error("Failed to render Marrowlark", error);
      // React empties the container after this call; the message goes in once it has.
      setTimeout(() => showBootstrapFailure(element, error), 0);
    };
    createRoot(element, { onUncaughtError }).render(
      <StrictMode>
        <RootErrorBoundary windowLabel={label}>
          <AppLocalizationProvider windowLabel={label}>
            <StyleProvider>
              <Root windowLabel={label} />
            </StyleProvider>
          </AppLocalizationProvider>
        </RootErrorBoundary>
      </StrictMode>,
    );
  } catch (error) {
    console.error("Failed to bootstrap Marrowlark", error);
    if (element) showBootstrapFailure(element, error);
  }
}
