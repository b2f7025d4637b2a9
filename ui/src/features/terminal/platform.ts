export type Platform = "macos" | "windows" | "linux" | "unknown";

/** The platform the page runs on, from the page's platform and user-agent texts. */
export function detectPlatform(platformText = globalThis.navigator?.platform ?? "", userAgent = globalThis.navigator?.userAgent ?? ""): Platform {
  const platform = platformText.toLowerCase();
  const agent = userAgent.toLowerCase();
  if (platform.includes("mac") || agent.includes("mac os")) return "macos";
  if (platform.includes("win") || agent.includes("windows")) return "windows";
  if (platform.includes("linux") || agent.includes("linux")) return "linux";
  return "unknown";
}
