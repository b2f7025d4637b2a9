import { afterEach, describe, expect, it, vi } from "vitest";
import { notifications } from "@mantine/notifications";
import { SECRET_MASK, assistantSecrets, forgetSecretsForTests, maskSecrets, rememberSecret, setSecretSource } from "./secretMask";
import { logError, logWarn, setDebugLogging, setLogSink } from "./logger";
import { notify } from "./notify";

afterEach(() => {
  forgetSecretsForTests();
  setLogSink(null);
  setDebugLogging(false);
  vi.restoreAllMocks();
});

describe("masking keys in text", () => {
  it.each([
    ["plain", "key sk-abc here", ["sk-abc"], `key ${SECRET_MASK} here`],
    ["every occurrence", "sk-abc/sk-abc", ["sk-abc"], `${SECRET_MASK}/${SECRET_MASK}`],
    ["the trimmed form of a key saved with spaces", "Bearer sk-abc", ["  sk-abc "], `Bearer ${SECRET_MASK}`],
    ["a key inside a longer one", "sk-abc-long and sk-abc", ["sk-abc", "sk-abc-long"], `${SECRET_MASK} and ${SECRET_MASK}`],
    ["its form inside JSON text", JSON.stringify({ key: 'a"b\\c' }), ['a"b\\c'], `{"key":"${SECRET_MASK}"}`],
    ["blank keys mask nothing", "a b", ["", "  "], "a b"],
  ])("%s", (_name, text, secrets, masked) => {
    expect(maskSecrets(text, secrets)).toBe(masked);
  });

  it("takes the active key and every named provider's from a configuration", () => {
    expect(assistantSecrets({ apiKey: "a", namedProviders: [{ apiKey: "b" }, { apiKey: 3 }, null] })).toEqual(["a", "b"]);
    expect(assistantSecrets(null)).toEqual([]);
  });
});

describe("copies of a text that may hold a key", () => {
  const key = "sk-live-1234567890";
  const withKey = `AI provider returned 401: invalid key ${key}`;

  it.each([
    ["a forwarded error entry", () => logError("stall-recovery", withKey, { error: withKey })],
    ["a forwarded debug entry", () => (setDebugLogging(true), logWarn("assistant", "failed", new Error(withKey)))],
  ])("%s reaches the debug log and the console masked", (_name, write) => {
    setSecretSource(() => [key]);
    const sink = vi.fn();
    setLogSink(sink);
    const console = [vi.spyOn(globalThis.console, "error").mockImplementation(() => {}), vi.spyOn(globalThis.console, "warn").mockImplementation(() => {})];
    write();
    expect(sink).toHaveBeenCalledOnce();
    expect(JSON.stringify(sink.mock.calls)).not.toContain(key);
    expect(JSON.stringify(sink.mock.calls)).toContain(SECRET_MASK);
    const printed = console.flatMap((spy) => spy.mock.calls.flat());
    expect(printed.length).toBeGreaterThan(0);
    expect(printed.map((item) => (typeof item === "string" ? item : JSON.stringify(item))).join(" ")).not.toContain(key);
  });

  it("a notification", () => {
    setSecretSource(() => [key]);
    const show = vi.spyOn(notifications, "show").mockImplementation(() => "");
    notify("red", withKey);
    expect(show).toHaveBeenCalledWith(expect.objectContaining({ message: `AI provider returned 401: invalid key ${SECRET_MASK}` }));
  });

  it("a key a request was sent with stays masked after the settings moved on", () => {
    let current = [key];
    setSecretSource(() => current);
    rememberSecret(key);
    current = ["sk-other"];
    const sink = vi.fn();
    setLogSink(sink);
    vi.spyOn(globalThis.console, "error").mockImplementation(() => {});
    logError("assistant", withKey);
    expect(sink.mock.calls[0][2]).toBe(`AI provider returned 401: invalid key ${SECRET_MASK}`);
  });
});
