// Loading the provider's model ids for a settings surface (the AI Help drawer, the settings
// window). The list is asked for with the current key, so it is never asked of an endpoint the
// user is still typing: it loads when the surface opens, when the key or the chosen provider
// changes for a settled endpoint, when an edited endpoint is left, and on an explicit refresh.
import { create } from "zustand";
import type { AssistantConfig } from "../../config/schema";
import type { AssistantModelList } from "../../host/assistantCommands";

/** A newer change within this time replaces the pending load (typing a key sends one request). */
export const MODEL_LOAD_DELAY_MS = 350;

export const MISSING_ENDPOINT_OR_KEY = "Add an endpoint and API key to auto-load model ids from the provider.";
export const MODEL_LOAD_FAILED = "Could not load model ids from the provider.";

export type DiscoveryConfig = Pick<AssistantConfig, "endpoint" | "apiKey" | "provider" | "model" | "activeProviderId">;

export interface ModelDiscoveryTexts {
  loaded(count: number, url: string): string;
  /** The answer listed no model. */
  empty(url: string): string;
  /** The answer to an explicit refresh listed no model (when it reads differently). */
  refreshedEmpty?(url: string): string;
  /** The note while endpoint or key is blank (asked for each time, so it follows the language); the drawer's by default. */
  missing?(): string;
  /** The status of a failed load that the interface did not explain (a host error); the general one by default. */
  failed?(): string;
}

export interface ModelDiscoveryDeps {
  config(): DiscoveryConfig;
  requestModelList(config: DiscoveryConfig): Promise<AssistantModelList>;
  texts: ModelDiscoveryTexts;
  /** Whether a failed load empties the list (the settings window) or keeps it (the drawer). */
  clearOnFailure?: boolean;
  setTimer?(run: () => void, ms: number): unknown;
  clearTimer?(timer: unknown): void;
}

export interface ModelDiscoveryState {
  models: string[];
  status: string | null;
  loading: boolean;
}

export type LoadOutcome = { ok: true; list: AssistantModelList } | { ok: false; error: unknown; message: string } | { ok: false; stale: true };

/** The status of a failed load: the interface's own check, or the general text for a host error. */
export function modelLoadFailure(error: unknown, general: string = MODEL_LOAD_FAILED): string {
  return error instanceof Error && error.message !== "" ? error.message : general;
}

export function createModelDiscovery(deps: ModelDiscoveryDeps) {
  const setTimer = deps.setTimer ?? ((run: () => void, ms: number) => setTimeout(run, ms));
  const clearTimer = deps.clearTimer ?? ((timer: unknown) => clearTimeout(timer as ReturnType<typeof setTimeout>));
  const state = create<ModelDiscoveryState>()(() => ({ models: [], status: null, loading: false }));
  let pending: unknown = null;
  // Answers of older loads are dropped: only the latest load may set the list.
  let generation = 0;
  let active = false;
  // The endpoint the user has finished with; an endpoint that differs is still being edited.
  let settledEndpoint: string | null = null;

  const cancelPending = () => {
    if (pending !== null) clearTimer(pending);
    pending = null;
  };

  async function load(refreshed = false): Promise<LoadOutcome> {
    cancelPending();
    const config = deps.config();
    const mine = ++generation;
    state.setState({ loading: true });
    try {
      const list = await deps.requestModelList(config);
      if (mine !== generation) return { ok: false, stale: true };
      const models = Array.isArray(list.models) ? list.models.filter((id) => typeof id === "string") : [];
      const empty = (refreshed && deps.texts.refreshedEmpty) || deps.texts.empty;
      state.setState({ models, status: models.length > 0 ? deps.texts.loaded(models.length, list.endpoint) : empty(list.endpoint), loading: false });
      return { ok: true, list: { ...list, models } };
    } catch (error) {
      if (mine !== generation) return { ok: false, stale: true };
      const message = modelLoadFailure(error, deps.texts.failed?.());
      state.setState({ status: message, loading: false, ...(deps.clearOnFailure ? { models: [] } : {}) });
      return { ok: false, error, message };
    }
  }

  /** The automatic load: at once a note when endpoint or key is blank, else a load a moment later. */
  function schedule(): void {
    cancelPending();
    generation += 1;
    state.setState({ loading: false });
    const config = deps.config();
    if (config.endpoint.trim() === "" || config.apiKey.trim() === "") {
      state.setState({ status: deps.texts.missing?.() ?? MISSING_ENDPOINT_OR_KEY });
      return;
    }
    pending = setTimer(() => {
      pending = null;
      if (active) void load();
    }, MODEL_LOAD_DELAY_MS);
  }

  return {
    state,
    /** The surface is shown: its endpoint counts as settled and the list loads. */
    open(): void {
      active = true;
      settledEndpoint = deps.config().endpoint;
      schedule();
    },
    /** The surface is hidden: nothing pending, no late answer. */
    close(): void {
      active = false;
      cancelPending();
      generation += 1;
      state.setState({ loading: false });
    },
    /**
     * A configuration change while shown. The status goes whenever endpoint, key, model or
     * provider change; the list reloads for a new key or a newly chosen provider, but not while
     * the endpoint differs from the settled one.
     */
    configChanged(previous: DiscoveryConfig, next: DiscoveryConfig): void {
      const changed = (key: keyof DiscoveryConfig) => previous[key] !== next[key];
      if (changed("endpoint") || changed("apiKey") || changed("model") || changed("provider") || changed("activeProviderId")) {
        state.setState({ status: null });
      }
      if (!active) return;
      // A chosen provider brings a whole endpoint with its own key.
      if (changed("activeProviderId")) settledEndpoint = next.endpoint;
      if (next.endpoint !== settledEndpoint) {
        cancelPending();
        generation += 1;
        state.setState({ loading: false });
        return;
      }
      if (changed("apiKey") || changed("provider") || changed("activeProviderId") || changed("endpoint")) schedule();
    },
    /** The endpoint field was left: an edited endpoint is settled and its list loads. */
    endpointCommitted(): void {
      if (!active) return;
      const endpoint = deps.config().endpoint;
      if (endpoint === settledEndpoint) return;
      settledEndpoint = endpoint;
      schedule();
    },
    /** An explicit refresh: loads at once for the current endpoint. */
    refresh(): Promise<LoadOutcome> {
      settledEndpoint = deps.config().endpoint;
      return load(true);
    },
  };
}

export type ModelDiscovery = ReturnType<typeof createModelDiscovery>;
