// A settings view's model discovery bound to the window's configuration: it opens with the view,
// follows every change of the endpoint, key and provider it is asked with, and closes with the
// view. The list therefore loads only as `createModelDiscovery` allows (on opening, for a new key
// or provider at a settled endpoint, when an edited endpoint field is left, on a refresh).
import { useEffect, useRef, useState } from "react";
import { useStore } from "zustand";
import type { AssistantConfig } from "../../config/schema";
import { useConfigStore } from "../../stores/configStore";
import { requestModelList } from "./assistantService";
import { createModelDiscovery, type DiscoveryConfig, type ModelDiscovery, type ModelDiscoveryDeps, type ModelDiscoveryTexts } from "./modelDiscovery";

/** What the list is asked with when no provider is chosen: blank, so the view says what is missing. */
export const NO_DISCOVERY_CONFIG: DiscoveryConfig = { endpoint: "", apiKey: "", provider: "", model: "", activeProviderId: "" };

export interface ModelDiscoveryBinding {
  /** The endpoint, key and provider to ask with (the active provider, or a feature's own slot); null for none. */
  select(assistant: AssistantConfig): DiscoveryConfig | null;
  texts: ModelDiscoveryTexts;
  clearOnFailure?: boolean;
  /** Whether the list loads by itself while the view is shown; without it only a refresh loads. */
  autoLoad?: boolean;
  requestModelList?: ModelDiscoveryDeps["requestModelList"];
}

type ConfigSource = Pick<typeof useConfigStore, "getState" | "subscribe">;

/**
 * Feeds a discovery with the configuration's changes as `select` sees them; answers the
 * unsubscribe. Outside React (and in tests) this is the whole binding.
 */
export function followConfiguration(
  discovery: ModelDiscovery,
  select: () => ModelDiscoveryBinding["select"],
  store: ConfigSource = useConfigStore,
): () => void {
  return store.subscribe((state, previous) => {
    if (state.config.assistant === previous.config.assistant) return;
    const pick = select();
    discovery.configChanged(pick(previous.config.assistant) ?? NO_DISCOVERY_CONFIG, pick(state.config.assistant) ?? NO_DISCOVERY_CONFIG);
  });
}

/**
 * The discovery of a settings view. Call `discovery.endpointCommitted()` from the endpoint
 * field's blur and `discovery.refresh()` from a refresh button; the list and status come back.
 */
export function useModelDiscovery(binding: ModelDiscoveryBinding) {
  const latest = useRef(binding);
  latest.current = binding;
  const [discovery] = useState(() =>
    createModelDiscovery({
      config: () => latest.current.select(useConfigStore.getState().config.assistant) ?? NO_DISCOVERY_CONFIG,
      requestModelList: (config) => (latest.current.requestModelList ?? requestModelList)(config),
      // Read at each use, so the view's latest texts (and their language) are the ones shown.
      get texts() {
        return latest.current.texts;
      },
      clearOnFailure: binding.clearOnFailure,
    }),
  );
  const autoLoad = binding.autoLoad ?? true;

  useEffect(() => {
    const stop = followConfiguration(discovery, () => latest.current.select);
    if (autoLoad) discovery.open();
    return () => {
      stop();
      discovery.close();
    };
  }, [discovery, autoLoad]);

  const { models, status, loading } = useStore(discovery.state);
  return { discovery, models, status, loading };
}
