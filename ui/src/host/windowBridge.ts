// Requests from one window to another over window events, each answered once under its own id.
import { currentWindowLabel, emitEvent, listen, type Unlisten } from "./bridge";
import { MAIN_WINDOW_LABEL } from "./windows";
import { logWarn } from "../lib/logger";

export const WINDOW_BRIDGE_REQUEST_EVENT = "marrowlark:window-bridge-request";
export const WINDOW_BRIDGE_RESPONSE_EVENT = "marrowlark:window-bridge-response";
// How long a window waits for the main window's answer before giving up on it.
export const WINDOW_BRIDGE_TIMEOUT_MS = 15_000;
// The windows whose requests the main window answers.
export const WINDOW_BRIDGE_SENDERS: readonly string[] = ["settings", "assistant"];

export type WindowBridgeRequest = {
  requestId: string;
  sourceWindowLabel: string;
  kind: string;
  payload: unknown;
};

export type WindowBridgeResponse = { ok: true; payload: unknown } | { ok: false; error: string };

export type WindowBridgeHandler = (request: WindowBridgeRequest) => unknown;

function responseEventName(requestId: string): string {
  return `${WINDOW_BRIDGE_RESPONSE_EVENT}:${requestId}`;
}

/** Asks the main window for `kind` and resolves with its answer's payload. */
export function sendWindowBridgeRequest<T = unknown>(kind: string, payload: unknown, timeoutMs: number = WINDOW_BRIDGE_TIMEOUT_MS): Promise<T> {
  return new Promise<T>((resolve, reject) => {
    const requestId = crypto.randomUUID();
    let settled = false;
    let unlisten: Unlisten | null = null;
    // Whatever comes second — a late answer or a late time-out — finds the request settled.
    const settle = (): boolean => {
      if (settled) return false;
      settled = true;
      clearTimeout(timer);
      unlisten?.();
      unlisten = null;
      return true;
    };
    const timer = setTimeout(() => {
      if (settle()) reject(new Error(`Timed out waiting for ${kind} from ${MAIN_WINDOW_LABEL}.`));
    }, timeoutMs);

    try {
      unlisten = listen<unknown>(responseEventName(requestId), (event) => {
        // Only the main window answers; anything else under this name is not the answer.
        if (event.windowLabel !== MAIN_WINDOW_LABEL) return;
        if (!settle()) return;
        const answer = event.payload as Partial<{ ok: unknown; payload: unknown; error: unknown }> | null;
        if (answer !== null && typeof answer === "object" && answer.ok === true) {
          resolve(answer.payload as T);
          return;
        }
        const error = answer !== null && typeof answer === "object" && typeof answer.error === "string" ? answer.error : "";
        reject(new Error(error !== "" ? error : `Bridge request failed for ${kind}.`));
      });
    } catch (error) {
      if (settle()) reject(error);
      return;
    }

    const request: WindowBridgeRequest = { requestId, sourceWindowLabel: currentWindowLabel(), kind, payload };
    emitEvent(WINDOW_BRIDGE_REQUEST_EVENT, request, MAIN_WINDOW_LABEL).catch((error: unknown) => {
      if (settle()) reject(error);
    });
  });
}

function asRequest(value: unknown): WindowBridgeRequest | null {
  if (value === null || typeof value !== "object") return null;
  const { requestId, sourceWindowLabel, kind, payload } = value as Record<string, unknown>;
  if (typeof requestId !== "string" || requestId === "") return null;
  if (typeof sourceWindowLabel !== "string" || typeof kind !== "string") return null;
  return { requestId, sourceWindowLabel, kind, payload };
}

/**
 * Answers bridge requests sent to this window with `handler`. The sender is the window the host
 * reports; a request from a window outside `senders`, or one naming another window as its source,
 * is dropped. Requests run as they arrive, several at once.
 */
export function listenWindowBridgeRequests(handler: WindowBridgeHandler, senders: readonly string[] = WINDOW_BRIDGE_SENDERS): Unlisten {
  const answer = async (request: WindowBridgeRequest): Promise<void> => {
    let response: WindowBridgeResponse;
    try {
      response = { ok: true, payload: await handler(request) };
    } catch (error) {
      response = { ok: false, error: error instanceof Error ? error.message : String(error) };
    }
    try {
      await emitEvent(responseEventName(request.requestId), response, request.sourceWindowLabel);
    } catch (error) {
      logWarn("window-bridge", `Could not answer ${request.kind}`, error);
    }
  };

  return listen<unknown>(WINDOW_BRIDGE_REQUEST_EVENT, (event) => {
    const request = asRequest(event.payload);
    const sender = event.windowLabel;
    if (request === null || sender === undefined || !senders.includes(sender) || request.sourceWindowLabel !== sender) {
      logWarn("window-bridge", "Refused a bridge request", { sender: sender ?? null, kind: request?.kind ?? null });
      return;
    }
    void answer(request);
  });
}
