// Hands the theme steps of loading to this window's configuration store: the default theme for a
// new configuration and the copying of the built-in themes after every load.
import { registerConfigStoreHooks } from "../../stores/configStore";
import { applyDefaultTheme } from "./defaultTheme";
import { seedBuiltInThemes } from "./themeLibrary";

export function installThemeHooks(): void {
  registerConfigStoreHooks({
    applyDefaultTheme: (config) => applyDefaultTheme(config),
    seedBundledThemes: () => seedBuiltInThemes(),
  });
}
