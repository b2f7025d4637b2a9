// The product site's runtime configuration: switches and addresses that steer every installed copy
// without a release. One store per window; it starts at the production defaults, and every failure
// keeps them (with `lastError` saying why).
import { create } from "zustand";
import { siteUrl } from "../host/site";

export type RuntimeConfigSource = "production-default" | "production-remote";

export interface RuntimeConfig {
  analyticsEnabled: boolean;
  analyticsBaseUrl: string;
  feedbackBaseUrl: string;
  desktopUpdateInfoUrl: string | null;
  runtimeConfigUrl: string;
  source: RuntimeConfigSource;
  updatedAt: string | null;
  lastError: string | null;
}

export const RUNTIME_CONFIG_SOURCE_NAMES: Record<RuntimeConfigSource, string> = {
  "production-default": "Production defaults",
  "production-remote": "Production server",
};

/** A fetch from the site that has not answered by then counts as failed. */
export const RUNTIME_CONFIG_TIMEOUT_MS = 10_000;
const FALLBACK_ERROR = "Could not load runtime config.";

/** The metrics base: usage events and feedback go below it. */
export function metricsBaseUrl(): string {
  return siteUrl("/mrlk-metrics");
}

export function defaultRuntimeConfig(): RuntimeConfig {
  const base = metricsBaseUrl();
  return {
    analyticsEnabled: true,
    analyticsBaseUrl: base,
    feedbackBaseUrl: base,
    desktopUpdateInfoUrl: null,
    runtimeConfigUrl: `${base}/api/v1/runtime-config`,
    source: "production-default",
    updatedAt: null,
    lastError: null,
  };
}

/** The trimmed text when it is an absolute https address, else null. */
export function httpsAddress(value: unknown): string | null {
  if (typeof value !== "string") return null;
  const text = value.trim();
  try {
    return new URL(text).protocol === "https:" ? text : null;
  } catch {
    return null;
  }
}

function withoutTrailingSlashes(text: string): string {
  return text.replace(/\/+$/, "");
}

/**
 * The site's document merged over the defaults. Only a JSON boolean switches analytics; addresses
 * count only when they are https. A present value that is refused keeps the default and is named
 * in `lastError`.
 */
export function mergeRuntimeConfig(document: unknown, now: () => Date = () => new Date()): RuntimeConfig {
  const merged = defaultRuntimeConfig();
  if (typeof document !== "object" || document === null || Array.isArray(document)) {
    return { ...merged, lastError: "Runtime config is not a JSON object." };
  }
  const doc = document as Record<string, unknown>;
  const refused: string[] = [];
  const present = (key: string) => doc[key] !== undefined && doc[key] !== null;

  if (present("analyticsEnabled")) {
    if (typeof doc.analyticsEnabled === "boolean") merged.analyticsEnabled = doc.analyticsEnabled;
    else refused.push("analyticsEnabled");
  }
  for (const key of ["analyticsBaseUrl", "feedbackBaseUrl"] as const) {
    if (!present(key) || doc[key] === "") continue;
    const address = httpsAddress(doc[key]);
    if (address) merged[key] = withoutTrailingSlashes(address);
    else refused.push(key);
  }
  if (typeof doc.desktopUpdateInfoUrl === "string" && doc.desktopUpdateInfoUrl.trim() !== "") {
    const address = httpsAddress(doc.desktopUpdateInfoUrl);
    if (address) merged.desktopUpdateInfoUrl = address;
    else refused.push("desktopUpdateInfoUrl");
  } else if (present("desktopUpdateInfoUrl") && typeof doc.desktopUpdateInfoUrl !== "string") {
    refused.push("desktopUpdateInfoUrl");
  }
  merged.source = "production-remote";
  merged.updatedAt = typeof doc.updatedAt === "string" && doc.updatedAt !== "" ? doc.updatedAt : now().toISOString();
  merged.lastError = refused.length > 0 ? `Runtime config values ignored (not allowed): ${refused.join(", ")}.` : null;
  return merged;
}

export type Fetcher = (url: string, init: RequestInit) => Promise<Response>;

/** A GET that gives up after `timeoutMs`; rejects on failure or time-out. */
export async function fetchWithTimeout(fetcher: Fetcher, url: string, init: RequestInit, timeoutMs: number = RUNTIME_CONFIG_TIMEOUT_MS): Promise<Response> {
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), timeoutMs);
  try {
    return await fetcher(url, { ...init, signal: controller.signal });
  } catch (error) {
    if (controller.signal.aborted) throw new Error(`No answer from ${url} within ${timeoutMs / 1000} s.`);
    throw error;
  } finally {
    clearTimeout(timer);
  }
}

function messageOf(error: unknown): string {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  return message.trim() !== "" ? message : FALLBACK_ERROR;
}

/** Fetches and merges the runtime configuration; never rejects. */
export async function loadRuntimeConfig(fetcher: Fetcher, timeoutMs = RUNTIME_CONFIG_TIMEOUT_MS): Promise<RuntimeConfig> {
  const defaults = defaultRuntimeConfig();
  try {
    const response = await fetchWithTimeout(fetcher, defaults.runtimeConfigUrl, { headers: { Accept: "application/json" } }, timeoutMs);
    if (!response.ok) return { ...defaults, lastError: `Runtime config request failed with ${response.status}.` };
    return mergeRuntimeConfig(await response.json());
  } catch (error) {
    return { ...defaults, lastError: messageOf(error) };
  }
}

interface RuntimeConfigState {
  runtimeConfig: RuntimeConfig;
  isLoading: boolean;
  refreshRuntimeConfig(): Promise<RuntimeConfig>;
}

export const useRuntimeConfigStore = create<RuntimeConfigState>((set) => ({
  runtimeConfig: defaultRuntimeConfig(),
  isLoading: false,
  async refreshRuntimeConfig() {
    set({ isLoading: true });
    const record = await loadRuntimeConfig((url, init) => fetch(url, init));
    set({ runtimeConfig: record, isLoading: false });
    return record;
  },
}));
