// Wraps every window's root: turns the configuration's theme into CSS custom properties, font
// links and loads, the component library's theme and colour scheme, and asks the host for the
// configured window opacity.
import "@mantine/core/styles.css";
import "@mantine/notifications/styles.css";
import "./surfaces.css";
import { Button, createTheme, MantineProvider, Modal, type MantineThemeOverride } from "@mantine/core";
import { Notifications } from "@mantine/notifications";
import { useEffect, useLayoutEffect, useMemo, useRef, useSyncExternalStore, type ReactNode } from "react";
import { useTranslation } from "react-i18next";
import type { AppConfig, TerminalTheme, ThemeMode, Typography } from "../../config/schema";
import { setMainWindowOpacity } from "../../host/commands";
import { useConfigStore } from "../../stores/configStore";
import { applyCssVariables, themeCssVariables } from "./cssVariables";
import { cssNumber, isInertFontStack } from "../../config/cssValues";
import { DEFAULT_FONT_WEIGHT, ensureGoogleFontLinks, fontRecords } from "./googleFonts";
import { loadFont } from "./fontLoading";
import { libraryColorsResolver } from "./libraryColors";

export const OPACITY_FAILURE_WARNING = "Failed to apply window opacity:";
const DARK_SCHEME_QUERY = "(prefers-color-scheme: dark)";

export type FontLoader = (stack: string, weight: number) => Promise<unknown>;

const fontLoader: FontLoader = loadFont;

function firstFamily(stack: string): string {
  return (stack.split(",")[0] ?? "").replace(/['"\s]/g, "");
}

/** Loads each family at each weight once; a failed load is forgotten, so the next run retries. */
export function createFontLoadTracker(load: () => FontLoader = () => fontLoader) {
  const started = new Set<string>();
  return (records: Array<{ fontFamily: string; fontWeight: number }>) => {
    for (const record of records) {
      if (!isInertFontStack(record.fontFamily) || record.fontFamily.trim() === "") continue;
      const weight = cssNumber(record.fontWeight) ?? DEFAULT_FONT_WEIGHT;
      const key = `${firstFamily(record.fontFamily)}@${weight}`;
      if (started.has(key)) continue;
      started.add(key);
      load()(record.fontFamily, weight).catch(() => started.delete(key));
    }
  };
}

function safeStack(value: string): string {
  return isInertFontStack(value) && value.trim() !== "" ? value : "";
}

/** The component library's theme for the configured fonts; `closeLabel` names a dialog's close button. */
export function mantineThemeFor(typography: Typography, terminal: TerminalTheme, closeLabel = "Close"): MantineThemeOverride {
  const mono = safeStack(terminal.fontFamily);
  const body = safeStack(typography.shell.fontFamily) || mono;
  return createTheme({
    fontFamily: body || undefined,
    fontFamilyMonospace: mono || undefined,
    headings: { fontFamily: safeStack(typography.settings.fontFamily) || body || undefined },
    primaryColor: "blue",
    // The darkest shade on light surfaces, so that white text on a filled button and coloured text
    // on the page both read; on dark surfaces the library's own choice.
    primaryShade: { light: 9, dark: 8 },
    defaultRadius: "sm",
    components: {
      Button: Button.extend({ defaultProps: { variant: "default" } }),
      Modal: Modal.extend({ defaultProps: { closeButtonProps: { "aria-label": closeLabel } } }),
    },
  });
}

export function resolveColorScheme(mode: ThemeMode, systemPrefersDark: boolean): "dark" | "light" {
  if (mode === "dark" || mode === "light") return mode;
  return systemPrefersDark ? "dark" : "light";
}

function subscribeToSystemScheme(onChange: () => void): () => void {
  if (typeof window.matchMedia !== "function") return () => {};
  const query = window.matchMedia(DARK_SCHEME_QUERY);
  query.addEventListener("change", onChange);
  return () => query.removeEventListener("change", onChange);
}

function systemPrefersDark(): boolean {
  return typeof window.matchMedia === "function" && window.matchMedia(DARK_SCHEME_QUERY).matches;
}

/** Runs the theme's style steps for one configuration: variables, font links, font loads. */
export function applyThemeStyles(config: AppConfig, requestedFonts: Set<string>, loadFonts: ReturnType<typeof createFontLoadTracker>): void {
  applyCssVariables(themeCssVariables(config));
  ensureGoogleFontLinks(config, requestedFonts);
  loadFonts(fontRecords(config));
}

export function StyleProvider({ children }: { children: ReactNode }) {
  const googleFontsEnabled = useConfigStore((state) => state.config.features.googleFontsEnabled);
  const app = useConfigStore((state) => state.config.theme.app);
  const terminal = useConfigStore((state) => state.config.theme.terminal);
  const typography = useConfigStore((state) => state.config.theme.typography);
  const mode = useConfigStore((state) => state.config.theme.mode);
  const opacity = useConfigStore((state) => state.config.window.opacity);
  const requestedFonts = useRef(new Set<string>());
  const loadFonts = useMemo(() => createFontLoadTracker(), []);
  const prefersDark = useSyncExternalStore(subscribeToSystemScheme, systemPrefersDark);

  // Before the first paint, so no surface shows without its colours.
  useLayoutEffect(() => {
    applyThemeStyles(useConfigStore.getState().config, requestedFonts.current, loadFonts);
  }, [googleFontsEnabled, app, terminal, typography, loadFonts]);

  useEffect(() => {
    // Only the main window's request succeeds; the host refuses the others.
    setMainWindowOpacity(opacity).catch((error: unknown) => console.warn(OPACITY_FAILURE_WARNING, error));
  }, [opacity]);

  const { t } = useTranslation();
  const closeLabel = t("common.close");
  const theme = useMemo(() => mantineThemeFor(typography, terminal, closeLabel), [typography, terminal, closeLabel]);
  const colors = useMemo(() => libraryColorsResolver(app), [app]);
  return (
    <MantineProvider theme={theme} cssVariablesResolver={colors} forceColorScheme={resolveColorScheme(mode, prefersDark)}>
      <Notifications position="bottom-right" />
      {children}
    </MantineProvider>
  );
}
