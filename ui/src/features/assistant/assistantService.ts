// The assistant's requests as the interface builds them: the AI Help request with its debug
// snapshot, the connection test, the model list, and the provider a secondary use sends with.
import type { AssistantConfig, NamedProvider } from "../../config/schema";
import {
  requestAssistantCompletion,
  requestAssistantModels,
  type AssistantCompletionRequest,
  type AssistantCompletionResult,
  type AssistantModelList,
} from "../../host/assistantCommands";
import {
  buildSystemPrompt,
  buildUserPrompt,
  type AgentState,
  type AssistantTerminalContext,
  type ConversationMessage,
  type SettleOutcome,
} from "./assistantPrompts";
import { usedTemperature } from "./assistantSettings";

/** The part of the configuration a request is made from. */
export type AssistantRequestConfig = Pick<AssistantConfig, "endpoint" | "apiKey" | "model" | "provider" | "temperature">;

// Found in the endpoint, it marks the OpenRouter service, which wants its referrer header.
export const OPENROUTER_HOST = "openrouter.ai";

/** The first missing setting, in the order the user is asked to fill them; null when complete. */
export function assistantConfigProblem(config: Pick<AssistantRequestConfig, "endpoint" | "apiKey" | "model">, needsModel = true): string | null {
  if (config.apiKey.trim() === "") return "Add an API key in AI Help settings first.";
  if (config.endpoint.trim() === "") return "Add an endpoint URL in AI Help settings first.";
  if (needsModel && config.model.trim() === "") return "Add a model name in AI Help settings first.";
  return null;
}

/** A completion request with the configuration's endpoint, key, model and provider. */
export function completionRequest(config: AssistantRequestConfig, systemPrompt: string, userPrompt: string, temperature: number): AssistantCompletionRequest {
  return { endpoint: config.endpoint, apiKey: config.apiKey, model: config.model, provider: config.provider, systemPrompt, userPrompt, temperature };
}

/** The ten context fields as the debug panel shows them. */
export type DebugTerminalContext = Required<Omit<AssistantTerminalContext, "lastActionSettleOutcome">> & {
  lastActionSettleOutcome: SettleOutcome | null;
};

export interface AssistantDebugSnapshot {
  requestId: string;
  createdAt: number;
  provider: string;
  endpoint: string;
  model: string;
  temperature: number;
  streaming: true;
  includeTerminalContext: boolean;
  terminalContext: DebugTerminalContext | null;
  requestMessages: { role: "system" | "user"; content: string }[];
  uiConversation: ConversationMessage[];
  rawResponse: string;
  renderedResponse: string;
  responseModel: string | null;
  error: string | null;
}

export interface AssistantRequestInput {
  mode: string;
  question: string;
  config: AssistantRequestConfig;
  includeTerminalContext: boolean;
  context: AssistantTerminalContext | null;
  conversation: readonly ConversationMessage[];
  agent: AgentState | null;
}

export type AssistantRequestBuild = { ok: true; request: AssistantCompletionRequest; debugSnapshot: AssistantDebugSnapshot } | { ok: false; error: string };

function debugContext(context: AssistantTerminalContext | null): DebugTerminalContext | null {
  if (!context) return null;
  return {
    tabTitle: context.tabTitle,
    shell: context.shell,
    lastInput: context.lastInput,
    recentOutput: context.recentOutput,
    capturedAt: context.capturedAt,
    lastInputAt: context.lastInputAt,
    lastOutputAt: context.lastOutputAt,
    outputDeltaSinceLastAction: context.outputDeltaSinceLastAction ?? "",
    lastActionPreview: context.lastActionPreview ?? "",
    lastActionSettleOutcome: context.lastActionSettleOutcome ?? null,
  };
}

/** The AI Help request, sent streamed under the snapshot's request id; nothing when settings are missing. */
export function buildAssistantRequest(input: AssistantRequestInput, now: number = Date.now()): AssistantRequestBuild {
  const { config } = input;
  const problem = assistantConfigProblem(config);
  if (problem) return { ok: false, error: problem };
  const context = input.includeTerminalContext ? input.context : null;
  const systemPrompt = buildSystemPrompt(input.agent);
  const userPrompt = buildUserPrompt({ ...input, context, now });
  const temperature = usedTemperature(config);
  const request = completionRequest(config, systemPrompt, userPrompt, temperature);
  const debugSnapshot: AssistantDebugSnapshot = {
    requestId: crypto.randomUUID(),
    createdAt: now,
    provider: config.provider,
    endpoint: config.endpoint,
    model: config.model,
    temperature,
    streaming: true,
    includeTerminalContext: input.includeTerminalContext,
    terminalContext: debugContext(context),
    requestMessages: [
      { role: "system", content: systemPrompt },
      { role: "user", content: userPrompt },
    ],
    uiConversation: input.conversation.map(({ role, text, mode, createdAt }) => ({ role, text, mode, createdAt })),
    rawResponse: "",
    renderedResponse: "",
    responseModel: null,
    error: null,
  };
  return { ok: true, request, debugSnapshot };
}

// Replies of test doubles and proxies that answer without a chat model behind them.
const BENCHMARK_REPLY_MARKERS = ["fake llm server", "litellm proxy overhead"];

/** The message for a reply that came from a benchmark endpoint rather than a chat model; null otherwise. */
export function benchmarkReplyProblem(content: string, model: string): string | null {
  const lower = content.toLowerCase();
  if (!BENCHMARK_REPLY_MARKERS.some((marker) => lower.includes(marker))) return null;
  return `The configured endpoint responded, but model ${model} appears to be a benchmark or non-chat model. Switch to a real assistant/chat model on this provider.`;
}

/** One short completion with the settings; rejects with the missing setting, the host's error or the benchmark check. */
export async function testAssistantConnection(config: AssistantRequestConfig): Promise<AssistantCompletionResult> {
  const problem = assistantConfigProblem(config);
  if (problem) throw new Error(problem);
  const result = await requestAssistantCompletion(
    completionRequest(
      config,
      "You are a connection test for a terminal assistant. Reply in plain text only.",
      "Confirm that the configured model received this request and is ready for terminal help.",
      0,
    ),
  );
  const benchmark = benchmarkReplyProblem(result.content, config.model);
  if (benchmark) throw new Error(benchmark);
  return result;
}

export async function requestModelList(config: Pick<AssistantRequestConfig, "endpoint" | "apiKey" | "provider" | "model">): Promise<AssistantModelList> {
  const problem = assistantConfigProblem(config, false);
  if (problem) throw new Error(problem);
  return requestAssistantModels({ endpoint: config.endpoint, apiKey: config.apiKey, provider: config.provider });
}

export function providerIdForEndpoint(endpoint: string): "openrouter" | "custom" {
  return endpoint.includes(OPENROUTER_HOST) ? "openrouter" : "custom";
}

type ProviderConfig = Pick<AssistantConfig, "activeProviderId" | "endpoint" | "apiKey" | "model" | "provider" | "namedProviders">;

const textOr = (value: unknown): string => (typeof value === "string" ? value : "");

export function applyNamedProvider<T extends ProviderConfig>(config: T, provider: NamedProvider): T {
  const endpoint = textOr(provider.endpoint);
  return {
    ...config,
    activeProviderId: provider.id,
    endpoint,
    apiKey: textOr(provider.apiKey),
    model: textOr(provider.model),
    provider: providerIdForEndpoint(endpoint),
  };
}

export type ActiveProviderEdit = Partial<Pick<AssistantConfig, "endpoint" | "apiKey" | "model">>;

/**
 * What to save for an edit of the active endpoint, key or model: the top-level values, and the
 * same values in the named provider that is active, so choosing that provider again (or a
 * secondary use that names it) keeps what was typed; the provider id follows the endpoint.
 */
export function activeProviderEdit(config: Pick<AssistantConfig, "activeProviderId" | "namedProviders">, edit: ActiveProviderEdit): Partial<AssistantConfig> {
  const saved: Partial<AssistantConfig> = { ...edit };
  if (edit.endpoint !== undefined) saved.provider = providerIdForEndpoint(edit.endpoint);
  if (config.namedProviders.some((provider) => provider.id === config.activeProviderId)) {
    saved.namedProviders = config.namedProviders.map((provider) => (provider.id === config.activeProviderId ? { ...provider, ...edit } : provider));
  }
  return saved;
}

/** The configuration a secondary use (stall recovery, designers) sends with; null for an unknown provider. */
export function resolveProviderSlot<T extends ProviderConfig>(config: T, slot: { providerId: string; modelOverride?: string | null }): T | null {
  const named = config.namedProviders.find((provider) => provider.id === slot.providerId);
  if (!named) return null;
  const applied = applyNamedProvider(config, named);
  const override = (slot.modelOverride ?? "").trim();
  if (override) return { ...applied, model: override };
  if (slot.providerId === config.activeProviderId && config.model.trim() !== "") return { ...applied, model: config.model.trim() };
  return applied;
}
