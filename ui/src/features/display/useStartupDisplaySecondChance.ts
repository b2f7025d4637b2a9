// The start-up feed's later runs: when the active profile changes, or its setting is turned on,
// once the start-up has opened its tabs. The feed itself runs at most once per profile.
import { useEffect } from "react";
import { useConfigStore } from "../../stores/configStore";
import { useProfileStore } from "../../stores/profileStore";
import { useTabStore } from "../../stores/tabStore";

export function useStartupDisplaySecondChance(openAgain: () => Promise<void>): void {
  const enabled = useConfigStore((s) => s.config.features.startupDisplayEnabled);
  const profile = useProfileStore((s) => s.activeProfile);
  const hasTabs = useTabStore((s) => s.tabs.length > 0);
  useEffect(() => {
    if (enabled && hasTabs) void openAgain();
  }, [enabled, profile, hasTabs, openAgain]);
}
