// The benchmark page: one tab with a live shell in a real pane, filling the window, and the
// measurements the driver script asks for.
import type { Terminal } from "@xterm/xterm";
import { createRoot } from "react-dom/client";
import { createPtyId, writeToPty } from "../../ui/src/host/commands";
import { useConfigStore } from "../../ui/src/stores/configStore";
import { useTabStore } from "../../ui/src/stores/tabStore";
import { terminalRegistry } from "../../ui/src/stores/terminalRegistry";
import { TerminalPane } from "../../ui/src/features/terminal/TerminalPane";
import { createdTerminals } from "./widgetProbe";

const TAB_ID = "bench-tab";
const PROMPT = "READY> ";

function cursorLine(term: Terminal): string {
  const buffer = term.buffer.active;
  return buffer.getLine(buffer.baseY + buffer.cursorY)?.translateToString(true) ?? "";
}

function recentLines(term: Terminal, count: number): string[] {
  const buffer = term.buffer.active;
  const last = buffer.baseY + buffer.cursorY;
  const lines: string[] = [];
  for (let y = Math.max(0, last - count); y <= last; y += 1) lines.push(buffer.getLine(y)?.translateToString(true) ?? "");
  return lines;
}

// Resolves on the frame after the widget has parsed output that satisfies `done`.
function afterParsed(term: Terminal, done: () => boolean): Promise<void> {
  return new Promise((resolve) => {
    const check = () => {
      if (!done()) return;
      subscription.dispose();
      requestAnimationFrame(() => resolve());
    };
    const subscription = term.onWriteParsed(check);
    check();
  });
}

// Milliseconds the widget spends parsing and drawing, summed from its own internals (the
// profile that tells the widget's share of a run from the path's).
interface WidgetTimes {
  parseMs: number;
  renderMs: number;
  /** Snapshots of the whole buffer the pane took meanwhile, and their milliseconds. */
  snapshots?: number;
  snapshotMs?: number;
}

function timeWidget(term: Terminal): WidgetTimes {
  const times: WidgetTimes = { parseMs: 0, renderMs: 0 };
  // eslint-disable-next-line @typescript-eslint/no-explicit-any
  const core = (term as any)._core;
  const timed = (owner: Record<string, (...args: unknown[]) => unknown>, name: string, key: keyof WidgetTimes) => {
    const original = owner[name].bind(owner);
    owner[name] = (...args: unknown[]) => {
      const t0 = performance.now();
      try {
        return original(...args);
      } finally {
        times[key] += performance.now() - t0;
      }
    };
  };
  timed(core._inputHandler, "parse", "parseMs");
  timed(core._renderService, "_renderRows", "renderMs");
  return times;
}

async function start(gpu: boolean) {
  useConfigStore.getState().updateConfig({ features: { gpuAcceleration: gpu } }, { persist: false, broadcast: false });
  const ptyId = await createPtyId();
  useTabStore.setState({
    tabs: [{ id: TAB_ID, kind: "terminal", ptyId, title: "bench", shell: "/bin/bash", displayContent: null }],
    activeTabId: TAB_ID,
    visibleTabIds: [TAB_ID],
    workspaceLayout: null,
  });
  document.body.innerHTML = '<div id="bench-root" style="position:fixed;inset:0;background:#1e1e1e"></div>';
  createRoot(document.getElementById("bench-root")!).render(<TerminalPane tabId={TAB_ID} ptyId={ptyId} isVisible isFocused />);
  while (createdTerminals.length === 0) await new Promise((r) => setTimeout(r, 20));
  const term = createdTerminals[createdTerminals.length - 1];
  await new Promise((r) => setTimeout(r, 1000));
  const times = timeWidget(term);
  let snapshotsBefore = { count: 0, ms: 0 };
  await writeToPty(ptyId, `PS1='${PROMPT}'\r`);
  await afterParsed(term, () => cursorLine(term).startsWith(PROMPT));

  return {
    renderer: () => terminalRegistry.getRuntime(TAB_ID)?.renderer ?? "none",
    size: () => ({ cols: term.cols, rows: term.rows }),
    /** The widget's parse and draw time since the last call. */
    takeTimes(): WidgetTimes {
      const metrics = terminalRegistry.getRuntime(TAB_ID)?.metrics;
      const count = metrics?.snapshotCount ?? 0;
      const now = { count, ms: (metrics?.averageSnapshotMs ?? 0) * count };
      const snapshots = now.count - snapshotsBefore.count;
      const snapshotMs = Math.round(now.ms - snapshotsBefore.ms);
      snapshotsBefore = now;
      const taken = { parseMs: Math.round(times.parseMs), renderMs: Math.round(times.renderMs), snapshots, snapshotMs };
      times.parseMs = times.renderMs = 0;
      return taken;
    },
    /** Milliseconds from sending the command until its last line has been drawn. */
    async seq(count: number): Promise<number> {
      const marker = `END-${count}-${Date.now()}`;
      const split = `${marker.slice(0, 4)}""${marker.slice(4)}`; // the typed line does not hold the marker
      await afterParsed(term, () => cursorLine(term).startsWith(PROMPT));
      const t0 = performance.now();
      await writeToPty(ptyId, `seq 1 ${count}; echo ${split}\r`);
      await afterParsed(term, () => recentLines(term, 3).some((line) => line === marker));
      return performance.now() - t0;
    },
    /**
     * The widget's own ceiling: the same `seq` text written straight into the pane's widget in
     * 64 KiB chunks, with no host, events or stores in the way.
     */
    async direct(count: number): Promise<number> {
      const lines: string[] = [];
      for (let n = 1; n <= count; n += 1) lines.push(String(n));
      const text = lines.join("\r\n") + "\r\n";
      const marker = `DIRECT-${count}-${Date.now()}`;
      const t0 = performance.now();
      for (let at = 0; at < text.length; at += 65536) term.write(text.slice(at, at + 65536));
      term.write(`${marker}\r\n`);
      await afterParsed(term, () => recentLines(term, 3).some((line) => line === marker));
      return performance.now() - t0;
    },
    /** During an endless flood: milliseconds from Ctrl-C until the prompt is drawn again. */
    async interrupt(floodMs: number): Promise<number> {
      await writeToPty(ptyId, "seq 1 1000000000\r");
      await new Promise((r) => setTimeout(r, floodMs));
      const t0 = performance.now();
      await writeToPty(ptyId, "\x03");
      await afterParsed(term, () => cursorLine(term).startsWith(PROMPT));
      return performance.now() - t0;
    },
  };
}

declare global {
  interface Window {
    __throughputBench?: { start: typeof start };
  }
}
window.__throughputBench = { start };
