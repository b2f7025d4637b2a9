// Wide characters take the two cells the shell counts for them: after an emoji, the next
// character stands in the third column, where the shell's line editing expects it.
import { test, after } from "node:test";
import assert from "node:assert/strict";
import { By, Key } from "selenium-webdriver";
import { removeHome, seededHome, stopDisplay, waitFor, withApp } from "./harness.mjs";

after(stopDisplay);

// The left edge of the last "x" on each screen row, from the left of its row, in pixels (the
// workspace profile's DOM renderer spaces every cell to the widget's cell width).
const X_OFFSETS = `
  const rows = Array.from(arguments[0].querySelector(".xterm-rows").children);
  return rows.map((row) => {
    const text = row.textContent.replace(/\\u00a0/g, " ").trimEnd();
    const walker = document.createTreeWalker(row, NodeFilter.SHOW_TEXT);
    let last = null;
    for (let node = walker.nextNode(); node; node = walker.nextNode()) {
      const at = node.data.lastIndexOf("x");
      if (at >= 0) last = [node, at];
    }
    if (!last) return { text, left: null };
    const range = document.createRange();
    range.setStart(last[0], last[1]);
    range.setEnd(last[0], last[1] + 1);
    return { text, left: range.getBoundingClientRect().left - row.getBoundingClientRect().left };
  });`;

test("an emoji takes two cells: the x after it stands in column 2", async () => {
  const home = seededHome("marrowlark-e2e-wide-");
  try {
    await withApp("wide-characters", { home, env: { SHELL: "/bin/bash", HISTFILE: "", LANG: "C.UTF-8" } }, async (app) => {
      const { driver } = app;
      const pane = await waitFor(
        async () => (await driver.findElements(By.css(".terminal-stack-item.visible .terminal-pane")))[0],
        20000,
        "the first tab's pane",
      );
      await waitFor(
        async () => (await driver.executeScript("return arguments[0].querySelector('.xterm-rows').textContent", pane)).trim() !== "",
        15000,
        "a shell prompt",
      );
      await pane.click();
      // printf '😀x\n', its emoji written as UTF-8 bytes so that no key event has to carry it;
      // "abx" below it is the ruler: its x stands in column 2 whatever the font.
      await pane.findElement(By.css(".xterm-helper-textarea")).sendKeys("printf '\\360\\237\\230\\200x\\nabx\\n'", Key.ENTER);
      let rows = [];
      const lines = await waitFor(
        async () => {
          rows = await driver.executeScript(X_OFFSETS, pane);
          const emoji = rows.find((row) => row.text === "\u{1F600}x");
          const ruler = rows.find((row) => row.text === "abx");
          return emoji && ruler ? { emoji, ruler } : null;
        },
        15000,
        "the printed lines",
      ).catch((error) => {
        throw new Error(`${error.message}; the screen read:\n${rows.map((row) => row.text).join("\n")}`);
      });
      const cell = lines.ruler.left / 2;
      assert.ok(cell > 0, `a cell is ${cell} px wide`);
      assert.equal(Math.round(lines.emoji.left / cell), 2, `x at ${lines.emoji.left} px with cells of ${cell} px`);
    });
  } finally {
    await removeHome(home);
  }
});
