import { createCipheriv, createDecipheriv, pbkdf2Sync, randomBytes, webcrypto } from "node:crypto";
import { describe, expect, it } from "vitest";
import {
  createVault,
  IV_BYTES,
  PBKDF2_ITERATIONS,
  SALT_BYTES,
  saveEntries,
  unlockVault,
  VAULT_MESSAGES,
  VAULT_STORAGE_KEY,
  type VaultEntry,
  type VaultEnvironment,
} from "./vaultCrypto";

const AES_TAG_BYTES = 16;

function memoryEnvironment(overrides: Partial<VaultEnvironment> = {}): VaultEnvironment & { items: Map<string, string> } {
  const items = new Map<string, string>();
  let clock = 1_700_000_000_000;
  return {
    items,
    storage: { getItem: (key) => items.get(key) ?? null, setItem: (key, value) => void items.set(key, value) },
    crypto: webcrypto as unknown as Crypto,
    now: () => (clock += 1000),
    ...overrides,
  };
}

const entry = (label: string, secret: string, sendEnter = false): VaultEntry => ({
  id: `id-${label}`,
  label,
  secret,
  sendEnter,
  createdAt: 1,
});

const record = (env: { items: Map<string, string> }) => JSON.parse(env.items.get(VAULT_STORAGE_KEY)!) as Record<string, unknown>;
const bytes = (text: unknown) => Buffer.from(String(text), "base64");

/** A vault holding `entries`, written under `code`. */
async function storedVault(code: string, entries: VaultEntry[] = []) {
  const env = memoryEnvironment();
  const key = await createVault(env, code);
  if (entries.length > 0) await saveEntries(env, key, entries);
  return { env, key };
}

function parserMessage(text: string): string {
  try {
    JSON.parse(text);
  } catch (error) {
    return (error as Error).message;
  }
  return "";
}

async function failure(promise: Promise<unknown>): Promise<string> {
  try {
    await promise;
  } catch (error) {
    return (error as Error).message;
  }
  return "(no failure)";
}

describe("vault record", () => {
  it("is compact JSON with its members in order; another PBKDF2/AES-GCM reads it and it shows no label or secret", async () => {
    const secrets = [entry("prod sudo", "hunter2-passphrase", true), entry("token", "tok_ABCDEF")];
    const { env } = await storedVault("  correct horse  ", secrets);
    const text = env.items.get(VAULT_STORAGE_KEY)!;
    const stored = record(env);
    expect(Object.keys(stored)).toEqual(["version", "salt", "iv", "ciphertext", "updatedAt"]);
    expect(text).toBe(JSON.stringify(stored));
    expect(stored.version).toBe(1);
    expect(typeof stored.updatedAt).toBe("number");
    expect(bytes(stored.salt)).toHaveLength(SALT_BYTES);
    expect(bytes(stored.iv)).toHaveLength(IV_BYTES);
    for (const word of ["prod sudo", "hunter2", "tok_ABCDEF", "token"]) expect(text).not.toContain(word);

    // The code is trimmed before derivation; the tag follows the encrypted text.
    const key = pbkdf2Sync("correct horse", bytes(stored.salt), PBKDF2_ITERATIONS, 32, "sha256");
    const sealed = bytes(stored.ciphertext);
    const decipher = createDecipheriv("aes-256-gcm", key, bytes(stored.iv));
    decipher.setAuthTag(sealed.subarray(sealed.length - AES_TAG_BYTES));
    const plaintext = Buffer.concat([decipher.update(sealed.subarray(0, sealed.length - AES_TAG_BYTES)), decipher.final()]);
    expect(JSON.parse(plaintext.toString("utf8"))).toEqual(secrets);
  });

  it("written elsewhere with the same parameters, opens here", async () => {
    const salt = randomBytes(SALT_BYTES);
    const iv = randomBytes(IV_BYTES);
    const key = pbkdf2Sync("passphrase", salt, PBKDF2_ITERATIONS, 32, "sha256");
    const cipher = createCipheriv("aes-256-gcm", key, iv);
    const list = [entry("db", "s3cret é ✓", true)];
    const sealed = Buffer.concat([cipher.update(JSON.stringify(list), "utf8"), cipher.final(), cipher.getAuthTag()]);
    const env = memoryEnvironment();
    env.items.set(
      VAULT_STORAGE_KEY,
      JSON.stringify({ version: 1, salt: salt.toString("base64"), iv: iv.toString("base64"), ciphertext: sealed.toString("base64"), updatedAt: 5 }),
    );
    const opened = await unlockVault(env, "passphrase");
    expect(opened.entries).toEqual(list);
    expect(opened.key.salt).toBe(salt.toString("base64"));
  });

  it("two saves in a row keep the salt and draw new IVs", async () => {
    const { env, key } = await storedVault("passphrase");
    const first = record(env);
    await saveEntries(env, key, [entry("a", "1")]);
    const second = record(env);
    await saveEntries(env, key, [entry("a", "1")]);
    const third = record(env);
    expect(new Set([first.salt, second.salt, third.salt]).size).toBe(1);
    expect(new Set([first.iv, second.iv, third.iv]).size).toBe(3);
    expect(third.updatedAt).toBeGreaterThan(second.updatedAt as number);
    expect((await unlockVault(env, "passphrase")).entries).toEqual([entry("a", "1")]);
  });
});

describe("vault operations", () => {
  const flip = (base64: unknown) => {
    const b = bytes(base64);
    b[0] ^= 0x01;
    return b.toString("base64");
  };

  type Case = [name: string, act: () => Promise<unknown>, expected: string | ((value: unknown) => void)];
  const cases: Case[] = [
    ["a code of 5 characters with blanks around is refused at creation", () => createVault(memoryEnvironment(), "  12345  "), VAULT_MESSAGES.shortCode],
    [
      "a 6-character code is accepted and unlocks with or without blanks",
      async () => {
        const { env } = await storedVault("123456", [entry("x", "y")]);
        return [(await unlockVault(env, "123456")).entries, (await unlockVault(env, " 123456\t")).entries];
      },
      (value) => expect(value).toEqual([[entry("x", "y")], [entry("x", "y")]]),
    ],
    [
      "a wrong code does not unlock and leaves the record unchanged",
      async () => {
        const { env } = await storedVault("passphrase", [entry("x", "y")]);
        const before = env.items.get(VAULT_STORAGE_KEY);
        return { message: await failure(unlockVault(env, "passphrasf")), unchanged: env.items.get(VAULT_STORAGE_KEY) === before };
      },
      (value) => expect(value).toEqual({ message: VAULT_MESSAGES.wrongCode, unchanged: true }),
    ],
    ...(["ciphertext", "iv", "salt"] as const).map((member): Case => [
      `a record whose ${member} was altered does not unlock`,
      async () => {
        const { env } = await storedVault("passphrase", [entry("x", "y")]);
        env.items.set(VAULT_STORAGE_KEY, JSON.stringify({ ...record(env), [member]: flip(record(env)[member]) }));
        return unlockVault(env, "passphrase");
      },
      VAULT_MESSAGES.wrongCode,
    ]),
    ...[
      ["version 2", (r: Record<string, unknown>) => JSON.stringify({ ...r, version: 2 })],
      ["a list", () => "[1]"],
      ["null", () => "null"],
      ["a salt that is not text", (r: Record<string, unknown>) => JSON.stringify({ ...r, salt: 7 })],
      ["an IV that is not base64", (r: Record<string, unknown>) => JSON.stringify({ ...r, iv: "%%" })],
    ].map(([what, rewrite]): Case => [
      `a record that is ${what as string} is not supported`,
      async () => {
        const { env } = await storedVault("passphrase");
        env.items.set(VAULT_STORAGE_KEY, (rewrite as (r: Record<string, unknown>) => string)(record(env)));
        return unlockVault(env, "passphrase");
      },
      VAULT_MESSAGES.unsupported,
    ]),
    [
      "a record that is not JSON fails with the parser's message",
      async () => {
        const env = memoryEnvironment();
        env.items.set(VAULT_STORAGE_KEY, "{nope");
        return failure(unlockVault(env, "passphrase"));
      },
      (value) => expect(value).toBe(parserMessage("{nope")),
    ],
    ["unlocking with no record", () => unlockVault(memoryEnvironment(), "passphrase"), VAULT_MESSAGES.noVault],
    ["saving without a key", () => saveEntries(memoryEnvironment(), null, []), VAULT_MESSAGES.locked],
    ["no web storage", () => createVault(memoryEnvironment({ storage: null }), "passphrase"), VAULT_MESSAGES.noStorage],
    ["no Web Crypto", () => unlockVault(memoryEnvironment({ crypto: null }), "passphrase"), VAULT_MESSAGES.noCrypto],
  ];

  it.each(cases)("%s", async (_name, act, expected) => {
    if (typeof expected === "string") {
      expect(await failure(act())).toBe(expected);
    } else {
      expected(await act());
    }
  });

  it("keeps the well-formed entries of a decrypted list and reads a value that is no list as none", async () => {
    const { env, key } = await storedVault("passphrase");
    await saveEntries(env, key, [entry("ok", "1"), { label: 3 } as unknown as VaultEntry, { label: "no id", secret: "2" } as unknown as VaultEntry]);
    const { entries } = await unlockVault(env, "passphrase");
    expect(entries.map((e) => [e.label, e.secret, e.sendEnter, e.createdAt])).toEqual([
      ["ok", "1", false, 1],
      ["no id", "2", false, 0],
    ]);
    expect(entries[1].id).toMatch(/^[0-9a-f-]{36}$/);
    await saveEntries(env, key, { not: "a list" } as unknown as VaultEntry[]);
    expect((await unlockVault(env, "passphrase")).entries).toEqual([]);
  });
});
