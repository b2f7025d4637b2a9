// Cost of the terminal text store's hot path (one appendOutput per pty-output event) on a fresh
// tab and on a tab whose tail is already full, and of cleaning a full tail.
// Run: bench/terminal_text.sh
import { bench, describe } from "vitest";
import { cleanTerminalText } from "../ui/src/lib/cleanTerminalText";
import { PLAIN_TEXT_TAIL_LIMIT, useTerminalTextStore } from "../ui/src/stores/terminalTextStore";

const store = useTerminalTextStore.getState();
const line = (i: number) => `\x1b[32m${i.toString().padStart(6, "0")}\x1b[0m drwxr-xr-x 2 user user 4096 file-${i}.txt\r\n`;
const chunkOf = (size: number) => {
  let text = "";
  for (let i = 0; text.length < size; i++) text += line(i);
  return text.slice(0, size);
};

// Each iteration sends 100,000 characters in chunks of the given size: into a new tab (its first
// second) or into a tab whose tail is already full (its hour). Divide the mean by 100,000 for the
// cost per character.
const VOLUME = PLAIN_TEXT_TAIL_LIMIT;

for (const size of [100, 1000, 4096]) {
  const chunk = chunkOf(size);
  const chunksPerIteration = Math.ceil(VOLUME / size);
  describe(`appendOutput of 100,000 characters in ${size}-character chunks`, () => {
    bench("into a new tab", () => {
      store.resetSessions();
      for (let i = 0; i < chunksPerIteration; i++) store.appendOutput("tab", chunk);
    });
    bench(
      "into a tab with a full tail",
      () => {
        for (let i = 0; i < chunksPerIteration; i++) store.appendOutput("tab", chunk);
      },
      {
        setup: () => {
          store.resetSessions();
          store.appendOutput("tab", chunkOf(PLAIN_TEXT_TAIL_LIMIT));
        },
      },
    );
    bench("reference: one string, concatenated and cut per chunk, read after each", () => {
      let tail = chunkOf(PLAIN_TEXT_TAIL_LIMIT);
      for (let i = 0; i < chunksPerIteration; i++) {
        tail = tail + chunk;
        if (tail.length > PLAIN_TEXT_TAIL_LIMIT) tail = tail.slice(tail.length - PLAIN_TEXT_TAIL_LIMIT);
        // A reader flattens the string, as the pane's restore or the stall watch would.
        if (tail.charCodeAt(0) === -1) throw new Error("unreachable");
      }
    });
  });
}

describe("cleanTerminalText on 100,000 characters", () => {
  const shell = chunkOf(PLAIN_TEXT_TAIL_LIMIT);
  const backspaces = ("abc" + "\b".repeat(3)).repeat(PLAIN_TEXT_TAIL_LIMIT / 6);
  const openOsc = "\x1b]x".repeat(PLAIN_TEXT_TAIL_LIMIT / 3);
  bench("coloured listing", () => void cleanTerminalText(shell));
  bench("typing with backspaces", () => void cleanTerminalText(backspaces));
  bench("unterminated OSC starts", () => void cleanTerminalText(openOsc));
});
