// The control API's telemetry events on their way to the usage metrics: checked, reduced to the
// keys the metrics take, and held until the metrics client connects.
import type { UsageProps } from "../../lib/usage";

type UsageEvent = { name: string; props: UsageProps };
type UsageClient = (name: string, props: UsageProps) => void;

/** Events kept until the usage-metrics client connects; the client's own queue holds as many. */
export const CONTROL_TELEMETRY_QUEUE_LIMIT = 400;
const waiting: UsageEvent[] = [];
let usageClient: UsageClient | null = null;

/** Every control API event is named so. */
const CONTROL_EVENT_PREFIX = "control_cli_";
/** The usage keys the control API reports; whatever else an event carries stays out of the metrics. */
const CONTROL_TELEMETRY_KEYS: ReadonlySet<string> = new Set(["surface", "tabCount", "layoutMode", "presetKind"]);

function usageEventOf(payload: unknown): UsageEvent | null {
  if (payload === null || typeof payload !== "object") return null;
  const { name, props } = payload as Record<string, unknown>;
  if (typeof name !== "string" || !name.startsWith(CONTROL_EVENT_PREFIX) || props === null || typeof props !== "object" || Array.isArray(props)) return null;
  const kept: UsageProps = {};
  for (const [key, value] of Object.entries(props as Record<string, unknown>)) {
    if (!CONTROL_TELEMETRY_KEYS.has(key)) continue;
    if (typeof value === "string" || typeof value === "number" || typeof value === "boolean") kept[key] = value;
  }
  return { name, props: kept };
}

/** Records one control-API event for the usage metrics, or keeps it until their client connects. */
export function forwardControlTelemetry(payload: unknown): void {
  const event = usageEventOf(payload);
  if (!event) return;
  if (usageClient) {
    usageClient(event.name, event.props);
    return;
  }
  waiting.push(event);
  if (waiting.length > CONTROL_TELEMETRY_QUEUE_LIMIT) waiting.splice(0, waiting.length - CONTROL_TELEMETRY_QUEUE_LIMIT);
}

/** The usage-metrics client takes the waiting events and every later one; null disconnects it. */
export function connectControlTelemetry(client: UsageClient | null): void {
  usageClient = client;
  if (!client) return;
  for (const event of waiting.splice(0)) client(event.name, event.props);
}

/** The events still waiting for the client (tests and diagnostics). */
export function waitingControlTelemetry(): readonly UsageEvent[] {
  return waiting;
}
