import { describe, expect, it, vi } from "vitest";
import { shareText } from "./share";

const content = { title: "Marrowlark", text: "Try it.", url: "https://example.test/" };
const abort = Object.assign(new Error("cancelled"), { name: "AbortError" });

describe("sharing", () => {
  it.each([
    ["the share sheet", { share: async () => {} }, { delivered: true, method: "native" }, []],
    [
      "a cancelled sheet",
      { share: () => Promise.reject(abort), clipboard: { writeText: async () => {} } },
      { delivered: true, method: "clipboard" },
      ["Try it.\n\nhttps://example.test/"],
    ],
    ["the clipboard alone", { clipboard: { writeText: async () => {} } }, { delivered: true, method: "clipboard" }, ["Try it.\n\nhttps://example.test/"]],
    [
      "a refused clipboard",
      { clipboard: { writeText: () => Promise.reject(new Error("denied")) } },
      { delivered: false, method: "clipboard" },
      ["Try it.\n\nhttps://example.test/"],
    ],
    ["neither", {}, { delivered: false, method: "clipboard" }, []],
  ])("through %s", async (_name, given, outcome, written) => {
    const nav = given as { share?(): Promise<void>; clipboard?: { writeText(text: string): Promise<void> } };
    const texts: string[] = [];
    const spy = nav.clipboard ? { writeText: vi.fn((text: string) => (texts.push(text), nav.clipboard!.writeText(text))) } : undefined;
    expect(await shareText(content, { ...nav, clipboard: spy })).toEqual(outcome);
    expect(texts).toEqual(written);
  });
});
