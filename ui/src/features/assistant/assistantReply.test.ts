import { describe, expect, it } from "vitest";
import { RECOVERED_DESCRIPTION, assistantAnswerText, normalizeCommand, parseAssistantReply, type AssistantAction } from "./assistantReply";

const parse = (content: string) => parseAssistantReply({ content, model: "m" });
const command = (text: string, sendEnter: boolean, label = "Go"): AssistantAction => ({ label, kind: "command", command: text, sendEnter });
const recovered = (text: string, label: string): AssistantAction => ({
  label,
  kind: "command",
  command: text,
  description: RECOVERED_DESCRIPTION,
  sendEnter: false,
});
const fence = "```";

describe("reading a whole reply", () => {
  it.each<[string, string, string, AssistantAction[]]>([
    [
      "tagged sections",
      '<answer>Run it</answer>\n<commands>[{"label":"List","kind":"command","command":"ls -la","sendEnter":true}]</commands>',
      "Run it",
      [command("ls -la", true, "List")],
    ],
    [
      "tags in any case, a single object, reason as description",
      '<ANSWER> Hi </ANSWER><Commands>{"label":"Go","command":"pwd","reason":" where "}</Commands>',
      "Hi",
      [{ label: "Go", kind: "command", command: "pwd", description: "where", sendEnter: false }],
    ],
    [
      "an explicit empty list suppresses recovery",
      `<answer>Try\n${fence}bash\nls -la\n${fence}</answer><commands>[]</commands>`,
      "Try\n```bash\nls -la\n```",
      [],
    ],
    [
      "commands that are not JSON fall back to inline code",
      "<answer>Use `git status` here</answer><commands>see above</commands>",
      "Use `git status` here",
      [recovered("git status", "Run git")],
    ],
    ["an empty answer element shows the whole reply", "<answer></answer><commands>[]</commands>", "<answer></answer><commands>[]</commands>", []],
    ["older markers", '<<ANSWER>> Look\n<<COMMANDS>> [{"label":"Go","command":"uptime","sendEnter":true}]', "Look", [command("uptime", true)]],
    ["a bare JSON object", '{"answer":"Listing","commands":[{"label":"Go","command":"ls"}]}', "Listing", [command("ls", false)]],
    [
      "JSON in a fence after prose",
      `Here:\n${fence}json\n{"answer":"Done","action":{"label":"Go","command":"whoami","sendEnter":"true"}}\n${fence}`,
      "Done",
      [command("whoami", true)],
    ],
    [
      "a JSON string holding JSON is read again",
      JSON.stringify(JSON.stringify({ answer: "Twice", commands: [{ label: "Go", command: "id" }] })),
      "Twice",
      [command("id", false)],
    ],
    ["a quoted answer in broken JSON", '{"answer": "Check the `df -h` output", "commands": [oops', "Check the `df -h` output", [recovered("df -h", "Run df")]],
    [
      "plain prose with a fenced block",
      `Do this:\n${fence}sh\nnpm test\n\nnpm run build\n${fence}`,
      `Do this:\n${fence}sh\nnpm test\n\nnpm run build\n${fence}`,
      [recovered("npm test", "Run npm"), recovered("npm run build", "Suggested command 2")],
    ],
    ["a fence in another language offers nothing", `${fence}python\nprint(1)\n${fence}`, `${fence}python\nprint(1)\n${fence}`, []],
  ])("%s", (_name, reply, answer, commands) => {
    const parsed = parse(reply);
    expect(parsed.answer).toBe(answer);
    expect(parsed.commands).toEqual(commands);
  });

  it("marks actions picked from the reply's code as recovered, and named ones as not", () => {
    expect(parse("Use `git status` now").recovered).toBe(true);
    expect(parse('{"commands":[{"label":"Go","command":"ls"}]}').recovered).toBe(false);
    expect(parse("No code at all").recovered).toBe(false);
  });
});

describe("validating one action", () => {
  const single = (action: Record<string, unknown>) => parse(`<answer>a</answer><commands>${JSON.stringify([action])}</commands>`).commands;

  it.each<[string, Record<string, unknown>, AssistantAction[]]>([
    ["a control in any case", { label: "Stop", kind: "Control", control: "CTRL+C" }, [{ label: "Stop", kind: "control", control: "ctrl+c" }]],
    ["an unknown control key", { label: "Stop", kind: "control", control: "ctrl+x" }, []],
    ["no label", { kind: "command", command: "ls" }, []],
    ["a blank command", { label: "Go", command: " \n " }, []],
    ["the text false does not execute", { label: "Go", command: "ls", sendEnter: "false" }, [command("ls", false)]],
    ["a number does not execute", { label: "Go", command: "ls", sendEnter: 1 }, [command("ls", false)]],
    ["the text true executes", { label: "Go", command: "ls", sendEnter: " TRUE " }, [command("ls", true)]],
    ["an unknown kind is a command", { label: "Go", kind: "shell", command: "ls", sendEnter: true }, [command("ls", true)]],
  ])("%s", (_name, action, expected) => {
    expect(single(action)).toEqual(expected);
  });
});

describe("normalising a command", () => {
  it.each([
    ["$ ls -la", "ls -la"],
    ["$env:PATH", "$env:PATH"],
    ["$", ""],
    ["# apt update", "apt update"],
    ["> dir", "dir"],
    ["PS C:\\Users\\me> Get-ChildItem", "Get-ChildItem"],
    ["PS /home/me> ls", "ls"],
    ["PS> ls", "ls"],
    ["ps aux > procs.txt", "ps aux > procs.txt"],
    ["PS aux > procs.txt", "PS aux > procs.txt"],
    ["- cd src\n2) make  all", "cd src make all"],
    ["```bash\nls\n```", "ls"],
    ["```Shell\nshellcheck x.sh\n```", "shellcheck x.sh"],
    ["*.txt", "*.txt"],
  ])("%j becomes %j", (input, expected) => {
    expect(normalizeCommand(input)).toBe(expected);
  });
});

describe("recovering commands from code", () => {
  it.each([
    ["a stop word", "Enter your `password` now", []],
    ["an absolute path", "Open `/etc/hosts`", []],
    ["a Windows drive path", "Look in `C:\\Temp\\x`", []],
    ["a single capitalised word", "Press `Enter`", []],
    ["a single word starting with ./", "Run `./build.sh`", []],
    ["a bare relative path", "Edit `src/main.ts`", []],
    ["prose in backquotes", "Type `the thing`", []],
    ["a multi-word command starting with ./", "Run `./build.sh --release`", ["./build.sh --release"]],
    ["one plain word", "Try `htop`", ["htop"]],
    ["at most two, no duplicates", "`ls` then `ls` then `pwd` then `date`", ["ls", "pwd"]],
    ["an over-long span", `\`echo ${"x".repeat(230)}\``, []],
    ["JSON-like code", 'Send `{"a":1}`', []],
  ])("%s", (_name, reply, commands) => {
    expect(parse(reply).commands.map((action) => (action.kind === "command" ? action.command : action.control))).toEqual(commands);
  });
});

describe("the answer while a reply streams in", () => {
  it.each([
    ["<answer>Hel", "Hel"],
    ["<answer>Hello</answer><comm", "Hello"],
    ["<Answer>Hi <commands>[", "Hi"],
    ['{"answer": "Quoted", "commands": [', "Quoted"],
    ["<<ANSWER>> Old <<COMMANDS>> []", "Old"],
    ["Just text so far", "Just text so far"],
  ])("%j shows %j", (reply, shown) => {
    expect(assistantAnswerText(reply)).toBe(shown);
  });
});
