import { afterEach, describe, expect, it } from "vitest";
import { setBridgeForTests } from "./bridge";
import { getShellInfo, resetShellInfoCacheForTests, type ShellInfo } from "./commands";

const INFO: ShellInfo = { defaultShell: "bash", availableShells: [{ label: "Bash", command: "/bin/bash" }], wslAvailable: false, platform: "windows" };

function hostAnswering(...answers: Array<ShellInfo | string>) {
  let calls = 0;
  setBridgeForTests({
    windowLabel: "main",
    invoke: async () => {
      const answer = answers[Math.min(calls++, answers.length - 1)];
      if (typeof answer === "string") throw answer;
      return answer;
    },
    listen: () => () => {},
  });
  return { calls: () => calls };
}

afterEach(() => {
  setBridgeForTests(null);
  resetShellInfoCacheForTests();
});

describe("getShellInfo", () => {
  it("two calls at once make one host call, and the answer is kept", async () => {
    const host = hostAnswering(INFO);
    const [a, b] = await Promise.all([getShellInfo(), getShellInfo()]);
    expect(a).toEqual(INFO);
    expect(b).toBe(a);
    await getShellInfo();
    expect(host.calls()).toBe(1);
  });

  it("a failure reaches every caller that shared it and is not kept", async () => {
    const host = hostAnswering("lock unusable", INFO);
    const results = await Promise.allSettled([getShellInfo(), getShellInfo()]);
    expect(results).toEqual([
      { status: "rejected", reason: "lock unusable" },
      { status: "rejected", reason: "lock unusable" },
    ]);
    await expect(getShellInfo()).resolves.toEqual(INFO);
    expect(host.calls()).toBe(2);
  });
});
