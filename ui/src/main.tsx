import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import App from "./App";
import { currentWindowLabel } from "./host/bridge";
import { startWindowLogging } from "./lib/logger";

startWindowLogging(currentWindowLabel());

const root = document.getElementById("root");
if (root) {
  createRoot(root).render(
    <StrictMode>
      <App windowLabel={currentWindowLabel()} />
    </StrictMode>,
  );
}
