// Around every window's root: a view that throws while rendering leaves the window showing what
// failed and a reload, instead of an empty page, and the configuration it could not show is
// neither saved nor sent from this page.
import { Component, type ErrorInfo, type ReactNode } from "react";
import { debugLogToBackend } from "../../host/commands";
import { logErrorToHost } from "../../lib/logger";
import { PRODUCT_DISPLAY_NAME } from "../../lib/windowTitles";
import { stopConfigWrites } from "../../stores/configWrites";

type Props = { children: ReactNode; windowLabel: string | null };
type State = { failure: { message: string } | null };

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message || error.name;
  return String(error);
}

export class RootErrorBoundary extends Component<Props, State> {
  state: State = { failure: null };

  static getDerivedStateFromError(error: unknown): State {
    return { failure: { message: messageOf(error) } };
  }

  componentDidCatch(error: unknown, info: ErrorInfo): void {
    stopConfigWrites();
    logErrorToHost(debugLogToBackend, "app", "Window failed to render", {
      window: this.props.windowLabel ?? "main",
      error: messageOf(error),
      stack: error instanceof Error ? error.stack : undefined,
      componentStack: info.componentStack ?? undefined,
    });
  }

  render(): ReactNode {
    const { failure } = this.state;
    if (failure === null) return this.props.children;
    return (
      <div role="alert" className="root-render-failure" data-testid="root-render-failure" style={{ fontFamily: "sans-serif", padding: 24 }}>
        <p>{`${PRODUCT_DISPLAY_NAME} could not show this window: ${failure.message}`}</p>
        <p>Your settings were not saved from this window. The details are in the debug log.</p>
        <button type="button" data-testid="root-render-reload" onClick={() => window.location.reload()}>
          Reload window
        </button>
      </div>
    );
  }
}
