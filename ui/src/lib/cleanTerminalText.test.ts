import { describe, expect, it } from "vitest";
import { cleanTerminalText } from "./cleanTerminalText";

const ESC = "\x1b";
const BEL = "\x07";
const BS = "\b";

describe("cleanTerminalText", () => {
  it.each([
    ["plain text stays", "hello world", "hello world"],
    ["a backspace erases the character before it", `ab${BS}c`, "ac"],
    ["a backspace with nothing left to erase is dropped", `a${BS}${BS}b`, "b"],
    ["a run of backspaces erases as many characters", `abc${BS}${BS}${BS}`, ""],
    ["backspaces erase a typed word, then the shell redraws", `ls -la${BS}${BS}${BS}${BS}${BS}${BS}pwd`, "pwd"],
    ["a backspace does not cross a line end", `a\n${BS}b`, "a\nb"],
    ["a backspace erases a whole emoji", `x😀${BS}y`, "xy"],
    ["colours go, the prompt stays", `${ESC}[1;32muser@host${ESC}[0m:${ESC}[34m~${ESC}[0m$ ls`, "user@host:~$ ls"],
    ["private CSI modes go", `${ESC}[?25lbusy${ESC}[?25h`, "busy"],
    ["CSI with intermediates goes", `${ESC}[2 qcursor`, "cursor"],
    ["two-character escapes go", `${ESC}Mup${ESC}\\`, "up"],
    ["a CSI cut short keeps its text, not its ESC", `ok${ESC}[3`, "ok[3"],
    ["an OSC title ended by BEL goes", `${ESC}]0;my title${BEL}$ `, "$ "],
    ["an OSC hyperlink ended by ESC \\ goes", `${ESC}]8;;https://a.example${ESC}\\link${ESC}]8;;${ESC}\\`, "link"],
    ["an OSC ends at its first terminator", `${ESC}]0;a${BEL}b${BEL}c`, "bc"],
    ["an OSC may hold other escapes", `${ESC}]0;${ESC}[31m${BEL}x`, "x"],
    ["an unterminated OSC keeps its body", `a${ESC}]0;title`, "a0;title"],
    ["an OSC removal can join a CSI", `${ESC}${ESC}]0;t${BEL}[31mred`, "red"],
    ["CR LF and lone CR become line ends", "a\r\nb\rc", "a\nb\nc"],
    ["a progress line redrawn with CR", "50%\r100%\r\n", "50%\n100%\n"],
    ["control characters go, tabs stay", "a\x00\x07b\tc\x7f\x1f", "ab\tc"],
    ["three equal lines become one", "same\nsame\nsame", "same"],
    ["equal lines apart from each other stay", "a\nb\na", "a\nb\na"],
    ["five line ends become two", "x\n\n\n\n\ny", "x\n\ny"],
    ["empty text", "", ""],
  ])("%s", (_name, input, expected) => {
    expect(cleanTerminalText(input)).toBe(expected);
  });

  it("handles many unterminated OSC starts and long backspace runs in one piece", () => {
    const text = `${ESC}]x`.repeat(20_000) + "a".repeat(30_000) + BS.repeat(40_000) + "end";
    // The backspaces erase the 30,000 letters and then 10,000 of the x left from the OSC starts.
    expect(cleanTerminalText(text)).toBe("x".repeat(10_000) + "end");
  });
});
