// The user's named providers as the settings window's AI tab edits them: the presets offered,
// and the operations that keep the list, the active provider and the features that name a
// provider in step. Each operation answers the whole new `assistant` block.
import { DEFAULT_OPENROUTER_ENDPOINT, type AssistantConfig, type NamedProvider } from "../../config/schema";
import { applyNamedProvider, providerIdForEndpoint } from "./assistantService";

export interface ProviderPreset {
  id: string;
  name: string;
  endpoint: string;
  model: string;
}

/** Every preset is an OpenAI-compatible chat-completions URL on the provider's own API host. */
export const PROVIDER_PRESETS: readonly ProviderPreset[] = [
  { id: "preset-openrouter", name: "OpenRouter", endpoint: DEFAULT_OPENROUTER_ENDPOINT, model: "openai/gpt-5.1-mini" },
  { id: "preset-openai", name: "OpenAI", endpoint: "https://api.openai.com/v1/chat/completions", model: "gpt-4.1-mini" },
  { id: "preset-nvidia", name: "NVidia NIM", endpoint: "https://integrate.api.nvidia.com/v1/chat/completions", model: "meta/llama-3.1-70b-instruct" },
  { id: "preset-groq", name: "Groq", endpoint: "https://api.groq.com/openai/v1/chat/completions", model: "llama-3.3-70b-versatile" },
  { id: "preset-deepseek", name: "DeepSeek", endpoint: "https://api.deepseek.com/v1/chat/completions", model: "deepseek-chat" },
  { id: "preset-mistral", name: "Mistral", endpoint: "https://api.mistral.ai/v1/chat/completions", model: "mistral-large-latest" },
  { id: "preset-xai", name: "Grok / xAI", endpoint: "https://api.x.ai/v1/chat/completions", model: "grok-3-mini" },
  { id: "preset-moonshot", name: "Moonshot / Kimi", endpoint: "https://api.moonshot.ai/v1/chat/completions", model: "kimi-k2-0711-preview" },
  { id: "preset-minimax", name: "MiniMax", endpoint: "https://api.minimax.io/v1/chat/completions", model: "MiniMax-Text-01" },
  { id: "preset-chutes", name: "Chutes AI", endpoint: "https://llm.chutes.ai/v1/chat/completions", model: "deepseek-ai/DeepSeek-V3-0324" },
];

/** The example shown in an empty endpoint field. */
export const ENDPOINT_PLACEHOLDER = "https://api.example.com/v1/chat/completions";

/** What "+ Custom" adds. */
export const CUSTOM_PROVIDER = { name: "Custom", endpoint: "", model: "" } as const;

/** Makes `provider` the active one: its endpoint, key and model become the top-level values. */
export function selectProvider(config: AssistantConfig, provider: NamedProvider): AssistantConfig {
  return applyNamedProvider(config, provider);
}

/** Appends a provider (custom or from a preset) with an empty key and makes it active. */
export function addProvider(config: AssistantConfig, template: { name: string; endpoint: string; model: string }, id: string): AssistantConfig {
  const added: NamedProvider = { id, name: template.name, endpoint: template.endpoint, apiKey: "", model: template.model };
  return selectProvider({ ...config, namedProviders: [...config.namedProviders, added] }, added);
}

/** Replaces the row at `index`; an edit of the active provider reaches the top-level values too. */
export function editProvider(config: AssistantConfig, index: number, edit: Partial<Omit<NamedProvider, "id">>): AssistantConfig {
  const current = config.namedProviders[index];
  if (!current) return config;
  const edited = { ...current, ...edit };
  const namedProviders = config.namedProviders.map((provider, at) => (at === index ? edited : provider));
  if (edited.id !== config.activeProviderId) return { ...config, namedProviders };
  return {
    ...config,
    namedProviders,
    endpoint: edited.endpoint,
    apiKey: edited.apiKey,
    model: edited.model,
    provider: providerIdForEndpoint(edited.endpoint),
  };
}

/**
 * Drops the row at `index` (never the last one). A feature that named the dropped provider (the
 * stall-recovery slots, the theme designer) moves to the first remaining provider and loses its
 * model override, which belonged to the old one; the active provider moves the same way.
 */
export function removeProvider(config: AssistantConfig, index: number): AssistantConfig {
  const removed = config.namedProviders[index];
  if (!removed || config.namedProviders.length <= 1) return config;
  const namedProviders = config.namedProviders.filter((_provider, at) => at !== index);
  const gone = (id: string) => id === removed.id && !namedProviders.some((provider) => provider.id === id);
  const first = namedProviders[0];
  const firstId = first?.id ?? "";
  const idle = { ...config.idleDetection };
  if (gone(idle.providerId)) Object.assign(idle, { providerId: firstId, model: "" });
  if (gone(idle.visionProviderId)) Object.assign(idle, { visionProviderId: firstId, visionModel: "" });
  const designer = gone(config.themeDesigner.providerId) ? { ...config.themeDesigner, providerId: firstId, model: "" } : config.themeDesigner;
  const next: AssistantConfig = { ...config, namedProviders, idleDetection: idle, themeDesigner: designer };
  if (!gone(config.activeProviderId)) return next;
  return first ? selectProvider(next, first) : { ...next, activeProviderId: "" };
}

/** The active model: the active provider's default model follows it when the active id names one. */
export function setActiveModel(config: AssistantConfig, model: string): AssistantConfig {
  const namedProviders = config.namedProviders.map((provider) => (provider.id === config.activeProviderId ? { ...provider, model } : provider));
  return { ...config, model, namedProviders };
}
