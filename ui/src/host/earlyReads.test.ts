import { afterEach, describe, expect, it } from "vitest";
import { setBridgeForTests } from "./bridge";
import * as commands from "./commands";
import { readOnce, startEarlyReads, type EarlyReads } from "./earlyReads";
import { installFakeHost } from "./testHost";

afterEach(() => setBridgeForTests(null));

const reads: Array<[keyof EarlyReads, string, () => Promise<unknown>]> = [
  ["activeProfile", "get_active_profile", commands.getActiveProfile],
  ["profiles", "list_profiles", commands.listProfiles],
  ["configText", "load_config", commands.loadConfig],
  ["themeIds", "list_custom_theme_ids", commands.listCustomThemeIds],
  ["ptyId", "create_pty_id", commands.createPtyId],
];

describe("early start-up reads", () => {
  it.each(reads)("%s: the first load takes the early answer, a later one asks the host again", async (key, command, read) => {
    const host = installFakeHost("main");
    let answer = 0;
    host.answers[command] = () => `answer ${++answer}`;
    startEarlyReads();
    const sent = host.calls.filter((call) => call.cmd === command).length;

    await expect(readOnce(key, read as never)).resolves.toBe("answer 1");
    expect(host.calls.filter((call) => call.cmd === command)).toHaveLength(sent);
    // A profile switch loads again: it must see the host's present answer, not the early one.
    await expect(readOnce(key, read as never)).resolves.toBe("answer 2");
  });

  it("a failed early read fails its taker, and one never taken is no unhandled rejection", async () => {
    const host = installFakeHost("main");
    for (const [, command] of reads) {
      host.answers[command] = () => {
        throw "profile folder unreadable";
      };
    }
    startEarlyReads();
    await expect(readOnce("configText", commands.loadConfig)).rejects.toBe("profile folder unreadable");
    // The other three stay untaken; vitest fails the run on an unhandled rejection.
    await new Promise((resolve) => setTimeout(resolve, 0));
  });
});
