// Tests of components: renders into a new element of the page inside the Mantine provider.
import { MantineProvider } from "@mantine/core";
import { act, type ReactNode } from "react";
import { createRoot, type Root } from "react-dom/client";

export async function mountWithMantine(node: ReactNode): Promise<Root> {
  const element = document.createElement("div");
  document.body.append(element);
  let root: Root | null = null;
  await act(async () => {
    root = createRoot(element);
    root.render(<MantineProvider>{node}</MantineProvider>);
  });
  return root!;
}
