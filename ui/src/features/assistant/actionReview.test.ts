import { describe, expect, it } from "vitest";
import {
  SETTLE_TIMEOUT_MS,
  actionNeedsApproval,
  actionPreview,
  actionWriteText,
  outputSinceSnapshot,
  outputSnapshot,
  reviewAction,
  waitForOutputToSettle,
  type RiskLevel,
  type TabText,
} from "./actionReview";
import type { AssistantAction, CommandAction } from "./assistantReply";
import { CONTROL_KEYS } from "./controlKeys";

const run = (command: string): CommandAction => ({ label: "Go", kind: "command", command, sendEnter: true });

describe("rating a command that runs", () => {
  it.each<[string, RiskLevel, string]>([
    ["rm -rf build", "danger", "recursively and forcefully"],
    ["rm -fr build", "danger", "recursively and forcefully"],
    ["rm -r -f build", "danger", "recursively and forcefully"],
    ["rm --recursive --force build", "danger", "recursively and forcefully"],
    ["cd x && rm -Rfv out", "danger", "recursively and forcefully"],
    ["Remove-Item x -Recurse -Force", "danger", "recursively and forcefully"],
    ["Remove-Item -Force -Recurse x", "danger", "recursively and forcefully"],
    ["rd /s /q build", "danger", "recursively and forcefully"],
    ["Get-Process | Format-Table", "danger", "disrupt or destroy"],
    ["sudo reboot", "danger", "disrupt or destroy"],
    ["rm -r build", "caution", "This command can recursively delete files."],
    ["rmdir /s build", "caution", "This command can recursively delete files."],
    ["rd /s build", "caution", "This command can recursively delete files."],
    ["del /s *.tmp", "caution", "This command can recursively delete files."],
    ["Remove-Item x -Recurse", "caution", "This command can recursively delete files."],
    ["rm build.log", "safe", "single shell command"],
    ["rm -f build.log", "safe", "single shell command"],
    ["ls | more", "caution", "writes or appends"],
    ["sudo apt update", "caution", "elevated privileges"],
    ["git restore --staged a.txt", "caution", "working tree"],
    ["git checkout -- a.txt", "safe", "single shell command"],
    ["npm install left-pad", "caution", "project dependencies"],
    ["echo hi > out.txt", "caution", "writes or appends"],
    ["git status", "safe", "This will run a single shell command in the active terminal."],
    // Wrapped, quoted or escaped, the program is still found.
    ["sh -c 'rm -rf ~'", "danger", "recursively and forcefully"],
    ['bash -c "rm -rf /"', "danger", "recursively and forcefully"],
    ['eval "rm -rf ~"', "danger", "recursively and forcefully"],
    ["\\rm -rf ~", "danger", "recursively and forcefully"],
    ["x=$(rm -rf ~)", "danger", "recursively and forcefully"],
    ["sh -c 'rm -r -f ~'", "danger", "recursively and forcefully"],
    ['"rm" -fr ~', "danger", "recursively and forcefully"],
    ["r\\m -r -f ~", "danger", "recursively and forcefully"],
    ["$'\\x72m' -r -f ~", "danger", "recursively and forcefully"],
    ["x=$(rm -r -f ~)", "danger", "recursively and forcefully"],
    ["find . | xargs rm --recursive --force", "danger", "recursively and forcefully"],
    ['cmd /c "rd /s /q C:\\x"', "danger", "recursively and forcefully"],
    ["cmd /c rd/s/q C:\\x", "danger", "recursively and forcefully"],
    ['pwsh -c "Remove-Item ~ -Recurse -Force"', "danger", "recursively and forcefully"],
    ["Re`move-Item x -Re`curse -Force", "danger", "recursively and forcefully"],
    ['"git" reset --hard', "caution", "working tree"],
    ["{ rm -r ~; }", "caution", "This command can recursively delete files."],
    ["grep -r 'farm -rf' notes.txt", "safe", "single shell command"],
  ])("%s is %s", (command, level, summary) => {
    const review = reviewAction(run(command));
    expect(review.level).toBe(level);
    expect(review.summary).toContain(summary);
    expect(review.requiresApproval).toBe(true);
  });

  it("only typing a command is safe and needs no approval, whatever it says", () => {
    expect(reviewAction({ ...run("rm -rf /"), sendEnter: false })).toEqual({
      level: "safe",
      summary: "This only types the command into the terminal. It does not execute it yet.",
      requiresApproval: false,
    });
  });

  it("full permissions skip approval even for danger", () => {
    expect(actionNeedsApproval(run("rm -rf /"), true)).toBe(false);
    expect(actionNeedsApproval(run("git status"), false)).toBe(true);
  });
});

describe("control keys", () => {
  it.each(CONTROL_KEYS.map((entry) => [entry.key, entry.text, entry.label] as const))("%s writes its bytes", (key, text, label) => {
    const action: AssistantAction = { label: "k", kind: "control", control: key };
    expect(actionWriteText(action)).toBe(text);
    expect(actionPreview(action)).toBe(label);
    const approval = ["enter", "ctrl+d", "ctrl+z"].includes(key);
    expect(reviewAction(action)).toMatchObject({ level: approval ? "caution" : "safe", requiresApproval: approval });
  });

  it("never writes a command that holds a control character, and shows the character as an escape", () => {
    for (const sendEnter of [false, true]) {
      const action: CommandAction = { ...run("touch /tmp/x\u000f"), sendEnter };
      expect(actionWriteText(action)).toBeNull();
      expect(reviewAction(action)).toEqual({
        level: "danger",
        summary: "The proposed command contains control characters and was not typed.",
        requiresApproval: true,
      });
      expect(actionPreview(action)).toBe("touch /tmp/x\\u000f");
    }
  });

  it("writes a command trimmed, with a carriage return only when it runs", () => {
    expect(actionWriteText(run(" dir "))).toBe("dir\r");
    expect(actionWriteText({ ...run("dir"), sendEnter: false })).toBe("dir");
    expect(actionWriteText(run("   "))).toBeNull();
  });
});

describe("output after an action", () => {
  const tab = (plainTextTail: string, lastOutputAt = 1): TabText => ({ plainTextTail, lastOutputAt });

  it("finds new output after the tail slid on", () => {
    let current = tab("line1\nline2\n$ ");
    const snapshot = outputSnapshot(() => current);
    // The mirror keeps the last lines only: the first line went away as output arrived.
    current = tab("line2\n$ make\nbuilt\n$ ");
    expect(outputSinceSnapshot(() => current, snapshot)).toBe("make\nbuilt\n$ ");
  });

  it.each([
    ["nothing new", "a\n", "a\n", ""],
    ["appended", "a\n", "a\nb\n", "b\n"],
    ["no overlap at all (screen replaced)", "old\n", "new\n", "new\n"],
    ["no tab", "a", null, ""],
  ])("%s", (_name, before, after, delta) => {
    const snapshot = outputSnapshot(() => tab(before));
    expect(outputSinceSnapshot(() => (after === null ? null : tab(after)), snapshot)).toBe(delta);
  });

  it("keeps the last lines of a long delta, with its final line feed", () => {
    const lines = Array.from({ length: 200 }, (_, i) => `l${i}`);
    const delta = outputSinceSnapshot(
      () => tab(`${lines.join("\n")}\n`),
      outputSnapshot(() => tab("")),
      120,
    );
    expect(delta).toBe(`${lines.slice(80).join("\n")}\n`);
  });

  function fakeClock() {
    let now = 1_000_000;
    return { clock: { now: () => now, sleep: async (ms: number) => void (now += ms) }, at: () => now };
  }

  it("settles once output went quiet, and gives up on silence or endless output", async () => {
    const quiet = fakeClock();
    const start = quiet.at();
    let text = tab("$ ", 0);
    const snapshot = outputSnapshot(() => text);
    const settled = waitForOutputToSettle(
      () => {
        if (quiet.at() - start >= 500 && text.plainTextTail === "$ ") text = tab("$ x\nok\n$ ", quiet.at());
        return text;
      },
      snapshot,
      quiet.clock,
    );
    await expect(settled).resolves.toBe("settled");
    expect(quiet.at() - start).toBeGreaterThanOrEqual(2_700);

    const silent = fakeClock();
    await expect(waitForOutputToSettle(() => tab("$ ", 0), undefined, silent.clock)).resolves.toBe("timeout");

    const noisy = fakeClock();
    let n = 0;
    const begin = noisy.at();
    await expect(waitForOutputToSettle(() => tab(`${n++}`, noisy.at()), undefined, noisy.clock)).resolves.toBe("timeout");
    expect(noisy.at() - begin).toBeGreaterThanOrEqual(SETTLE_TIMEOUT_MS);
  });
});
