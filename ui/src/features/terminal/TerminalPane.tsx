// One terminal tab's pane in the main window: the widget's element, the effects' canvases, the
// close button and the context menu. The controller does the work; this draws the markup.
import "@xterm/xterm/css/xterm.css";
import "./TerminalPane.css";
import { lazy, Suspense, useEffect, useLayoutEffect, useRef, useState, type MouseEvent as ReactMouseEvent } from "react";
import { useTranslation } from "react-i18next";
import { useConfigStore } from "../../stores/configStore";
import { useTabStore } from "../../stores/tabStore";
import { readClipboard, writeClipboard } from "./clipboard";
import { TerminalPaneController } from "./terminalPaneController";
import { useShownOnce } from "../../lib/lazyParts";
import type { PanePostprocess } from "../effects/panePostprocess";
import { choosePass } from "../effects/passChoice";
import { useShaderLabStore } from "../effects/shaderLabStore";

// The postprocess pass and its debug panel load as their own chunk once an effect first runs on a pane.
const PostprocessDebugPanel = lazy(() => import("../effects/PostprocessDebugPanel").then((m) => ({ default: m.PostprocessDebugPanel })));

export interface TerminalPaneProps {
  tabId: string;
  ptyId: number;
  isVisible: boolean;
  isFocused: boolean;
}

type MenuPosition = { x: number; y: number } | null;

export function TerminalPane({ tabId, ptyId, isVisible, isFocused }: TerminalPaneProps) {
  const paneRef = useRef<HTMLDivElement>(null);
  const hostRef = useRef<HTMLDivElement>(null);
  const postprocessRef = useRef<HTMLCanvasElement>(null);
  const debugCanvasRef = useRef<HTMLCanvasElement>(null);
  const menuRef = useRef<HTMLDivElement>(null);
  const props = useRef({ isVisible, isFocused });
  props.current = { isVisible, isFocused };
  const [controller, setController] = useState<TerminalPaneController | null>(null);
  const [pass, setPass] = useState<PanePostprocess | null>(null);
  const [menu, setMenu] = useState<MenuPosition>(null);
  const [menuHasSelection, setMenuHasSelection] = useState(false);
  const { t } = useTranslation();

  const config = useConfigStore((state) => state.config);
  const preview = useShaderLabStore((state) => state.preview);
  const splitShown = useTabStore((state) => state.workspaceLayout !== null);
  const tabCount = useTabStore((state) => state.tabs.length);
  const title = useTabStore((state) => state.tabs.find((tab) => tab.id === tabId)?.title ?? "");

  // A layout effect: it runs as the pane's markup goes in, so the spawn request leaves before the
  // page draws its first frame; a passive effect ran only after that frame, late in a start.
  useLayoutEffect(() => {
    const pane = paneRef.current;
    const host = hostRef.current;
    if (!pane || !host) return;
    const created = new TerminalPaneController(
      { pane, host, postprocessCanvas: postprocessRef.current },
      { tabId, isVisible: () => props.current.isVisible, isFocused: () => props.current.isFocused },
    );
    // The widget and its session start and end together, so a session is never attached to a
    // controller made for another tab. The session is attached before the widget is opened, so
    // the shell starts while the widget is built.
    const detach = created.attachSession(ptyId);
    created.open();
    setController(created);
    return () => {
      detach();
      created.dispose();
      setController(null);
    };
  }, [tabId, ptyId]);

  useEffect(() => {
    controller?.visibilityChanged(isVisible);
  }, [controller, isVisible]);

  useEffect(() => {
    if (controller && isVisible) controller.shown(isFocused);
  }, [controller, isVisible, isFocused]);

  useEffect(() => {
    controller?.applyConfig(config);
  }, [controller, config]);

  const effects = config.effects;
  const passActive = choosePass({ effects, visible: isVisible, focused: isFocused, preview }).kind !== "none";
  const passWanted = useShownOnce(passActive);

  // The postprocess pass lives with the widget from the first time an effect runs on the pane; it
  // does nothing while no effect is on.
  useEffect(() => {
    const pane = paneRef.current;
    const host = hostRef.current;
    const output = postprocessRef.current;
    const debug = debugCanvasRef.current;
    if (!passWanted || !controller || !pane || !host || !output || !debug) return;
    let created: PanePostprocess | null = null;
    let removed = false;
    void import("../effects/panePostprocess").then(({ PanePostprocess }) => {
      if (removed) return;
      created = new PanePostprocess({ host, output, debug, parent: pane }, controller.widget.terminal, tabId);
      setPass(created);
    });
    return () => {
      removed = true;
      created?.dispose();
      setPass(null);
    };
  }, [passWanted, controller, tabId]);

  useEffect(() => {
    pass?.update({ effects, visible: isVisible, focused: isFocused, preview });
  }, [pass, effects, isVisible, isFocused, preview]);

  useEffect(() => {
    if (!menu) return;
    const onPointer = (event: PointerEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) setMenu(null);
    };
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") setMenu(null);
    };
    document.addEventListener("pointerdown", onPointer, true);
    document.addEventListener("keydown", onKey, true);
    return () => {
      document.removeEventListener("pointerdown", onPointer, true);
      document.removeEventListener("keydown", onKey, true);
    };
  }, [menu]);

  const showCloseButton = config.features.terminalCloseAffordance === "button" && !splitShown;
  const onlyTab = tabCount <= 1;
  const closeTab = () => {
    if (useTabStore.getState().tabs.length > 1) useTabStore.getState().removeTab(tabId);
  };

  const onMouseDown = (event: ReactMouseEvent) => {
    if (event.button === 0 || event.button === 2) controller?.activate();
  };
  const onContextMenu = (event: ReactMouseEvent) => {
    event.preventDefault();
    const box = paneRef.current?.getBoundingClientRect();
    setMenuHasSelection(controller?.hasSelection() ?? false);
    setMenu({ x: event.clientX - (box?.left ?? 0), y: event.clientY - (box?.top ?? 0) });
  };
  const copy = () => {
    const text = controller?.copySelection() ?? "";
    if (text !== "") void writeClipboard(text);
  };
  const choose = (action: () => void) => () => {
    setMenu(null);
    action();
  };

  const classes = ["terminal-pane", isVisible ? "visible" : "hidden-pane"];
  if (isFocused) classes.push("active-pane");

  return (
    <div
      ref={paneRef}
      className={classes.join(" ")}
      data-tab-id={tabId}
      data-pty-id={ptyId}
      data-testid={`terminal-pane-${tabId}`}
      onMouseDown={onMouseDown}
      onContextMenu={onContextMenu}
    >
      <div ref={hostRef} className="terminal-viewport-host" />
      <canvas ref={postprocessRef} className="terminal-postprocess-canvas" hidden />
      <canvas ref={debugCanvasRef} className="terminal-postprocess-debug-canvas" hidden />
      {pass && passActive && effects.hsyncDebugPanel && (
        <Suspense fallback={null}>
          <PostprocessDebugPanel pass={pass} />
        </Suspense>
      )}
      {showCloseButton && (
        <button
          type="button"
          className="terminal-pane-close"
          aria-label={t("terminalPane.closeTerminalAria", { title: title || tabId })}
          title={onlyTab ? t("terminalPane.atLeastOneTerminal") : t("terminalPane.closeTerminal")}
          disabled={onlyTab}
          onMouseDown={(event) => event.stopPropagation()}
          onClick={closeTab}
        >
          ×
        </button>
      )}
      {menu && (
        <div
          ref={menuRef}
          className="terminal-pane-context-menu"
          role="menu"
          aria-label={t("terminalPane.terminalActions")}
          style={{ left: menu.x, top: menu.y }}
          onMouseDown={(event) => event.stopPropagation()}
        >
          <button type="button" role="menuitem" className="terminal-pane-context-item" disabled={!menuHasSelection} onClick={choose(copy)}>
            {t("terminalPane.copy")}
          </button>
          <button
            type="button"
            role="menuitem"
            className="terminal-pane-context-item"
            onClick={choose(() => void readClipboard().then((text) => controller?.paste(text)))}
          >
            {t("terminalPane.paste")}
          </button>
          <button
            type="button"
            role="menuitem"
            className="terminal-pane-context-item"
            onClick={choose(() => void readClipboard().then((text) => controller?.slowPaste(text)))}
          >
            {t("terminalPane.pasteSlowly")}
          </button>
          {!showCloseButton && (
            <button type="button" role="menuitem" className="terminal-pane-context-item" disabled={onlyTab} onClick={choose(closeTab)}>
              {t("terminalPane.closeTerminal")}
            </button>
          )}
        </div>
      )}
    </div>
  );
}

export default TerminalPane;
