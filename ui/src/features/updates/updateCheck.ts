// Whether a newer release exists: first the update plug-in (signed packages the host verifies),
// then the older notice that the runtime configuration may name.
import { hasHostBridge } from "../../host/bridge";
import { checkUpdater, installUpdate, type UpdaterRelease } from "../../host/commands";
import { fetchWithTimeout, type Fetcher } from "../../stores/runtimeConfigStore";
import { logWarn } from "../../lib/logger";

/** The running version; the host's is the same. */
export const CURRENT_VERSION = "0.9.3";

export interface UpdateOffer {
  latestVersion: string;
  currentVersion: string;
  message?: string;
  downloadUrl?: string;
  releaseNotesUrl?: string;
  source: "updater" | "legacy";
  /** Only for the plug-in's offers: downloads, verifies and installs the package. */
  install?: () => Promise<void>;
}

function versionParts(version: string): number[] {
  return version.split(".").map((part) => {
    const digits = /\d+/.exec(part);
    return digits ? Number(digits[0]) : 0;
  });
}

/** <0, 0 or >0 as `a` is older than, equal to or newer than `b` ("1.10" > "1.9", "v1.2" = "1.2.0"). */
export function compareVersions(a: string, b: string): number {
  const left = versionParts(a);
  const right = versionParts(b);
  for (let i = 0; i < Math.max(left.length, right.length); i += 1) {
    const difference = (left[i] ?? 0) - (right[i] ?? 0);
    if (difference !== 0) return difference;
  }
  return 0;
}

export interface UpdateCheckDeps {
  inShell(): boolean;
  pluginCheck(): Promise<UpdaterRelease | null>;
  pluginInstall(): Promise<void>;
  fetcher: Fetcher;
}

export const shellUpdateDeps: UpdateCheckDeps = {
  inShell: hasHostBridge,
  pluginCheck: checkUpdater,
  pluginInstall: installUpdate,
  fetcher: (url, init) => fetch(url, init),
};

const textOrUndefined = (value: unknown) => (typeof value === "string" ? value : undefined);

async function pluginOffer(deps: UpdateCheckDeps): Promise<UpdateOffer | null> {
  if (!deps.inShell()) return null;
  try {
    const release = await deps.pluginCheck();
    if (!release || typeof release.version !== "string") return null;
    return {
      latestVersion: release.version,
      currentVersion: CURRENT_VERSION,
      message: textOrUndefined(release.body) || undefined,
      source: "updater",
      install: () => deps.pluginInstall(),
    };
  } catch {
    // Any failure of the plug-in counts as no release; the older notice is tried instead.
    return null;
  }
}

export async function checkForUpdate(desktopUpdateInfoUrl: string | null, deps: UpdateCheckDeps = shellUpdateDeps): Promise<UpdateOffer | null> {
  const fromPlugin = await pluginOffer(deps);
  if (fromPlugin) return fromPlugin;
  if (!desktopUpdateInfoUrl) return null;
  try {
    const response = await fetchWithTimeout(deps.fetcher, desktopUpdateInfoUrl, { headers: { Accept: "application/json" } });
    if (!response.ok) return null;
    const notice = (await response.json()) as Record<string, unknown> | null;
    const latest = typeof notice?.latestVersion === "string" ? notice.latestVersion.trim() : "";
    if (latest === "" || compareVersions(latest, CURRENT_VERSION) <= 0) return null;
    return {
      latestVersion: latest,
      currentVersion: CURRENT_VERSION,
      message: textOrUndefined(notice?.message),
      downloadUrl: textOrUndefined(notice?.downloadUrl),
      releaseNotesUrl: textOrUndefined(notice?.releaseNotesUrl),
      source: "legacy",
    };
  } catch (error) {
    logWarn("updates", "Update notice could not be read", { error: String(error) });
    return null;
  }
}
