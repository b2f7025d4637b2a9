// The usage-metrics client: events wait in a queue in web storage (so unsent ones survive a
// restart) and go to the product site's ingest endpoint in small batches. Only the window that
// configures the client (the main window) sends; elsewhere every event is dropped.
//
// Nothing a user typed or a program printed may leave in an event: only the allowed keys pass,
// texts are masked for known secrets and capped, and a web page's display key loses its address.
import { logWarn } from "./logger";
import { maskKnownSecrets } from "./secretMask";

export type UsageProps = Record<string, string | number | boolean>;

export const APP_ID = "marrowlark";
export const APP_VERSION = "0.9.3";

/** The oldest events go beyond this, so a site that is down for days cannot fill the storage. */
export const QUEUE_LIMIT = 400;
/** Events per request; also the queue length that sends at once instead of waiting. */
export const BATCH_SIZE = 20;
/** How long events gather before they are sent. */
export const FLUSH_DELAY_MS = 120_000;
/** An ingest request that takes longer is cancelled and its batch kept for the next flush. */
export const REQUEST_TIMEOUT_MS = 2_000;
/**
 * How long a change of the queue waits before the stored copy is written: a burst of events costs
 * one write of the whole queue, not one per event.
 */
export const STORE_DELAY_MS = 1_000;
/**
 * Drops that follow a drop warning are summed and written as one warning this much later, so a
 * full queue under a steady stream of events writes a line a minute, not one per event.
 */
export const DROP_REPORT_MS = 60_000;
/** Longest text value sent; ids and enum-like words are far shorter, so a longer text is not one. */
export const MAX_TEXT_VALUE_LENGTH = 80;

export const QUEUE_KEY = "marrowlark.analytics.queue.v1";
export const SESSION_KEY = "marrowlark.analytics.session.v1";
export const INSTALL_KEY_PREFIX = "marrowlark.analytics.install.v1";
const DEFAULT_PROFILE = "default";
/** A display tab of a web page has this key prefix followed by the page's address. */
const WEB_DISPLAY_KEY_PREFIX = "web:";

export const ALLOWED_PROPERTY_KEYS: ReadonlySet<string> = new Set([
  "surface",
  "displayKey",
  "tabCount",
  "layoutMode",
  "themeId",
  "featureFlag",
  "provider",
  "model",
  "mode",
  "success",
  "errorKind",
  "os",
  "locale",
  "panelName",
  "presetKind",
  "appVersion",
  "featureKey",
  "accessState",
  "stepCount",
  "stepIndex",
]);

export interface QueuedEvent {
  id: string;
  installId: string;
  sessionId: string;
  appVersion: string;
  name: string;
  ts: string;
  props: UsageProps;
}

export interface UsageBatch {
  appId: string;
  appVersion: string;
  installId: string;
  sessionId: string;
  sentAt: string;
  events: { name: string; ts: string; props: UsageProps }[];
}

export interface AnalyticsSettings {
  enabled: boolean;
  endpointBaseUrl: string;
  profile: string;
}

export interface AnalyticsIdentity {
  installId: string;
  sessionId: string;
  appVersion: string;
  os: string;
  locale: string;
}

interface ClientState {
  enabled: boolean;
  endpointBaseUrl: string;
  profile: string;
  timer: ReturnType<typeof setTimeout> | null;
  inFlight: Promise<void> | null;
  /** Ids made while storage is unusable, so the identity stays the same for the window's life. */
  fallbackIds: Map<string, string>;
  /** The queue as this window knows it, read from storage once; the stored copy follows it. */
  queue: QueuedEvent[] | null;
  /** The pending write of the stored copy. */
  storeTimer: ReturnType<typeof setTimeout> | null;
  /** Events dropped at the cap and not yet told in a warning. */
  dropped: number;
  /** A drop warning is due at the end of the running task. */
  dropWarningDue: boolean;
  /** Set while a drop warning was written less than DROP_REPORT_MS ago. */
  dropTimer: ReturnType<typeof setTimeout> | null;
  /** The last flush failed and kept its batch: the next one waits for the timer or an immediate event. */
  retryPending: boolean;
}

function initialState(): ClientState {
  return {
    enabled: false,
    endpointBaseUrl: "",
    profile: DEFAULT_PROFILE,
    timer: null,
    inFlight: null,
    fallbackIds: new Map(),
    queue: null,
    storeTimer: null,
    dropped: 0,
    dropWarningDue: false,
    dropTimer: null,
    retryPending: false,
  };
}

let state = initialState();

// The main window adds its first tab before its root renders, so before its metrics are set up:
// what it records then waits here and is recorded once they are (the other windows never set them up).
const HELD_LIMIT = 20;
let held: Array<{ name: string; props: UsageProps }> | null = [];

// --- Storage ---------------------------------------------------------------------------------

/** The window's storage; a page without one, or whose storage refuses access, has none. */
function usableStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

function isQueuedEvent(value: unknown): value is QueuedEvent {
  if (value === null || typeof value !== "object") return false;
  const event = value as Record<string, unknown>;
  return (
    typeof event.id === "string" &&
    typeof event.installId === "string" &&
    typeof event.sessionId === "string" &&
    typeof event.appVersion === "string" &&
    typeof event.name === "string" &&
    typeof event.ts === "string" &&
    event.props !== null &&
    typeof event.props === "object" &&
    !Array.isArray(event.props)
  );
}

/** The stored queue; unreadable content and entries of another shape count as absent. */
function readQueue(storage: Storage): QueuedEvent[] {
  try {
    const parsed: unknown = JSON.parse(storage.getItem(QUEUE_KEY) ?? "[]");
    return Array.isArray(parsed) ? parsed.filter(isQueuedEvent) : [];
  } catch {
    return [];
  }
}

function writeQueue(storage: Storage, queue: readonly QueuedEvent[]): void {
  storage.setItem(QUEUE_KEY, JSON.stringify(queue));
}

/** The window's queue, read from storage the first time it is needed. */
function currentQueue(storage: Storage): QueuedEvent[] {
  if (state.queue === null) state.queue = readQueue(storage);
  return state.queue;
}

/** Writes the stored copy of the queue now, if it has changed since the last write. */
export function persistAnalyticsQueue(): void {
  if (state.storeTimer !== null) clearTimeout(state.storeTimer);
  state.storeTimer = null;
  const storage = usableStorage();
  if (!storage || state.queue === null) return;
  try {
    writeQueue(storage, state.queue);
  } catch {
    // A full storage keeps the queue in this window only; the next change tries again.
  }
}

function scheduleStore(): void {
  if (state.storeTimer !== null) return;
  state.storeTimer = setTimeout(persistAnalyticsQueue, STORE_DELAY_MS);
}

// --- Drop warnings -----------------------------------------------------------------------------

/** Counts events dropped at the cap; one warning tells a whole burst of them. */
function noteDropped(count: number): void {
  state.dropped += count;
  if (state.dropWarningDue || state.dropTimer !== null) return;
  // Told once the running task is done, so a batch of events that overflows is one warning.
  state.dropWarningDue = true;
  queueMicrotask(writeDropWarning);
}

function writeDropWarning(): void {
  state.dropWarningDue = false;
  state.dropTimer = null;
  const droppedCount = state.dropped;
  if (droppedCount === 0) return;
  state.dropped = 0;
  logWarn("analytics", "Dropped oldest queued analytics events because the local buffer hit its cap", { droppedCount, queueLimit: QUEUE_LIMIT });
  // Drops within the next minute go into one later warning; a minute without drops ends the burst.
  state.dropTimer = setTimeout(writeDropWarning, DROP_REPORT_MS);
}

function storedId(storage: Storage | null, key: string): { id: string; made: boolean } {
  if (!storage) {
    let id = state.fallbackIds.get(key);
    if (!id) state.fallbackIds.set(key, (id = crypto.randomUUID()));
    return { id, made: false };
  }
  const existing = storage.getItem(key);
  if (existing) return { id: existing, made: false };
  const id = crypto.randomUUID();
  storage.setItem(key, id);
  return { id, made: true };
}

const installKey = (profile: string) => `${INSTALL_KEY_PREFIX}.${profile}`;

// --- Environment -----------------------------------------------------------------------------

interface UsageNavigator {
  userAgentData?: { platform?: unknown };
  platform?: unknown;
  language?: unknown;
}

function platformName(): string {
  const nav = globalThis.navigator as UsageNavigator | undefined;
  const platform = [nav?.userAgentData?.platform, nav?.platform].find((value) => typeof value === "string" && value !== "");
  return typeof platform === "string" ? platform.toLowerCase() : "unknown";
}

function localeName(): string {
  const language = (globalThis.navigator as UsageNavigator | undefined)?.language;
  return typeof language === "string" && language !== "" ? language : "unknown";
}

// --- Properties ------------------------------------------------------------------------------

/** A text value as it may be sent: masked for known keys, a web page's address dropped, capped. */
function safeText(key: string, value: string): string {
  if (key === "displayKey" && value.startsWith(WEB_DISPLAY_KEY_PREFIX)) return "web";
  const masked = maskKnownSecrets(value);
  return Array.from(masked).slice(0, MAX_TEXT_VALUE_LENGTH).join("");
}

/** The allowed keys with text, finite-number or boolean values; everything else is dropped. */
export function filterUsageProps(props: unknown): UsageProps {
  const kept: UsageProps = {};
  if (props === null || typeof props !== "object" || Array.isArray(props)) return kept;
  for (const [key, value] of Object.entries(props as Record<string, unknown>)) {
    if (!ALLOWED_PROPERTY_KEYS.has(key)) continue;
    if (typeof value === "string") kept[key] = safeText(key, value);
    else if (typeof value === "boolean" || (typeof value === "number" && Number.isFinite(value))) kept[key] = value;
  }
  return kept;
}

// --- The client ------------------------------------------------------------------------------

const trimTrailingSlashes = (text: string) => text.replace(/\/+$/, "");

function cancelTimer(): void {
  if (state.timer !== null) clearTimeout(state.timer);
  state.timer = null;
}

function armTimer(): void {
  if (state.timer !== null) return;
  state.timer = setTimeout(() => {
    state.timer = null;
    void flushAnalytics();
  }, FLUSH_DELAY_MS);
}

/** The stored ids, or this window's in-memory ones when storage refuses them. */
function identityIds(profile: string, storage: Storage | null): { install: { id: string; made: boolean }; sessionId: string } {
  try {
    return { install: storedId(storage, installKey(profile)), sessionId: storedId(storage, SESSION_KEY).id };
  } catch {
    return { install: storedId(null, installKey(profile)), sessionId: storedId(null, SESSION_KEY).id };
  }
}

export function configureAnalytics(settings: AnalyticsSettings): { installId: string; firstRun: boolean } {
  state.enabled = settings.enabled;
  state.endpointBaseUrl = trimTrailingSlashes(settings.endpointBaseUrl.trim());
  state.profile = settings.profile.trim() || DEFAULT_PROFILE;
  const { install } = identityIds(state.profile, usableStorage());
  if (state.enabled) armTimer();
  else cancelTimer();
  return { installId: install.id, firstRun: install.made };
}

export function analyticsIdentity(): AnalyticsIdentity {
  const { install, sessionId } = identityIds(state.profile, usableStorage());
  return { installId: install.id, sessionId, appVersion: APP_VERSION, os: platformName(), locale: localeName() };
}

/** Appends one event to the window's queue: constant work, whatever the queue holds. */
function queueEvent(storage: Storage, name: string, props: unknown): QueuedEvent[] {
  const { installId, sessionId } = analyticsIdentity();
  const event: QueuedEvent = {
    id: crypto.randomUUID(),
    installId,
    sessionId,
    appVersion: APP_VERSION,
    name,
    ts: new Date().toISOString(),
    props: { os: platformName(), locale: localeName(), appVersion: APP_VERSION, ...filterUsageProps(props) },
  };
  const queue = currentQueue(storage);
  queue.push(event);
  if (queue.length > QUEUE_LIMIT) {
    const droppedCount = queue.length - QUEUE_LIMIT;
    queue.splice(0, droppedCount);
    noteDropped(droppedCount);
  }
  scheduleStore();
  return queue;
}

/**
 * Records one usage event. Never throws: a full storage or a value JSON cannot write drops the
 * event, since no caller's work may fail for the sake of a metric.
 */
export function trackEvent(name: string, props: UsageProps = {}, options: { immediate?: boolean } = {}): void {
  if (held !== null && !state.enabled && !options.immediate) {
    if (held.length < HELD_LIMIT) held.push({ name, props });
    return;
  }
  try {
    const storage = usableStorage();
    if (!storage || !state.enabled) return;
    const queue = queueEvent(storage, name, props);
    // An immediate event (open, install, close) is stored at once: the page may be going away.
    if (options.immediate) persistAnalyticsQueue();
    // Flushed once the code now running is done, so events recorded together (a start's install and open)
    // leave in one batch instead of the later ones waiting behind the first for the timer. After a
    // failed flush only the timer or an immediate event tries again, so a site that is down is not
    // asked (and the failure not written) for every 20 events.
    if (options.immediate || (queue.length >= BATCH_SIZE && !state.retryPending)) queueMicrotask(() => void flushAnalytics());
    else armTimer();
  } catch {
    // Dropped on purpose (see above).
  }
}

function takeBatch(queue: readonly QueuedEvent[]): QueuedEvent[] {
  const first = queue[0];
  if (!first) return [];
  const same = (event: QueuedEvent) => event.installId === first.installId && event.sessionId === first.sessionId && event.appVersion === first.appVersion;
  return queue.filter(same).slice(0, BATCH_SIZE);
}

/** Removes a batch from the queue as it is now, keeping the events recorded meanwhile. */
function removeSent(storage: Storage, batch: readonly QueuedEvent[]): void {
  const sent = new Set(batch.map((event) => event.id));
  state.queue = currentQueue(storage).filter((event) => !sent.has(event.id));
  scheduleStore();
}

/** Whether a client error means the site will never take this batch (so retrying is pointless). */
const isRejection = (status: number) => status >= 400 && status <= 499 && status !== 408 && status !== 429;

// The request on its way with its time-out, so that a reset ends both.
let pendingRequest: { controller: AbortController; timeout: ReturnType<typeof setTimeout> } | null = null;

async function postBatch(endpoint: string, batch: UsageBatch): Promise<Response> {
  const controller = new AbortController();
  const timeout = setTimeout(() => controller.abort(new Error(`Analytics request timed out after ${REQUEST_TIMEOUT_MS} ms`)), REQUEST_TIMEOUT_MS);
  const request = { controller, timeout };
  pendingRequest = request;
  try {
    return await fetch(endpoint, {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(batch),
      keepalive: true,
      signal: controller.signal,
    });
  } finally {
    clearTimeout(timeout);
    if (pendingRequest === request) pendingRequest = null;
  }
}

async function flushOnce(): Promise<void> {
  const storage = usableStorage();
  if (!state.enabled || !state.endpointBaseUrl || !storage) return;
  const batch = takeBatch(currentQueue(storage));
  const first = batch[0];
  if (!first) return;
  const endpoint = `${state.endpointBaseUrl}/api/v1/ingest`;
  const body: UsageBatch = {
    appId: APP_ID,
    appVersion: first.appVersion,
    installId: first.installId,
    sessionId: first.sessionId,
    sentAt: new Date().toISOString(),
    events: batch.map(({ name, ts, props }) => ({ name, ts, props })),
  };
  try {
    const response = await postBatch(endpoint, body);
    if (response.ok) {
      state.retryPending = false;
      removeSent(storage, batch);
    } else if (isRejection(response.status)) {
      state.retryPending = false;
      logWarn("analytics", "Analytics batch was rejected; dropping it instead of retrying permanently", {
        batchSize: batch.length,
        endpoint,
        status: response.status,
      });
      removeSent(storage, batch);
    } else {
      state.retryPending = true;
      logWarn("analytics", "Analytics flush failed; keeping queue for retry", {
        batchSize: batch.length,
        endpoint,
        error: `Analytics flush failed with ${response.status}`,
      });
    }
  } catch (error) {
    state.retryPending = true;
    const message = error instanceof Error ? error.message : String(error);
    logWarn("analytics", "Analytics flush failed; keeping queue for retry", { batchSize: batch.length, endpoint, error: message });
  }
}

export function flushAnalytics(): Promise<void> {
  if (state.inFlight) return state.inFlight;
  const run = flushOnce()
    .catch(() => {
      // A storage failure while sending keeps whatever the queue holds for the next flush.
    })
    .finally(() => {
      state.inFlight = null;
      try {
        const storage = usableStorage();
        if (state.enabled && storage && currentQueue(storage).length > 0) armTimer();
      } catch {
        // Nothing to arm against.
      }
    });
  state.inFlight = run;
  return run;
}

/** Back to the unconfigured state (tests, and a window that is being torn down). */
/** Records what was held before the metrics were set up (dropped when they are off); later events go straight on. */
export function recordHeldEvents(): void {
  const events = held ?? [];
  held = null;
  for (const { name, props } of events) trackEvent(name, props);
}

export function resetAnalyticsForTests(): void {
  held = [];
  cancelTimer();
  if (state.storeTimer !== null) clearTimeout(state.storeTimer);
  if (state.dropTimer !== null) clearTimeout(state.dropTimer);
  if (pendingRequest) {
    clearTimeout(pendingRequest.timeout);
    pendingRequest.controller.abort(new Error("The analytics client was reset"));
    pendingRequest = null;
  }
  state = initialState();
}
