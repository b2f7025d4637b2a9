// The AI Help window's settings drawer without its view: the model refresh, the connection test
// and the changes it saves, with their status lines, notifications and usage events. The model
// list is the window's discovery (it follows the configuration), handed in by the root.
import { create } from "zustand";
import type { AssistantConfig, DeepPartial, NamedProvider } from "../../config/schema";
import type { AssistantCompletionResult } from "../../host/assistantCommands";
import type { NoticeColor } from "../../lib/notify";
import type { UsageProps } from "../../lib/usage";
import { ASSISTANT_SURFACE } from "./assistantEngine";
import { activeProviderEdit, applyNamedProvider, type ActiveProviderEdit } from "./assistantService";
import { AGENT_STEPS, CONTEXT_LINES, connectionTestStatus, errorKindOf, wholeNumberOr } from "./assistantSettings";
import type { ModelDiscovery, ModelDiscoveryTexts } from "./modelDiscovery";
import { translations } from "../localization/i18n";

const t = translations.t;

/** The connection status shows this much of the reply. */
export const CONNECTION_PREVIEW_CHARS = 120;

/** The drawer's model notes, in the window's language. */
export const DRAWER_MODEL_TEXTS: ModelDiscoveryTexts = {
  loaded: (count, endpoint) => t("assistantOverlay.modelsLoaded", { count, endpoint }),
  empty: (endpoint) => t("assistantOverlay.modelsNone", { endpoint }),
  missing: () => t("assistantOverlay.modelsNeedEndpoint"),
  failed: () => t("assistantOverlay.modelsFailed"),
};

export interface DrawerDeps {
  assistantConfig(): AssistantConfig;
  saveAssistant(partial: DeepPartial<AssistantConfig>): void;
  setIncludeTerminalContext(include: boolean): void;
  setError(message: string | null): void;
  testAssistantConnection(config: AssistantConfig): Promise<AssistantCompletionResult>;
  /** The active provider's model list; it loads while the drawer is shown. */
  models: ModelDiscovery;
  notify(color: NoticeColor, message: string): void;
  track(name: string, props: UsageProps): void;
}

export interface DrawerView {
  connectionStatus: string | null;
  testing: boolean;
  /** The full-permissions warning is open. */
  confirmingFullPermissions: boolean;
}

export function createAssistantDrawer(deps: DrawerDeps) {
  const view = create<DrawerView>()(() => ({ connectionStatus: null, testing: false, confirmingFullPermissions: false }));
  const models = deps.models;
  const track = (name: string, props: UsageProps = {}) => {
    const config = deps.assistantConfig();
    deps.track(name, { surface: ASSISTANT_SURFACE, provider: config.provider, model: config.model, ...props });
  };

  return {
    view,
    models,
    /** The drawer is shown. */
    open(): void {
      track("ai_settings_opened");
    },
    /** Every configuration change while the window lives (the drawer's own and synced ones). */
    configChanged(previous: AssistantConfig, next: AssistantConfig): void {
      const changed = (["apiKey", "endpoint", "model", "provider", "activeProviderId"] as const).some((key) => previous[key] !== next[key]);
      if (changed) view.setState({ connectionStatus: null });
    },
    async testConnection(): Promise<void> {
      if (view.getState().testing) return;
      const config = deps.assistantConfig();
      track("ai_connection_test_started");
      view.setState({ testing: true });
      try {
        const result = await deps.testAssistantConnection(config);
        const status = connectionTestStatus(result, config.model, CONNECTION_PREVIEW_CHARS);
        view.setState({ connectionStatus: status });
        deps.setError(null);
        deps.notify("teal", status);
        track("ai_connection_test_succeeded", { model: result.model?.trim() || config.model, success: true });
      } catch (error) {
        // The interface's own checks say what is missing; a host error gets the general text.
        const message = error instanceof Error && error.message !== "" ? error.message : t("assistantOverlay.connectionFailed");
        view.setState({ connectionStatus: null });
        deps.setError(message);
        deps.notify("red", message);
        track("ai_connection_test_failed", { errorKind: errorKindOf(error), success: false });
      } finally {
        view.setState({ testing: false });
      }
    },
    async refreshModels(): Promise<void> {
      if (models.state.getState().loading) return;
      track("ai_models_refresh_started");
      const outcome = await models.refresh();
      if (outcome.ok) {
        track("ai_models_refresh_succeeded", { success: true });
      } else if (!("stale" in outcome)) {
        deps.notify("yellow", outcome.message);
        track("ai_models_refresh_failed", { errorKind: errorKindOf(outcome.error), success: false });
      }
    },
    chooseProvider(id: string): void {
      const config = deps.assistantConfig();
      const provider = config.namedProviders.find((entry: NamedProvider) => entry.id === id);
      if (!provider) return;
      const applied = applyNamedProvider(config, provider);
      deps.saveAssistant({
        activeProviderId: applied.activeProviderId,
        endpoint: applied.endpoint,
        apiKey: applied.apiKey,
        model: applied.model,
        provider: applied.provider,
      });
    },
    /** The endpoint, key or model typed in the drawer. */
    editActive(edit: ActiveProviderEdit): void {
      deps.saveAssistant(activeProviderEdit(deps.assistantConfig(), edit));
    },
    setIncludeTerminalContext(include: boolean): void {
      deps.saveAssistant({ includeTerminalContext: include });
      deps.setIncludeTerminalContext(include);
    },
    setContextLines(entry: string | number): void {
      deps.saveAssistant({ contextLineLimit: wholeNumberOr(entry, CONTEXT_LINES.fallback) });
    },
    setAgentMode(enabled: boolean): void {
      deps.saveAssistant({ agentModeEnabled: enabled });
      track("ai_agent_mode_toggled", { featureKey: "agenticMode", accessState: enabled ? "enabled" : "disabled" });
    },
    setMaxSteps(entry: string | number): void {
      deps.saveAssistant({ agentModeMaxSteps: wholeNumberOr(entry, AGENT_STEPS.fallback) });
    },
    /** Turning full permissions on asks first, unless the warning was accepted before. */
    setFullPermissions(enabled: boolean): void {
      if (!enabled) deps.saveAssistant({ fullPermissionsMode: false });
      else if (deps.assistantConfig().fullPermissionsWarningAcknowledged) deps.saveAssistant({ fullPermissionsMode: true });
      else view.setState({ confirmingFullPermissions: true });
    },
    acceptFullPermissions(): void {
      view.setState({ confirmingFullPermissions: false });
      deps.saveAssistant({ fullPermissionsMode: true, fullPermissionsWarningAcknowledged: true });
    },
    declineFullPermissions(): void {
      view.setState({ confirmingFullPermissions: false });
    },
  };
}

export type AssistantDrawer = ReturnType<typeof createAssistantDrawer>;
