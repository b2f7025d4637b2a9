// Parts of a window that its first frame does not show load as chunks of their own (React.lazy),
// the first time they are drawn.
import { useState } from "react";

/**
 * True from the first render in which `shown` is true on: a dialog's chunk loads when it first
 * opens, and the dialog then stays mounted so it closes with its own transition.
 */
export function useShownOnce(shown: boolean): boolean {
  const [once, setOnce] = useState(shown);
  if (shown && !once) setOnce(true);
  return once || shown;
}
