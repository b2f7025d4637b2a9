// The display tab's small Markdown: headings, bullets, paragraphs and spacers, one per line. Every
// text reaches the page as a text node; nothing in it is ever read as HTML.
import type { ReactNode } from "react";

export type MiniBlock =
  { kind: "spacer" } | { kind: "heading"; level: 1 | 2 | 3; text: string } | { kind: "bullet"; text: string } | { kind: "paragraph"; text: string };

const HEADING = /^(#{1,3})\s+(.*)$/s;
const BULLET = /^[-*] (.*)$/s;

export function parseMiniMarkdown(body: string): MiniBlock[] {
  return body.split(/\r?\n/).map((line): MiniBlock => {
    if (line.trim() === "") return { kind: "spacer" };
    const heading = HEADING.exec(line);
    if (heading) return { kind: "heading", level: heading[1].length as 1 | 2 | 3, text: heading[2] };
    const bullet = BULLET.exec(line);
    if (bullet) return { kind: "bullet", text: bullet[1] };
    return { kind: "paragraph", text: line };
  });
}

export function MiniMarkdown({ body }: { body: string }): ReactNode {
  return (
    <div className="display-tab-markdown">
      {parseMiniMarkdown(body).map((block, index) => {
        switch (block.kind) {
          case "spacer":
            return <div key={index} className="display-tab-spacer" />;
          case "heading": {
            const Tag = (["h1", "h2", "h3"] as const)[block.level - 1];
            return <Tag key={index}>{block.text}</Tag>;
          }
          case "bullet":
            return (
              <div key={index} className="display-tab-bullet">
                <span aria-hidden="true">• </span>
                {block.text}
              </div>
            );
          default:
            return <p key={index}>{block.text}</p>;
        }
      })}
    </div>
  );
}
