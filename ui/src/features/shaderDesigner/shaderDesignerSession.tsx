// Where a shader designer panel lives. The settings window's root holds one for the window's life,
// so a tab switch keeps the brief and the variants; a view shown without one keeps its own.
import { createContext, useContext, useState, type ReactNode } from "react";
import { createShaderDesignerPanel, type ShaderDesignerPanel } from "./shaderDesignerPanel";

const ShaderDesignerContext = createContext<ShaderDesignerPanel | null>(null);

export function ShaderDesignerSession({ children }: { children: ReactNode }) {
  const [panel] = useState(createShaderDesignerPanel);
  return <ShaderDesignerContext.Provider value={panel}>{children}</ShaderDesignerContext.Provider>;
}

/** The session's panel, or one of the calling view's own, made when it mounts. */
export function useShaderDesignerPanel(): ShaderDesignerPanel {
  const shared = useContext(ShaderDesignerContext);
  const [own] = useState(() => shared ?? createShaderDesignerPanel());
  return shared ?? own;
}
