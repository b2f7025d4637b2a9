// Tests: renders a React tree inside the localisation and Mantine providers, as a window does, into
// a fresh element of the page.
import { MantineProvider } from "@mantine/core";
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";
import { AppLocalizationProvider, loadFirstLanguage } from "../features/localization/AppLocalizationProvider";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

export async function mountWithMantine(node: ReactNode, windowLabel: string | null = null): Promise<Root> {
  const element = document.createElement("div");
  document.body.append(element);
  const root = createRoot(element);
  // As a window does, the first language's table is there before the first render.
  await loadFirstLanguage();
  await act(async () => {
    root.render(
      <AppLocalizationProvider windowLabel={windowLabel}>
        <MantineProvider>{node}</MantineProvider>
      </AppLocalizationProvider>,
    );
  });
  return root;
}

/** The input that the label with exactly `text` belongs to. */
export function inputLabelled(text: string): HTMLInputElement {
  const label = Array.from(document.querySelectorAll("label")).find((l) => l.textContent === text)!;
  return document.getElementById(label.htmlFor) as HTMLInputElement;
}
