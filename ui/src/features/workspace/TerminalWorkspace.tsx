// The workspace: the active tab alone, or the panes of the split layout with handles between them.
import { Fragment, lazy, Suspense, useEffect, useRef } from "react";
import { Group, Panel, Separator, type Layout, type LayoutChangedMeta } from "react-resizable-panels";
import { useTabStore, type TerminalTab } from "../../stores/tabStore";
import { terminalRegistry } from "../../stores/terminalRegistry";
import { MIN_PANE_SIZE, type LayoutBranch, type LayoutNode } from "../../stores/layoutTree";
import { requestTerminalLayoutSync } from "../terminal/layoutSync";
import { TerminalPane } from "../terminal/TerminalPane";
import { WorkspaceCanvases } from "../effects/workspaceEffects";
import { installKeyboardHome } from "./keyboardHome";
import "./workspace.css";

// Display tabs are rare: their pane loads as its own chunk when the first one opens.
const DisplayPane = lazy(() => import("../display/DisplayTabPane").then((m) => ({ default: m.DisplayPane })));

function TabPane({ tab, isVisible, isFocused }: { tab: TerminalTab; isVisible: boolean; isFocused: boolean }) {
  if (tab.kind === "display")
    return (
      <Suspense fallback={null}>
        <DisplayPane tabId={tab.id} isVisible={isVisible} />
      </Suspense>
    );
  return <TerminalPane tabId={tab.id} ptyId={tab.ptyId} isVisible={isVisible} isFocused={isFocused} />;
}

const percent = (size: number) => `${size}%`;
/** A pane lives exactly as long as one tab's session. */
const paneKey = (tab: TerminalTab) => `${tab.id}:${tab.ptyId}`;

/** The branch's sizes in child order from the panels' layout; null when a child is missing. */
export function branchSizesFromLayout(branch: LayoutBranch, layout: Layout): number[] | null {
  const sizes = branch.children.map((child) => layout[child.id]);
  return sizes.every((size) => typeof size === "number" && Number.isFinite(size)) ? sizes : null;
}

function BranchView({ branch }: { branch: LayoutBranch }) {
  const onLayoutChanged = (layout: Layout, meta: LayoutChangedMeta) => {
    // Only a dragged handle changes the stored sizes; mounting reports the sizes it was given.
    if (!meta.isUserInteraction) return;
    const sizes = branchSizesFromLayout(branch, layout);
    if (!sizes) return;
    useTabStore.getState().updateBranchSizes(branch.id, sizes);
    requestTerminalLayoutSync("split layout resize");
  };
  const count = branch.children.length;
  return (
    <Group orientation={branch.orientation} className={`terminal-split-group terminal-split-group-${branch.orientation}`} onLayoutChanged={onLayoutChanged}>
      {branch.children.map((child, index) => (
        <Fragment key={child.id}>
          {index > 0 && <Separator className={`panel-resize-handle resize-${branch.orientation}`} />}
          <Panel id={child.id} defaultSize={percent(branch.sizes[index] ?? 100 / count)} minSize={percent(MIN_PANE_SIZE)}>
            <NodeView node={child} />
          </Panel>
        </Fragment>
      ))}
    </Group>
  );
}

function NodeView({ node }: { node: LayoutNode }) {
  const tab = useTabStore((s) => (node.type === "leaf" ? s.tabs.find((t) => t.id === node.tabId) : undefined));
  const activeTabId = useTabStore((s) => s.activeTabId);
  if (node.type === "branch") return <BranchView key={node.id} branch={node} />;
  // Keyed by the tab: a slot that shows another tab gets a new pane, never the old one reused.
  return <div className="terminal-panel-slot">{tab && <TabPane key={paneKey(tab)} tab={tab} isVisible isFocused={tab.id === activeTabId} />}</div>;
}

/** The active tab's id when it is a terminal tab. */
function activeTerminalTab(): string | null {
  const { tabs, activeTabId } = useTabStore.getState();
  return tabs.some((tab) => tab.id === activeTabId && tab.kind === "terminal") ? activeTabId : null;
}

/** Focuses the tab's terminal once its pane is ready, while the tab is still the active one. */
function focusWhenReady(tabId: string): void {
  terminalRegistry.requestFocusWhenReady(tabId, () => activeTerminalTab() === tabId);
}

/** Calls `listener` whenever a pane registers or goes, not for the panes' other news. */
function onPanesChanged(listener: () => void): () => void {
  const registered = () => Array.from(terminalRegistry.getAll().keys()).join(" ");
  let seen = registered();
  return terminalRegistry.subscribe(() => {
    const now = registered();
    if (now === seen) return;
    seen = now;
    listener();
  });
}

export function TerminalWorkspace() {
  const tabs = useTabStore((s) => s.tabs);
  const activeTabId = useTabStore((s) => s.activeTabId);
  const layout = useTabStore((s) => s.workspaceLayout);
  const workspaceRef = useRef<HTMLDivElement>(null);

  useEffect(() => {
    const workspace = workspaceRef.current;
    return workspace ? installKeyboardHome({ workspace, activeTerminalTab, focusWhenReady, onPanesChanged }) : undefined;
  }, []);

  return (
    <div ref={workspaceRef} id="terminal-workspace" className={`terminals-container ${layout ? "split-view" : "single-view"}`}>
      <WorkspaceCanvases />
      {layout ? (
        <NodeView node={layout} />
      ) : (
        <div className="single-terminal-stack">
          {tabs.map((tab) => (
            <div key={tab.id} className={`terminal-stack-item ${tab.kind}${tab.id === activeTabId ? " visible" : " hidden"}`} data-tab-id={tab.id}>
              <TabPane key={paneKey(tab)} tab={tab} isVisible={tab.id === activeTabId} isFocused={tab.id === activeTabId} />
            </div>
          ))}
        </div>
      )}
    </div>
  );
}
