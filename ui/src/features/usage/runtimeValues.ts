// What usage metrics and feedback read of the site's runtime configuration: whether events are
// sent and where events and feedback go. Until the configuration arrives these are its defaults.
import { create } from "zustand";
import { METRICS_BASE_URL } from "../../lib/productSite";

export interface RuntimeValues {
  analyticsEnabled: boolean;
  analyticsBaseUrl: string;
  feedbackBaseUrl: string;
}

export const DEFAULT_RUNTIME_VALUES: RuntimeValues = {
  analyticsEnabled: true,
  analyticsBaseUrl: METRICS_BASE_URL,
  feedbackBaseUrl: METRICS_BASE_URL,
};

export const useRuntimeValues = create<RuntimeValues>(() => ({ ...DEFAULT_RUNTIME_VALUES }));
