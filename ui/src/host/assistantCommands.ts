// Typed wrappers of the host's assistant commands and the records they carry. The host makes the
// network calls; the interface only fills the records and reads the answers.
import { invoke } from "./bridge";

/** Argument `request` of both completion commands, in the host's key order. */
export interface AssistantCompletionRequest {
  endpoint: string;
  apiKey: string;
  model: string;
  provider: string;
  systemPrompt: string;
  userPrompt: string;
  temperature?: number | null;
  maxTokens?: number | null;
  referenceImageDataUrl?: string | null;
  referenceImageMimeType?: string | null;
  referenceImageName?: string | null;
}

export interface AssistantModelsRequest {
  endpoint: string;
  apiKey: string;
  provider: string;
}

export interface AssistantCompletionResult {
  content: string;
  model: string | null;
  finishReason: string | null;
}

/** Payload of `assistant-stream:<requestId>`. */
export interface AssistantStreamEvent {
  requestId: string;
  eventType: "delta" | "done";
  delta: string | null;
  model: string | null;
  error: null;
}

export interface AssistantModelList {
  endpoint: string;
  models: string[];
}

/** The event a streamed completion reports its pieces under. */
export function assistantStreamEventName(requestId: string): string {
  return `assistant-stream:${requestId}`;
}

export function requestAssistantCompletion(request: AssistantCompletionRequest): Promise<AssistantCompletionResult> {
  return invoke<AssistantCompletionResult>("request_assistant_completion", { request });
}

/** Resolves with null once the stream has ended; listen to its event name before calling. */
export function requestAssistantCompletionStream(requestId: string, request: AssistantCompletionRequest): Promise<null> {
  return invoke<null>("request_assistant_completion_stream", { requestId, request });
}

/** True when a running stream with that id was found and told to stop. */
export function cancelAssistantCompletionStream(requestId: string): Promise<boolean> {
  return invoke<boolean>("cancel_assistant_completion_stream", { requestId });
}

export function requestAssistantModels(request: AssistantModelsRequest): Promise<AssistantModelList> {
  return invoke<AssistantModelList>("request_assistant_models", { request });
}
