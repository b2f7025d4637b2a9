// A configuration store host for tests that only change the store: nothing to load, saves dropped.
import type { ConfigStoreHost } from "./configStore";

export function quietConfigHost(windowLabel = "settings"): ConfigStoreHost {
  return {
    windowLabel: () => windowLabel,
    loadConfigText: async () => "",
    saveConfigText: async () => null,
    listWindowLabels: async () => [],
    emitToWindow: async () => {},
    listen: () => () => {},
  };
}
