import { act } from "react";
import { createRoot } from "react-dom/client";
import { describe, expect, it, vi } from "vitest";
import { AboutDialog, BootSplash } from "./laterFeatures";

describe("stubs of pieces not built yet", () => {
  it("finish at once where the root waits for them, so later pieces are not held back", () => {
    const done = vi.fn();
    const closed = vi.fn();
    const root = createRoot(document.createElement("div"));
    act(() =>
      root.render(
        <>
          <BootSplash onComplete={done} />
          <AboutDialog onClose={closed} />
        </>,
      ),
    );
    expect(done).toHaveBeenCalled();
    expect(closed).toHaveBeenCalled();
    act(() => root.unmount());
  });
});
