// What usage metrics and feedback read of the site's runtime configuration: whether events are
// sent and where events and feedback go. Until the configuration arrives these are its defaults.
import { create } from "zustand";
import { metricsBaseUrl } from "../../lib/productSite";

export interface RuntimeValues {
  analyticsEnabled: boolean;
  analyticsBaseUrl: string;
  feedbackBaseUrl: string;
}

export function defaultRuntimeValues(): RuntimeValues {
  return { analyticsEnabled: true, analyticsBaseUrl: metricsBaseUrl(), feedbackBaseUrl: metricsBaseUrl() };
}

export const useRuntimeValues = create<RuntimeValues>(() => defaultRuntimeValues());
