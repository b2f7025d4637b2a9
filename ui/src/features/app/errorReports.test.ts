import { afterEach, describe, expect, it } from "vitest";
import { setLogSink } from "../../lib/logger";
import { installErrorReports } from "./errorReports";

afterEach(() => setLogSink(null));

function reportedAfterAnError(): string[] {
  const reported: string[] = [];
  setLogSink((_level, _scope, message) => reported.push(message));
  window.dispatchEvent(new ErrorEvent("error", { message: "boom" }));
  return reported;
}

describe("error reports", () => {
  it("report each error once however many holders installed them, until the last holder lets go", () => {
    const first = installErrorReports();
    const second = installErrorReports();
    expect(reportedAfterAnError()).toEqual(["Unhandled window error"]);
    first();
    first();
    expect(reportedAfterAnError()).toEqual(["Unhandled window error"]);
    second();
    expect(reportedAfterAnError()).toEqual([]);
  });
});
