import { describe, expect, it } from "vitest";
import { errorMessageOf } from "./errors";

describe("errorMessageOf", () => {
  it.each([
    ["an error with a message", new Error("disk full"), "disk full"],
    ["an error without a message", new Error(""), "fallback"],
    ["a host error string", "window not found", "window not found"],
    ["a blank string", "   ", "fallback"],
    ["an object with a message", { message: "bad request" }, "bad request"],
    ["an object with a blank message", { message: " " }, "fallback"],
    ["an object with a non-text message", { message: 42 }, "fallback"],
    ["null", null, "fallback"],
    ["a number", 7, "fallback"],
  ])("%s", (_name, error, expected) => {
    expect(errorMessageOf(error, "fallback")).toBe(expected);
  });
});
