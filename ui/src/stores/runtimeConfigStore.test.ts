import { describe, expect, it } from "vitest";
import { defaultRuntimeConfig, loadRuntimeConfig, mergeRuntimeConfig, type Fetcher } from "./runtimeConfigStore";

const NOW = () => new Date("2026-01-02T03:04:05.000Z");
const answering =
  (status: number, body: string): Fetcher =>
  async () =>
    new Response(body, { status });

describe("runtime configuration", () => {
  it("starts at the production defaults on the site", () => {
    expect(defaultRuntimeConfig()).toEqual({
      analyticsEnabled: true,
      analyticsBaseUrl: "https://marrowlark.app/mrlk-metrics",
      feedbackBaseUrl: "https://marrowlark.app/mrlk-metrics",
      desktopUpdateInfoUrl: null,
      runtimeConfigUrl: "https://marrowlark.app/mrlk-metrics/api/v1/runtime-config",
      source: "production-default",
      updatedAt: null,
      lastError: null,
    });
  });

  it("merges the site's document: slashes trimmed, blanks and absent keys keep the defaults", () => {
    const merged = mergeRuntimeConfig({ schemaVersion: 1, analyticsBaseUrl: "https://m.example/base//", desktopUpdateInfoUrl: "   ", other: 1 }, NOW);
    expect(merged).toMatchObject({
      analyticsEnabled: true,
      analyticsBaseUrl: "https://m.example/base",
      feedbackBaseUrl: "https://marrowlark.app/mrlk-metrics",
      desktopUpdateInfoUrl: null,
      source: "production-remote",
      updatedAt: "2026-01-02T03:04:05.000Z",
      lastError: null,
    });
    expect(mergeRuntimeConfig({ analyticsEnabled: false, updatedAt: "2025-12-01" }, NOW)).toMatchObject({
      analyticsEnabled: false,
      updatedAt: "2025-12-01",
    });
    expect(mergeRuntimeConfig({ desktopUpdateInfoUrl: " https://site/desktop-updates/latest.json " }).desktopUpdateInfoUrl).toBe(
      "https://site/desktop-updates/latest.json",
    );
  });

  it.each([
    ["analyticsEnabled as text", { analyticsEnabled: "false" }, "analyticsEnabled"],
    ["analyticsEnabled as a number", { analyticsEnabled: 0 }, "analyticsEnabled"],
    ["a plain-http metrics base", { analyticsBaseUrl: "http://m.example" }, "analyticsBaseUrl"],
    ["a script address as feedback base", { feedbackBaseUrl: "javascript:alert(1)" }, "feedbackBaseUrl"],
    ["a relative update notice", { desktopUpdateInfoUrl: "/latest.json" }, "desktopUpdateInfoUrl"],
    ["an update notice that is no text", { desktopUpdateInfoUrl: 7 }, "desktopUpdateInfoUrl"],
  ])("refuses %s: the default stays and lastError names it", (_what, document, key) => {
    const merged = mergeRuntimeConfig(document, NOW);
    const defaults = defaultRuntimeConfig() as unknown as Record<string, unknown>;
    expect((merged as unknown as Record<string, unknown>)[key]).toEqual(defaults[key]);
    expect(merged.lastError).toContain(key);
  });

  it.each([
    ["a 503 answer", answering(503, "{}"), "Runtime config request failed with 503."],
    ["a body that is not JSON", answering(200, "<html>"), expect.any(String)],
    ["a refused connection", (async () => Promise.reject(new TypeError("Load failed"))) as Fetcher, "Load failed"],
    ["a rejection without a message", (async () => Promise.reject(new Error(""))) as Fetcher, "Could not load runtime config."],
  ])("falls back to the defaults on %s", async (_what, fetcher, lastError) => {
    const record = await loadRuntimeConfig(fetcher);
    expect(record).toEqual({ ...defaultRuntimeConfig(), lastError });
    expect(record.lastError).not.toBeNull();
  });

  it("gives up on a site that does not answer in time", async () => {
    const hanging: Fetcher = (_url, init) =>
      new Promise((_resolve, reject) => init.signal?.addEventListener("abort", () => reject(new DOMException("aborted", "AbortError"))));
    const record = await loadRuntimeConfig(hanging, 20);
    expect(record.source).toBe("production-default");
    expect(record.lastError).toMatch(/No answer from .* within/);
  });

  it("asks for JSON at the runtime configuration address", async () => {
    const asked: [string, RequestInit][] = [];
    await loadRuntimeConfig(async (url, init) => {
      asked.push([url, init]);
      return new Response("{}", { status: 200 });
    });
    expect(asked[0][0]).toBe("https://marrowlark.app/mrlk-metrics/api/v1/runtime-config");
    expect(asked[0][1].headers).toEqual({ Accept: "application/json" });
  });
});
