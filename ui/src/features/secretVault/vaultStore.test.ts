import { webcrypto } from "node:crypto";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { VAULT_MESSAGES, VAULT_STORAGE_KEY, type VaultEnvironment } from "./vaultCrypto";
import { createVaultStore, effectiveAutoLockMinutes, MISSING_ENTRY_FIELDS, VAULT_FALLBACKS } from "./vaultStore";

const MINUTE = 60_000;

function setUp(minutes: unknown = 1) {
  const items = new Map<string, string>();
  const settings = { minutes };
  const env: VaultEnvironment = {
    storage: { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value) },
    crypto: webcrypto as unknown as Crypto,
    now: () => Date.now(),
  };
  const store = createVaultStore({ environment: () => env, autoLockMinutes: () => settings.minutes as number });
  return { store, items, env, settings, state: () => store.getState() };
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "Date"] });
});

afterEach(() => {
  vi.useRealTimers();
});

describe("vault store", () => {
  it("goes setup → unlocked → locked → unlocked, and a failed unlock stays locked with the message", async () => {
    const { state } = setUp();
    state().initialize();
    expect(state().status).toBe("setup");
    expect(await state().createVault("short")).toBe(false);
    expect(state()).toMatchObject({ status: "setup", isBusy: false, error: VAULT_MESSAGES.shortCode });

    expect(await state().createVault("passphrase")).toBe(true);
    expect(state()).toMatchObject({ status: "unlocked", entries: [], error: null, autoLockExpiresAt: Date.now() + MINUTE });
    expect(await state().addEntry("  prod  ", " pw ", true)).toBe(true);
    expect(state().entries).toMatchObject([{ label: "prod", secret: " pw ", sendEnter: true }]);

    state().lockVault();
    expect(state()).toMatchObject({ status: "locked", entries: [], autoLockExpiresAt: null });
    expect(await state().unlockVault("wrong code")).toBe(false);
    expect(state()).toMatchObject({ status: "locked", entries: [], isBusy: false, error: VAULT_MESSAGES.wrongCode });
    state().clearError();
    expect(await state().unlockVault("passphrase")).toBe(true);
    expect(state().entries).toMatchObject([{ label: "prod", secret: " pw " }]);
  });

  it("refuses an entry without label or secret, and a failed save keeps the shown list", async () => {
    const { state, env } = setUp();
    await state().createVault("passphrase");
    for (const [label, secret] of [
      ["   ", "x"],
      ["a", ""],
    ]) {
      expect(await state().addEntry(label, secret, false)).toBe(false);
      expect(state().error).toBe(MISSING_ENTRY_FIELDS);
    }
    await state().addEntry("kept", "1", false);
    env.storage!.setItem = () => {
      throw new Error("");
    };
    expect(await state().addEntry("lost", "2", false)).toBe(false);
    expect(state()).toMatchObject({ isBusy: false, error: VAULT_FALLBACKS.save });
    expect(await state().removeEntry(state().entries[0].id)).toBe(false);
    expect(state().error).toBe(VAULT_FALLBACKS.remove);
    expect(state().entries.map((e) => e.label)).toEqual(["kept"]);
  });

  it("drops the key on initialize: a vault marked unlocked afterwards still cannot save", async () => {
    const { store, state } = setUp();
    await state().createVault("passphrase");
    state().initialize();
    expect(state().status).toBe("locked");
    store.setState({ status: "unlocked" });
    expect(await state().addEntry("a", "b", false)).toBe(false);
    expect(state().error).toBe(VAULT_MESSAGES.locked);
  });

  it("a lock that comes while an unlock derives its key wins", async () => {
    const { state } = setUp();
    await state().createVault("passphrase");
    state().lockVault();
    const unlocking = state().unlockVault("passphrase");
    expect(state().isBusy).toBe(true);
    state().lockVault();
    expect(await unlocking).toBe(false);
    expect(state()).toMatchObject({ status: "locked", entries: [], isBusy: false, autoLockExpiresAt: null });
  });

  it("locks by its timer after the set minutes, counted from the last restart", async () => {
    const { state } = setUp(1);
    await state().createVault("passphrase");
    await state().addEntry("a", "1", false);
    vi.advanceTimersByTime(40_000);
    state().syncAutoLockTimer();
    vi.advanceTimersByTime(59_000);
    expect(state().status).toBe("unlocked");
    vi.advanceTimersByTime(1_000);
    expect(state()).toMatchObject({ status: "locked", entries: [], error: null, autoLockExpiresAt: null });
  });

  it("checks the expiry on use when the timer stalled, and becomes setup when the record went away", async () => {
    const { state, items } = setUp(1);
    await state().createVault("passphrase");
    await state().addEntry("a", "1", false);
    // The clock moves on while no timer fires (a machine asleep, a throttled page).
    vi.setSystemTime(Date.now() + MINUTE);
    expect(await state().addEntry("b", "2", false)).toBe(false);
    expect(state()).toMatchObject({ status: "locked", entries: [] });

    await state().unlockVault("passphrase");
    vi.setSystemTime(Date.now() + 2 * MINUTE);
    items.delete(VAULT_STORAGE_KEY);
    expect(state().checkAutoLock()).toBe(false);
    expect(state().status).toBe("setup");
  });

  it("with 0 minutes locks only by hand; a changed setting restarts the countdown", async () => {
    const { state, settings } = setUp(0);
    await state().createVault("passphrase");
    expect(state().autoLockExpiresAt).toBeNull();
    vi.advanceTimersByTime(500 * MINUTE);
    expect(state().checkAutoLock()).toBe(true);
    settings.minutes = 2;
    state().syncAutoLockTimer();
    expect(state().autoLockExpiresAt).toBe(Date.now() + 2 * MINUTE);
    vi.advanceTimersByTime(2 * MINUTE);
    expect(state().status).toBe("locked");
  });

  it.each([
    [15, 15],
    [0, 0],
    [-3, 0],
    [500, 240],
    [Number.NaN, 15],
    ["10", 15],
  ])("the auto-lock setting %s runs for %s minutes", (setting, minutes) => {
    expect(effectiveAutoLockMinutes(setting)).toBe(minutes);
  });
});
