// Sending a feedback message to the product site's feedback endpoint.
import { APP_VERSION, analyticsIdentity, type AnalyticsIdentity } from "../../lib/usage";
import { cleanEmail, readContactPreferences, replyEmail, type ContactPreferences } from "./contactPreferences";

/** Longest message sent; the form is for a report or an idea, not a log. */
export const MAX_FEEDBACK_MESSAGE_LENGTH = 2_000;
/** A site that has not answered by then is treated as down, so the dialog never stays locked. */
export const FEEDBACK_TIMEOUT_MS = 20_000;

export const FEEDBACK_CATEGORIES = [
  { value: "bug-report", key: "bugReport" },
  { value: "feature-request", key: "featureRequest" },
  { value: "ui-idea", key: "uiIdea" },
  { value: "ai-help", key: "aiHelp" },
  { value: "performance", key: "performance" },
  { value: "pricing", key: "pricing" },
  { value: "other", key: "other" },
] as const;
export type FeedbackCategory = (typeof FEEDBACK_CATEGORIES)[number]["value"];
export const DEFAULT_FEEDBACK_CATEGORY: FeedbackCategory = "feature-request";

export interface FeedbackInput {
  category: FeedbackCategory;
  contact: string;
  message: string;
}

export interface FeedbackRequest {
  installId: string;
  sessionId: string;
  category: FeedbackCategory;
  message: string;
  contact: string;
  appVersion: string;
  meta: { os: string; locale: string; identityId: string; replyPreference: string };
}

export const feedbackEndpointBase = (base: string) => base.trim().replace(/\/+$/, "");

export function buildFeedbackRequest(
  input: FeedbackInput,
  identity: AnalyticsIdentity = analyticsIdentity(),
  contact: ContactPreferences = readContactPreferences(),
): FeedbackRequest {
  return {
    installId: identity.installId,
    sessionId: identity.sessionId,
    category: input.category,
    message: Array.from(input.message.trim()).slice(0, MAX_FEEDBACK_MESSAGE_LENGTH).join(""),
    contact: cleanEmail(input.contact) || replyEmail(contact),
    appVersion: APP_VERSION,
    meta: { os: identity.os, locale: identity.locale, identityId: contact.identityId, replyPreference: contact.preference },
  };
}

function timeoutError(): Error {
  return Object.assign(new Error(`The feedback server did not answer within ${FEEDBACK_TIMEOUT_MS / 1000} seconds.`), { name: "TimeoutError" });
}

/** Posts the feedback; answers the endpoint's JSON, or rejects with the reason. */
export async function sendFeedback(feedbackBaseUrl: string, input: FeedbackInput): Promise<unknown> {
  const base = feedbackEndpointBase(feedbackBaseUrl);
  if (!base) throw new Error("Feedback endpoint is not configured right now.");
  if (!input.message.trim()) throw new Error("Add a message before sending feedback.");
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(timeoutError()), FEEDBACK_TIMEOUT_MS);
  try {
    const response = await fetch(`${base}/api/v1/feedback`, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(buildFeedbackRequest(input)),
      signal: controller.signal,
    });
    if (!response.ok) throw new Error(`Feedback request failed with ${response.status}.`);
    return await response.json();
  } catch (error) {
    // Some fetch implementations reject an aborted request with their own AbortError.
    throw controller.signal.aborted ? timeoutError() : error;
  } finally {
    clearTimeout(timer);
  }
}
