import { act } from "react";
import type { Root } from "react-dom/client";
import { afterEach, describe, expect, it } from "vitest";
import { mountWithMantine } from "../../lib/testMount";
import { MiniMarkdown, parseMiniMarkdown } from "./miniMarkdown";

let root: Root | null = null;
afterEach(async () => {
  await act(async () => root?.unmount());
  root = null;
  document.body.innerHTML = "";
});

describe("Mini Markdown", () => {
  it("reads one block per line", () => {
    expect(parseMiniMarkdown("# One\r\n## Two\n### Three\n#### Four\n#NoSpace\n- item\n* star\n  - indented\n \t\n**bold** [link](x)")).toEqual([
      { kind: "heading", level: 1, text: "One" },
      { kind: "heading", level: 2, text: "Two" },
      { kind: "heading", level: 3, text: "Three" },
      { kind: "paragraph", text: "#### Four" },
      { kind: "paragraph", text: "#NoSpace" },
      { kind: "bullet", text: "item" },
      { kind: "bullet", text: "star" },
      { kind: "paragraph", text: "  - indented" },
      { kind: "spacer" },
      { kind: "paragraph", text: "**bold** [link](x)" },
    ]);
  });

  it("shows markup from the site as text, never as elements", async () => {
    const hostile = '# <img src=x onerror="window.__pwned=1">\n<script>window.__pwned=1</script>\n- <a href="javascript:1">x</a>';
    root = await mountWithMantine(<MiniMarkdown body={hostile} />);
    expect(document.querySelector("img, script, a")).toBeNull();
    expect(document.querySelector("h1")?.textContent).toBe('<img src=x onerror="window.__pwned=1">');
    expect(document.body.textContent).toContain("<script>window.__pwned=1</script>");
  });
});
