import { describe, expect, it, vi } from "vitest";
import { createDefaultConfig, type TerminalTheme } from "../../config/schema";
import { applyGradientBackground, gradientBackgroundStyle, gradientCss, gradientStops, PSYCHEDELIC_CLASS } from "./gradient";
import { setDebugLogging } from "../../lib/logger";

function terminal(partial: Partial<TerminalTheme>): TerminalTheme {
  return { ...createDefaultConfig().theme.terminal, useGradient: true, ...partial };
}

const ABC = { gradientColors: ["#aa0000", "#00bb00", "#0000cc"], gradientAngle: 90, gradientRadialPosition: "top left" } as const;

describe("gradient stops", () => {
  it("use the list when it holds two colours or more, else the four single stops", () => {
    expect(gradientStops(terminal({ gradientColors: ["#111111", "#222222"] }))).toEqual(["#111111", "#222222"]);
    expect(
      gradientStops(terminal({ gradientColors: ["#111111"], gradientStart: "#010101", gradientEnd: "#020202", gradientColorC: "", gradientColorD: "" })),
    ).toEqual(["#010101", "#020202", "#8a2be2", "#ff1493"]);
  });
});

describe("gradient background by type", () => {
  it.each([
    ["linear", "linear-gradient(90deg, #aa0000, #00bb00, #0000cc)"],
    ["unknown", "linear-gradient(90deg, #aa0000, #00bb00, #0000cc)"],
    ["radial", "radial-gradient(ellipse at top left, #aa0000, #00bb00, #0000cc)"],
    ["conic", "conic-gradient(from 90deg at top left, #aa0000, #00bb00, #0000cc)"],
    ["repeating-linear", "repeating-linear-gradient(90deg, #aa0000 0.0%, #00bb00 15.0%, #0000cc 30.0%)"],
    ["repeating-radial", "repeating-radial-gradient(ellipse at top left, #aa0000 0.0%, #00bb00 15.0%, #0000cc 30.0%)"],
    ["repeating-conic", "repeating-conic-gradient(from 90deg at top left, #aa0000 0deg, #00bb00 40deg, #0000cc 80deg, #aa0000 120deg)"],
  ])("%s", (type, css) => {
    const record = terminal({ ...ABC, gradientColors: [...ABC.gradientColors], gradientRadialShape: "ellipse" });
    expect(gradientCss({ ...record, gradientType: type as TerminalTheme["gradientType"] })).toBe(css);
  });

  it("keeps an angle of 0 and falls back to 135 only without a number", () => {
    expect(gradientCss(terminal({ gradientAngle: 0, gradientColors: ["#000000", "#ffffff"] }))).toBe("linear-gradient(0deg, #000000, #ffffff)");
    expect(gradientCss(terminal({ gradientAngle: Number.NaN, gradientColors: ["#000000", "#ffffff"] }))).toBe("linear-gradient(135deg, #000000, #ffffff)");
  });
});

describe("the workspace element", () => {
  it("animates over the configured speed, and shows the plain background with the gradient off", () => {
    setDebugLogging(true);
    const debug = vi.spyOn(console, "log").mockImplementation(() => {});
    const element = document.createElement("div");
    applyGradientBackground(element, terminal({ gradientAnimation: true, gradientSpeed: 20, gradientColors: ["#000000", "#ffffff"] }));
    expect(element.style.backgroundSize).toBe("400% 400%");
    expect(element.style.animation).toContain("psychedelicGradient 20s ease infinite");
    expect(element.classList.contains(PSYCHEDELIC_CLASS)).toBe(true);

    applyGradientBackground(element, terminal({ useGradient: false, background: "#101010" }));
    expect(element.classList.contains(PSYCHEDELIC_CLASS)).toBe(false);
    expect(gradientBackgroundStyle(terminal({ useGradient: false, background: "#101010" }))).toEqual({
      background: "#101010",
      backgroundSize: "100% 100%",
      animation: "none",
      animated: false,
    });
    expect(debug).toHaveBeenCalledWith("[marrowlark:effects] Disabled gradient background", "");
    debug.mockRestore();
    setDebugLogging(false);
  });

  it("does not animate when animation is off", () => {
    expect(gradientBackgroundStyle(terminal({ gradientAnimation: false, gradientColors: ["#000000", "#ffffff"] }))).toMatchObject({
      backgroundSize: "100% 100%",
      animation: "none",
      animated: false,
    });
  });
});
