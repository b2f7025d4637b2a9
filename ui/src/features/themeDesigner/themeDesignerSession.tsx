// Where the theme designer panel lives: the settings window's root holds one for the window's
// life, so a tab switch keeps the brief, the lanes and a running preview; the window going (or the
// session ending) ends the preview and its timers.
import { createContext, useContext, useEffect, useState, type ReactNode } from "react";
import { createThemeDesignerPanel, type ThemeDesignerDeps, type ThemeDesignerPanel } from "./themeDesignerPanel";

const ThemeDesignerContext = createContext<ThemeDesignerPanel | null>(null);

/** Makes the panel from `deps` when it mounts; later `deps` are not read. */
export function ThemeDesignerSession({ deps, children }: { deps: ThemeDesignerDeps; children: ReactNode }) {
  const [panel] = useState(() => createThemeDesignerPanel(deps));
  useEffect(() => {
    const end = () => panel.dispose();
    window.addEventListener("pagehide", end);
    return () => {
      window.removeEventListener("pagehide", end);
      panel.dispose();
    };
  }, [panel]);
  return <ThemeDesignerContext.Provider value={panel}>{children}</ThemeDesignerContext.Provider>;
}

export function useThemeDesignerPanel(): ThemeDesignerPanel {
  const panel = useContext(ThemeDesignerContext);
  if (!panel) throw new Error("The theme designer is shown outside a ThemeDesignerSession.");
  return panel;
}
