// The actions of each mounted terminal pane, its renderer information and performance counters,
// and focus requests waiting for a pane to mount. One registry per window.

export interface TerminalActions {
  focus(): void;
  /** Writes text into the widget only; nothing goes to the shell. */
  write(text: string): void;
  pasteText(text: string): void | Promise<void>;
  capturePreviewDataUrl(): string | null;
  serialize(): string;
  findNext(text: string): boolean;
  findPrevious(text: string): boolean;
  clear(): void;
  selectAll(): void;
  copySelection(): string;
  hasSelection(): boolean;
}

export interface TerminalMetrics {
  fitCount: number;
  layoutSyncCount: number;
  outputChunkCount: number;
  outputBytes: number;
  snapshotCount: number;
  snapshotBytes: number;
  lastFitMs: number;
  averageFitMs: number;
  lastSnapshotMs: number;
  averageSnapshotMs: number;
}

export interface TerminalRuntime {
  renderer: "canvas" | "webgl";
  webglRequested: boolean;
  webLinks: boolean;
  metrics: TerminalMetrics;
}

export type TerminalRuntimeUpdate = Partial<Omit<TerminalRuntime, "metrics">> & { metrics?: Partial<TerminalMetrics> };

/** Counter changes reach listeners at most this often: the status bar need not redraw per chunk. */
export const DEFERRED_NOTIFY_MS = 250;

function emptyMetrics(): TerminalMetrics {
  return {
    fitCount: 0,
    layoutSyncCount: 0,
    outputChunkCount: 0,
    outputBytes: 0,
    snapshotCount: 0,
    snapshotBytes: 0,
    lastFitMs: 0,
    averageFitMs: 0,
    lastSnapshotMs: 0,
    averageSnapshotMs: 0,
  };
}

function defaultRuntime(): TerminalRuntime {
  return { renderer: "canvas", webglRequested: false, webLinks: false, metrics: emptyMetrics() };
}

function runningMean(average: number, value: number, count: number): number {
  return average + (value - average) / count;
}

export function createTerminalRegistry() {
  const registry = new Map<string, TerminalActions>();
  const runtimeRegistry = new Map<string, TerminalRuntime>();
  const listeners = new Set<() => void>();
  const pendingFocusRequests = new Map<string, () => boolean>();
  let deferredTimer: ReturnType<typeof setTimeout> | null = null;

  const notify = () => {
    for (const listener of Array.from(listeners)) listener();
  };

  const cancelDeferred = () => {
    if (deferredTimer !== null) clearTimeout(deferredTimer);
    deferredTimer = null;
  };

  const notifyDeferred = () => {
    if (deferredTimer !== null) return;
    deferredTimer = setTimeout(() => {
      deferredTimer = null;
      notify();
    }, DEFERRED_NOTIFY_MS);
  };

  const runtimeOf = (tabId: string): TerminalRuntime => {
    let runtime = runtimeRegistry.get(tabId);
    if (!runtime) runtimeRegistry.set(tabId, (runtime = defaultRuntime()));
    return runtime;
  };

  // Counters replace the metrics object; listeners hear of it from the deferred timer.
  const updateMetrics = (tabId: string, change: (metrics: TerminalMetrics) => Partial<TerminalMetrics>) => {
    const runtime = runtimeOf(tabId);
    runtimeRegistry.set(tabId, { ...runtime, metrics: { ...runtime.metrics, ...change(runtime.metrics) } });
    notifyDeferred();
  };

  return {
    register(tabId: string, actions: TerminalActions): void {
      registry.set(tabId, actions);
      runtimeOf(tabId);
      const condition = pendingFocusRequests.get(tabId);
      if (condition) {
        pendingFocusRequests.delete(tabId);
        if (condition()) actions.focus();
      }
      notify();
    },

    unregister(tabId: string): void {
      registry.delete(tabId);
      runtimeRegistry.delete(tabId);
      pendingFocusRequests.delete(tabId);
      cancelDeferred();
      notify();
    },

    get: (tabId: string): TerminalActions | null => registry.get(tabId) ?? null,
    getAll: (): Map<string, TerminalActions> => new Map(registry),
    getRuntime: (tabId: string): TerminalRuntime | null => (tabId ? (runtimeRegistry.get(tabId) ?? null) : null),

    subscribe(listener: () => void): () => void {
      listeners.add(listener);
      return () => {
        listeners.delete(listener);
      };
    },

    setRuntime(tabId: string, update: TerminalRuntimeUpdate): void {
      const runtime = runtimeOf(tabId);
      runtimeRegistry.set(tabId, { ...runtime, ...update, metrics: { ...runtime.metrics, ...update.metrics } });
      notify();
    },

    recordFit(tabId: string, ms: number): void {
      updateMetrics(tabId, (m) => ({
        fitCount: m.fitCount + 1,
        lastFitMs: ms,
        averageFitMs: runningMean(m.averageFitMs, ms, m.fitCount + 1),
      }));
    },

    recordLayoutSync(tabId: string): void {
      updateMetrics(tabId, (m) => ({ layoutSyncCount: m.layoutSyncCount + 1 }));
    },

    recordOutput(tabId: string, length: number): void {
      updateMetrics(tabId, (m) => ({
        outputChunkCount: m.outputChunkCount + 1,
        outputBytes: m.outputBytes + Math.max(0, length),
      }));
    },

    recordSnapshot(tabId: string, ms: number, length: number): void {
      updateMetrics(tabId, (m) => ({
        snapshotCount: m.snapshotCount + 1,
        snapshotBytes: m.snapshotBytes + Math.max(0, length),
        lastSnapshotMs: ms,
        averageSnapshotMs: runningMean(m.averageSnapshotMs, ms, m.snapshotCount + 1),
      }));
    },

    requestFocusWhenReady(tabId: string, condition: () => boolean = () => true): void {
      if (!condition()) {
        pendingFocusRequests.delete(tabId);
        return;
      }
      const actions = registry.get(tabId);
      if (actions) actions.focus();
      else pendingFocusRequests.set(tabId, condition);
    },

    focus: (tabId: string): void => registry.get(tabId)?.focus(),
    write: (tabId: string, text: string): void => registry.get(tabId)?.write(text),
    pasteText: (tabId: string, text: string): void | Promise<void> => registry.get(tabId)?.pasteText(text),
    capturePreviewDataUrl: (tabId: string): string | null => registry.get(tabId)?.capturePreviewDataUrl() ?? null,
    serialize: (tabId: string): string => registry.get(tabId)?.serialize() ?? "",
    findNext: (tabId: string, text: string): boolean => registry.get(tabId)?.findNext(text) ?? false,
    findPrevious: (tabId: string, text: string): boolean => registry.get(tabId)?.findPrevious(text) ?? false,
    clear: (tabId: string): void => registry.get(tabId)?.clear(),
    selectAll: (tabId: string): void => registry.get(tabId)?.selectAll(),
    copySelection: (tabId: string): string => registry.get(tabId)?.copySelection() ?? "",
    hasSelection: (tabId: string): boolean => registry.get(tabId)?.hasSelection() ?? false,
  };
}

export type TerminalRegistry = ReturnType<typeof createTerminalRegistry>;

/** This window's registry. */
export const terminalRegistry: TerminalRegistry = createTerminalRegistry();
