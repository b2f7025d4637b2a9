import { describe, expect, it } from "vitest";
import { embeddingAllowed, installGuideDisplay, isTrustedFeedAddress, makeWebDisplay, normalizeWebAddress, votePageDisplay } from "./displayContent";

describe("display records", () => {
  it.each([
    [" https://Example.com ", "https://example.com/"],
    ["http://a.example/x?y#z", "http://a.example/x?y#z"],
    ["", null],
    ["example.com", null],
    ["javascript:alert(1)", null],
    ["file:///etc/passwd", null],
    ["data:text/html,<b>x</b>", null],
  ])("normalises the web address %j", (text, expected) => {
    expect(normalizeWebAddress(text)).toBe(expected);
  });

  it.each([
    ["https://marrowlark.app/dsp/a.md", true],
    ["https://www.marrowlark.app/dsp/", true],
    ["HTTPS://MARROWLARK.APP/dsp/a", true],
    ["http://marrowlark.app/dsp/a.md", false],
    ["https://marrowlark.app/featf/latest.json", false],
    ["https://cdn.marrowlark.app/dsp/a", false],
    ["https://marrowlark.app.evil.example/dsp/a", false],
    ["/dsp/a", false],
  ])("trusts %s as a feed address: %s", (address, trusted) => {
    expect(isTrustedFeedAddress(address)).toBe(trusted);
  });

  it.each([
    ["https://other.example/", true, true],
    ["https://other.example/", false, false],
    ["https://www.marrowlark.app/dsp/vote.html", false, true],
    ["https://MARROWLARK.app/", false, true],
    ["javascript:alert(1)", true, false],
  ])("embeds %s with any-website %s: %s", (address, allowAny, allowed) => {
    expect(embeddingAllowed(address, allowAny)).toBe(allowed);
  });

  it("makes web records with the host as the fallback title", () => {
    const now = () => new Date("2026-01-01T00:00:00.000Z");
    expect(makeWebDisplay("https://www.example.com/page", {}, now)).toEqual({
      key: "web:https://www.example.com/page",
      title: "example.com",
      sourceUrl: "https://www.example.com/page",
      controlUrl: null,
      format: "markdown",
      body: "",
      fetchedAt: "2026-01-01T00:00:00.000Z",
      launchUrl: "https://www.example.com/page",
      focusOnOpen: true,
    });
    expect(makeWebDisplay("https://example.com", { title: "  Docs ", key: "k", descriptionLines: ["a", "b"] })).toMatchObject({
      key: "k",
      title: "Docs",
      body: "a\nb",
    });
    expect(makeWebDisplay("ftp://example.com")).toBeNull();
  });

  it("has the two fixed records", () => {
    expect(votePageDisplay()).toMatchObject({
      key: "marrowlark-direct-vote-page",
      title: "Marrowlark Vote Page",
      launchUrl: "https://marrowlark.app/dsp/vote.html",
    });
    expect(votePageDisplay()?.body.split("\n")).toHaveLength(5);
    expect(installGuideDisplay()).toMatchObject({ key: "marrowlark-direct-zest-guide", title: "Zest Install Guide", body: "" });
  });
});
