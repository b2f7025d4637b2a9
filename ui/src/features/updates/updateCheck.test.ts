import { describe, expect, it, vi } from "vitest";
import { checkForUpdate, compareVersions, type UpdateCheckDeps } from "./updateCheck";
import { createUpdateOffers, offerMessage } from "./updateOffers";

function deps(overrides: Partial<UpdateCheckDeps> = {}, notice?: unknown): UpdateCheckDeps & { fetched: string[] } {
  const fetched: string[] = [];
  return {
    inShell: () => true,
    pluginCheck: async () => null,
    pluginInstall: async () => {},
    fetcher: async (url) => {
      fetched.push(url);
      return new Response(JSON.stringify(notice ?? {}), { status: 200 });
    },
    fetched,
    ...overrides,
  };
}

const NOTICE = "https://marrowlark.app/desktop-updates/latest.json";

describe("update check", () => {
  it.each([
    ["1.10", "1.9", 1],
    ["v1.2", "1.2", 0],
    ["1.2.0", "1.2", 0],
    ["0.9.2", "0.9.3", -1],
  ])("compares %s with %s", (a, b, sign) => {
    expect(Math.sign(compareVersions(a, b))).toBe(sign);
  });

  it.each([
    ["0.9.3", null],
    ["0.9.2", null],
    ["", null],
    ["0.10.0", "A newer desktop build is available on the server."],
  ])("older notice with latestVersion %s", async (latestVersion, message) => {
    const offer = await checkForUpdate(NOTICE, deps({}, { latestVersion }));
    if (message === null) expect(offer).toBeNull();
    else expect(offerMessage(offer!)).toBe(message);
  });

  it("takes the plug-in's signed release and then never asks the older notice", async () => {
    const d = deps({ pluginCheck: async () => ({ version: "0.10.0", body: "Faster tabs" }) });
    const offer = await checkForUpdate(NOTICE, d);
    expect(offer).toMatchObject({ latestVersion: "0.10.0", currentVersion: "0.9.3", message: "Faster tabs", source: "updater" });
    expect(offer?.install).toBeTypeOf("function");
    expect(d.fetched).toEqual([]);
  });

  it("falls back to the older notice when the plug-in fails, and to nothing when that fails too", async () => {
    const failing = { pluginCheck: () => Promise.reject("The update package's signature could not be verified") };
    expect(await checkForUpdate(NOTICE, deps(failing, { latestVersion: "1.0.0", downloadUrl: "https://x/dl" }))).toMatchObject({
      source: "legacy",
      downloadUrl: "https://x/dl",
    });
    expect(await checkForUpdate(null, deps(failing))).toBeNull();
    const broken = deps({ ...failing, fetcher: async () => new Response("not json", { status: 200 }) });
    expect(await checkForUpdate(NOTICE, broken)).toBeNull();
  });

  it("starts one installation however often the button is pressed", async () => {
    let finish: () => void = () => {};
    const pluginInstall = vi.fn(() => new Promise<void>((resolve) => (finish = resolve)));
    const d = deps({ pluginCheck: async () => ({ version: "0.10.0" }), pluginInstall });
    const offer = (await checkForUpdate(null, d))!;
    const offers = createUpdateOffers(d);
    const first = offers.install(offer);
    const second = offers.install(offer);
    finish();
    await Promise.all([first, second]);
    expect(pluginInstall).toHaveBeenCalledTimes(1);
    // Once it ended, a new attempt is allowed.
    const third = offers.install(offer);
    finish();
    await third;
    expect(pluginInstall).toHaveBeenCalledTimes(2);
  });
});
