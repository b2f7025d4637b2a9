import { describe, expect, it } from "vitest";
import { PasteSender } from "./pasteSender";
import { PASTE_SLICE_PAUSE_MS, SINGLE_WRITE_PASTE_LIMIT, SLOW_PASTE_PAUSE_MS, SLOW_PASTE_SLICE_SIZE } from "./pasteSlices";

// Writes and pauses settle when the test says so, so a paste can be watched slice by slice.
function harness() {
  const log: string[] = [];
  const waits: (() => void)[] = [];
  let session = 1;
  let failOn: string | null = null;
  const settle = async () => {
    for (let i = 0; i < 50 && waits.length > 0; i += 1) {
      waits.shift()!();
      await Promise.resolve();
      await Promise.resolve();
    }
  };
  const sender = new PasteSender(
    {
      writer: () => {
        const target = session;
        return (data) => {
          log.push(`write ${target}: ${data.length > 12 ? `${data.length} units` : JSON.stringify(data)}`);
          if (data === failOn) return Promise.reject(new Error("pipe closed"));
          return new Promise((resolve) => waits.push(() => resolve(null)));
        };
      },
      type: (data) => log.push(`typed ${JSON.stringify(data)}`),
      pasted: (encoded) => log.push(`pasted ${encoded.length} units`),
      refresh: () => log.push("refresh"),
      failed: (message) => log.push(`failed: ${message}`),
      sleep: (ms) => {
        log.push(`pause ${ms}`);
        return new Promise((resolve) => waits.push(resolve));
      },
    },
    "linux",
  );
  return { sender, log, settle, switchSession: () => (session += 1), failOn: (data: string) => (failOn = data) };
}

describe("paste sender", () => {
  it("sends a short paste as one typed input", async () => {
    const h = harness();
    await h.sender.paste("ls\r\n", "bracketed");
    expect(h.log).toEqual(['typed "\\u001b[200~ls\\n\\u001b[201~"', "refresh"]);
  });

  it("sends a long paste slice by slice to the session it began in, then records it once", async () => {
    const h = harness();
    const done = h.sender.paste("p".repeat(SINGLE_WRITE_PASTE_LIMIT + 1), "direct");
    h.switchSession(); // another session is shown meanwhile
    await h.settle();
    await done;
    expect(h.log).toEqual([
      "write 1: 4096 units",
      `pause ${PASTE_SLICE_PAUSE_MS}`,
      "write 1: 4096 units",
      `pause ${PASTE_SLICE_PAUSE_MS}`,
      "write 1: 4096 units",
      `pause ${PASTE_SLICE_PAUSE_MS}`,
      "write 1: 4096 units",
      `pause ${PASTE_SLICE_PAUSE_MS}`,
      'write 1: "p"',
      `pasted ${SINGLE_WRITE_PASTE_LIMIT + 1} units`,
      "refresh",
    ]);
  });

  it("stops a paste at a failed write and records nothing", async () => {
    const h = harness();
    h.failOn("\x1b[200~");
    await h.sender.paste("p".repeat(SINGLE_WRITE_PASTE_LIMIT + 1), "bracketed");
    expect(h.log).toEqual(['write 1: "\\u001b[200~"', "failed: Failed to write pasted input to PTY"]);
  });

  it("stops a slow paste silently when a newer one starts or the pane goes", async () => {
    const h = harness();
    const first = h.sender.slowPaste("a".repeat(SLOW_PASTE_SLICE_SIZE * 3));
    const second = h.sender.slowPaste("b");
    await h.settle();
    await Promise.all([first, second]);
    // the first stops after its pause; the second, one slice, is recorded
    expect(h.log).toEqual(["write 1: 1024 units", 'write 1: "b"', `pause ${SLOW_PASTE_PAUSE_MS}`, "pasted 1 units", "refresh"]);

    const third = harness();
    const running = third.sender.slowPaste("c".repeat(SLOW_PASTE_SLICE_SIZE * 2));
    third.sender.stop();
    await third.settle();
    await running;
    expect(third.log).toEqual(["write 1: 1024 units", `pause ${SLOW_PASTE_PAUSE_MS}`]);
  });
});
