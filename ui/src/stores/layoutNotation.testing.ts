// A short text form of layout trees for tests: a leaf is its tab id, a branch is
// h(child size, …) or v(child size, …), e.g. "v(h(a 50, b 50) 50, c 50)".
import type { LayoutNode } from "./layoutTree";

export function showLayout(node: LayoutNode | null): string {
  if (!node) return "none";
  if (node.type === "leaf") return node.tabId;
  const letter = node.orientation === "horizontal" ? "h" : "v";
  return `${letter}(${node.children.map((child, i) => `${showLayout(child)} ${node.sizes[i]}`).join(", ")})`;
}

export function parseLayout(text: string): LayoutNode | null {
  if (text === "none") return null;
  let at = 0;
  let nextId = 0;
  const skipBlanks = () => {
    while (text[at] === " ") at++;
  };
  const word = () => {
    skipBlanks();
    const start = at;
    while (at < text.length && /[\w:.-]/.test(text[at])) at++;
    return text.slice(start, at);
  };
  const node = (): LayoutNode => {
    const name = word();
    if (text[at] !== "(") return { id: `n${nextId++}`, type: "leaf", tabId: name };
    at++;
    const children: LayoutNode[] = [];
    const sizes: number[] = [];
    for (;;) {
      children.push(node());
      sizes.push(Number(word()));
      skipBlanks();
      if (text[at++] === ")") break;
    }
    return { id: `n${nextId++}`, type: "branch", orientation: name === "h" ? "horizontal" : "vertical", children, sizes };
  };
  return node();
}
