// The Quick Secrets record: the list of entries encrypted with AES-256-GCM under a key derived
// from the unlock code by PBKDF2-SHA-256, kept as one compact JSON text in web storage. The key
// never leaves memory and cannot be exported.

export const VAULT_STORAGE_KEY = "marrowlark.secret-vault.v1";
/** The only record layout this build reads and writes. */
export const VAULT_VERSION = 1;
/** Slow enough to make guessing a code costly, quick enough for one unlock. */
export const PBKDF2_ITERATIONS = 250_000;
/** Drawn once when the vault is created. */
export const SALT_BYTES = 16;
/** The AES-GCM nonce size; a new one for every save. */
export const IV_BYTES = 12;
/** Shorter codes are refused at creation: a passphrase is safer than a short PIN. */
export const MIN_UNLOCK_CODE_LENGTH = 6;
const AES_KEY_BITS = 256;

export const VAULT_MESSAGES = {
  noStorage: "Secret vault storage is not available in this environment.",
  noCrypto: "Web Crypto is not available, so the secret vault cannot be used here.",
  shortCode: "Use an unlock code with at least 6 characters. A passphrase is safer than a short PIN.",
  noVault: "No secret vault has been created yet.",
  unsupported: "The stored secret vault format is not supported.",
  wrongCode: "That PIN did not unlock the secret vault.",
  locked: "Unlock the secret vault before saving changes.",
} as const;

export interface VaultEntry {
  id: string;
  label: string;
  secret: string;
  sendEnter: boolean;
  createdAt: number;
}

/** What an unlocked vault holds in memory: the derived key and the record's salt (base64). */
export interface VaultKey {
  key: CryptoKey;
  salt: string;
}

/** Where the vault lives; either facility may be missing in a page that lacks it. */
export interface VaultEnvironment {
  storage: Pick<Storage, "getItem" | "setItem"> | null;
  crypto: Pick<Crypto, "subtle" | "getRandomValues"> | null;
  now(): number;
}

/** The page's own storage and crypto, or null for what it does not offer. */
export function pageVaultEnvironment(): VaultEnvironment {
  let storage: Storage | null = null;
  try {
    storage = typeof localStorage === "undefined" ? null : localStorage;
  } catch {
    // Storage access can throw when the page may not use it.
  }
  const crypto = typeof globalThis.crypto?.subtle === "undefined" ? null : globalThis.crypto;
  return { storage, crypto, now: () => Date.now() };
}

function storageOf(env: VaultEnvironment) {
  if (!env.storage) throw new Error(VAULT_MESSAGES.noStorage);
  return env.storage;
}

function cryptoOf(env: VaultEnvironment) {
  if (!env.crypto?.subtle) throw new Error(VAULT_MESSAGES.noCrypto);
  return env.crypto;
}

function toBase64(bytes: Uint8Array): string {
  let binary = "";
  for (const byte of bytes) binary += String.fromCharCode(byte);
  return btoa(binary);
}

function fromBase64(text: string): Uint8Array<ArrayBuffer> {
  const binary = atob(text);
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function deriveKey(crypto: Pick<Crypto, "subtle">, code: string, salt: Uint8Array<ArrayBuffer>): Promise<CryptoKey> {
  const material = await crypto.subtle.importKey("raw", new TextEncoder().encode(code.trim()), "PBKDF2", false, ["deriveKey"]);
  return crypto.subtle.deriveKey(
    { name: "PBKDF2", hash: "SHA-256", salt, iterations: PBKDF2_ITERATIONS },
    material,
    { name: "AES-GCM", length: AES_KEY_BITS },
    false,
    ["encrypt", "decrypt"],
  );
}

/** True when a record is stored (whatever its state). */
export function hasVaultRecord(env: VaultEnvironment): boolean {
  return storageOf(env).getItem(VAULT_STORAGE_KEY) !== null;
}

/** A new vault: a fresh salt and key; the empty list is saved under them. */
export async function createVault(env: VaultEnvironment, code: string): Promise<VaultKey> {
  const storage = storageOf(env);
  const crypto = cryptoOf(env);
  if (code.trim().length < MIN_UNLOCK_CODE_LENGTH) throw new Error(VAULT_MESSAGES.shortCode);
  const salt = crypto.getRandomValues(new Uint8Array(SALT_BYTES));
  const key: VaultKey = { key: await deriveKey(crypto, code, salt), salt: toBase64(salt) };
  await writeRecord(storage, crypto, key, [], env.now());
  return key;
}

type StoredRecord = { salt: Uint8Array<ArrayBuffer>; saltText: string; iv: Uint8Array<ArrayBuffer>; ciphertext: Uint8Array<ArrayBuffer> };

function readRecord(text: string): StoredRecord {
  const record: unknown = JSON.parse(text);
  if (record === null || typeof record !== "object" || Array.isArray(record)) throw new Error(VAULT_MESSAGES.unsupported);
  const { version, salt, iv, ciphertext } = record as Record<string, unknown>;
  if (version !== VAULT_VERSION) throw new Error(VAULT_MESSAGES.unsupported);
  if (typeof salt !== "string" || typeof iv !== "string" || typeof ciphertext !== "string") {
    throw new Error(VAULT_MESSAGES.unsupported);
  }
  try {
    return { salt: fromBase64(salt), saltText: salt, iv: fromBase64(iv), ciphertext: fromBase64(ciphertext) };
  } catch {
    throw new Error(VAULT_MESSAGES.unsupported);
  }
}

/** Keeps the well-formed entries of a decrypted list; anything else counts as no list. */
function entriesFrom(value: unknown): VaultEntry[] {
  if (!Array.isArray(value)) return [];
  const entries: VaultEntry[] = [];
  for (const item of value as unknown[]) {
    if (item === null || typeof item !== "object") continue;
    const { id, label, secret, sendEnter, createdAt } = item as Record<string, unknown>;
    if (typeof label !== "string" || typeof secret !== "string") continue;
    entries.push({
      id: typeof id === "string" && id !== "" ? id : globalThis.crypto.randomUUID(),
      label,
      secret,
      sendEnter: sendEnter === true,
      createdAt: typeof createdAt === "number" && Number.isFinite(createdAt) ? createdAt : 0,
    });
  }
  return entries;
}

/** Opens the stored vault with the code: its key and its entries. */
export async function unlockVault(env: VaultEnvironment, code: string): Promise<{ key: VaultKey; entries: VaultEntry[] }> {
  const storage = storageOf(env);
  const crypto = cryptoOf(env);
  const text = storage.getItem(VAULT_STORAGE_KEY);
  if (text === null) throw new Error(VAULT_MESSAGES.noVault);
  const record = readRecord(text);
  const key = await deriveKey(crypto, code, record.salt);
  let plaintext: ArrayBuffer;
  try {
    plaintext = await crypto.subtle.decrypt({ name: "AES-GCM", iv: record.iv }, key, record.ciphertext);
  } catch {
    throw new Error(VAULT_MESSAGES.wrongCode);
  }
  const entries = entriesFrom(JSON.parse(new TextDecoder().decode(plaintext)));
  return { key: { key, salt: record.saltText }, entries };
}

async function writeRecord(
  storage: NonNullable<VaultEnvironment["storage"]>,
  crypto: NonNullable<VaultEnvironment["crypto"]>,
  key: VaultKey,
  entries: readonly VaultEntry[],
  now: number,
): Promise<void> {
  const iv = crypto.getRandomValues(new Uint8Array(IV_BYTES));
  const plaintext = new TextEncoder().encode(JSON.stringify(entries));
  const ciphertext = new Uint8Array(await crypto.subtle.encrypt({ name: "AES-GCM", iv }, key.key, plaintext));
  const record = { version: VAULT_VERSION, salt: key.salt, iv: toBase64(iv), ciphertext: toBase64(ciphertext), updatedAt: now };
  storage.setItem(VAULT_STORAGE_KEY, JSON.stringify(record));
}

/** Saves the whole list under the key in memory, with a new IV; the salt stays. */
export async function saveEntries(env: VaultEnvironment, key: VaultKey | null, entries: readonly VaultEntry[]): Promise<void> {
  const storage = storageOf(env);
  const crypto = cryptoOf(env);
  if (!key) throw new Error(VAULT_MESSAGES.locked);
  await writeRecord(storage, crypto, key, entries, env.now());
}
