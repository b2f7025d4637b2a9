// API keys never appear in what the interface shows, copies, logs or reports: every text that may
// hold one (debug views, status lines, notifications, log entries) goes through `maskSecrets`.

/** What a key is replaced by; it holds no character of the key, not even its length. */
export const SECRET_MASK = "••••••••";

// Recently sent keys stay masked after the settings moved on, so an older request's views stay
// clean; a few are enough for the one request a window shows.
const REMEMBERED_SECRETS_MAX = 4;

/** The keys a configuration holds: the active one and every named provider's. */
export function assistantSecrets(assistant: { apiKey?: unknown; namedProviders?: unknown } | null | undefined): string[] {
  if (!assistant) return [];
  const keys = [assistant.apiKey];
  if (Array.isArray(assistant.namedProviders)) {
    for (const provider of assistant.namedProviders) keys.push((provider as { apiKey?: unknown } | null)?.apiKey);
  }
  return keys.filter((key): key is string => typeof key === "string");
}

/**
 * The distinct non-blank keys with their trimmed and JSON-escaped forms (a key with a quote or a
 * backslash reads differently inside JSON text), longest first, so a key inside another is masked
 * after it.
 */
function secretForms(secrets: Iterable<string>): string[] {
  const forms = new Set<string>();
  for (const secret of secrets) {
    for (const form of [secret, secret.trim()]) {
      if (form.trim() === "") continue;
      forms.add(form);
      forms.add(JSON.stringify(form).slice(1, -1));
    }
  }
  return Array.from(forms).sort((a, b) => b.length - a.length);
}

/** `text` with every occurrence of every key replaced by the mask. */
export function maskSecrets(text: string, secrets: Iterable<string>): string {
  let masked = text;
  for (const form of secretForms(secrets)) {
    if (masked.includes(form)) masked = masked.split(form).join(SECRET_MASK);
  }
  return masked;
}

let secretSource: () => Iterable<string> = () => [];
const rememberedSecrets: string[] = [];

/** Where the window's current keys come from (its configuration store). */
export function setSecretSource(source: () => Iterable<string>): void {
  secretSource = source;
}

/** Keeps a key that a request was sent with masked after the settings changed. */
export function rememberSecret(secret: string): void {
  if (secret.trim() === "") return;
  const index = rememberedSecrets.indexOf(secret);
  if (index >= 0) rememberedSecrets.splice(index, 1);
  rememberedSecrets.push(secret);
  if (rememberedSecrets.length > REMEMBERED_SECRETS_MAX) rememberedSecrets.shift();
}

/** The current keys and the remembered ones. */
export function knownSecrets(): string[] {
  return [...secretSource(), ...rememberedSecrets];
}

/** `text` with every known key masked. */
export function maskKnownSecrets(text: string): string {
  return maskSecrets(text, knownSecrets());
}

export function forgetSecretsForTests(): void {
  rememberedSecrets.length = 0;
  secretSource = () => [];
}
