import { describe, expect, it } from "vitest";
import type { ShellInfo } from "../../host/commands";
import { shellChoices } from "./shellChoices";

const info = (shells: Array<[string, string]>): ShellInfo => ({
  defaultShell: "bash",
  availableShells: shells.map(([label, command]) => ({ label, command })),
  wslAvailable: false,
  platform: "windows",
});

const summary = (choices: ReturnType<typeof shellChoices>) => choices.map((c) => `${c.source}:${c.id}:${c.label}:${c.command}`);

describe("shellChoices", () => {
  it.each([
    ["no shell information, no profiles", null, [], []],
    [
      "detected shells trimmed, duplicates by command key dropped",
      info([
        [" Bash ", " /bin/bash "],
        ["Bash again", "/BIN/BASH"],
        ["Zsh", "/bin/zsh"],
      ]),
      [],
      ["detected:detected:/bin/bash:Bash:/bin/bash", "detected:detected:/bin/zsh:Zsh:/bin/zsh"],
    ],
    [
      "a custom profile differing only in case takes the detected shell's place",
      info([
        ["Bash", "/bin/bash"],
        ["Zsh", "/bin/zsh"],
      ]),
      [{ id: "p1", label: "My bash", command: "  /BIN/bash " }],
      ["custom:p1:My bash:/BIN/bash", "detected:detected:/bin/zsh:Zsh:/bin/zsh"],
    ],
    [
      "a detected entry with a blank label is dropped, so the profile is appended",
      info([
        ["  ", "/bin/fish"],
        ["Zsh", "/bin/zsh"],
      ]),
      [{ id: "p1", label: "Fish", command: "/bin/fish" }],
      ["detected:detected:/bin/zsh:Zsh:/bin/zsh", "custom:p1:Fish:/bin/fish"],
    ],
    [
      "a later profile with the same command replaces an earlier one; incomplete profiles are dropped",
      info([]),
      [
        { id: "a", label: "First", command: "nu" },
        { id: "", label: "No id", command: "pwsh" },
        { id: "c", label: " ", command: "cmd" },
        { id: "b", label: "Second", command: "NU" },
      ],
      ["custom:b:Second:NU"],
    ],
  ])("%s", (_name, shellInfo, profiles, expected) => {
    expect(summary(shellChoices(shellInfo, profiles))).toEqual(expected);
  });
});
