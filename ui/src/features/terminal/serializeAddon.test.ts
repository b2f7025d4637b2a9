import { SerializeAddon as PackageSerializeAddon } from "@xterm/addon-serialize";
import { Terminal } from "@xterm/xterm";
import { afterEach, describe, expect, it } from "vitest";
import { SerializeAddon } from "./serializeAddon";

const CSI = "\u001b[";
const longLine = (n: number) => Array.from({ length: n }, (_, i) => String.fromCharCode(48 + (i % 43))).join("");

// Output shaped like what a pane meets: every style the serializer diffs, wrapped rows (plain, wide
// characters at the edge, blank cells with a background), a cursor left mid-screen, the
// alternate screen and modes, and a scrollback much longer than the screen.
const CASES: Array<[string, string]> = [
  ["empty", ""],
  ["plain lines", "one\r\ntwo\r\nthree"],
  ["palette, bright and 256 colours", `${CSI}31mred${CSI}0m ${CSI}92mbright${CSI}38;5;200m256${CSI}48;5;17mbg${CSI}0m done`],
  ["true colour and every flag", `${CSI}38;2;1;2;3;48;2;250;128;0mrgb${CSI}1;2;3;4;5;7;8;9;53mflags${CSI}22;23;24;25;27;28;29;55mreset`],
  ["blank cells with a background", `a${CSI}44m      ${CSI}0mb\r\n${CSI}41m${CSI}K${CSI}0m`],
  ["a long line wrapped over rows", longLine(95)],
  ["wide characters across the edge", `${"x".repeat(19)}漢字かなカナ한글`],
  ["a wrap cut by blank cells", `${"y".repeat(18)}${CSI}2C${"z".repeat(5)}`],
  ["a wrap the serializer must force", `${"x".repeat(20)}${CSI}41mb${CSI}0m${"w".repeat(19)}${CSI}1X`],
  ["cursor moved up into the text", `top\r\nmiddle\r\nbottom${CSI}2A${CSI}3G`],
  ["style left on at the end", `text ${CSI}1;33mstill bold`],
  ["scrollback of long coloured lines", Array.from({ length: 60 }, (_, i) => `${CSI}3${i % 8}m${longLine(30 + (i % 17))}${CSI}0m`).join("\r\n")],
  ["alternate screen and modes", `before\r\n${CSI}?1049h${CSI}Halt ${CSI}7mscreen${CSI}?1h${CSI}?2004h${CSI}?1000h`],
];

const terminals: Terminal[] = [];
afterEach(() => terminals.splice(0).forEach((terminal) => terminal.dispose()));

async function serializedBoth(text: string): Promise<[string, string]> {
  const terminal = new Terminal({ cols: 20, rows: 6, scrollback: 100, allowProposedApi: true });
  terminals.push(terminal);
  const ours = new SerializeAddon();
  const reference = new PackageSerializeAddon();
  terminal.loadAddon(ours);
  terminal.loadAddon(reference);
  await new Promise<void>((resolve) => terminal.write(text, resolve));
  return [ours.serialize(), reference.serialize()];
}

describe("serializeAddon", () => {
  it.each(CASES)("writes the same text as the package's serializer: %s", async (_name, text) => {
    const [ours, reference] = await serializedBoth(text);
    expect(ours).toBe(reference);
  });

  it("replays into the same screen", async () => {
    const [ours] = await serializedBoth(CASES[10][1]);
    const replayed = new Terminal({ cols: 20, rows: 6, scrollback: 100, allowProposedApi: true });
    terminals.push(replayed);
    const again = new SerializeAddon();
    replayed.loadAddon(again);
    await new Promise<void>((resolve) => replayed.write(ours, resolve));
    expect(again.serialize()).toBe(ours);
  });

  it("needs a widget", () => {
    expect(() => new SerializeAddon().serialize()).toThrow("Cannot use addon until it has been loaded");
  });
});
