// The once-asked contact question in the main window: shown when the window may ask and it was
// never answered. Its dialog loads as a chunk of its own when it is first to be shown.
import { lazy, Suspense } from "react";
import { useShownOnce } from "../../lib/lazyParts";
import { useContactPreferences } from "./contactPreferences";

const ContactPreferencesDialog = lazy(() => import("./ContactPreferencesDialog").then((m) => ({ default: m.ContactPreferencesDialog })));

export function ContactPreferenceGate({ canAsk }: { canAsk: boolean }) {
  const { onboardingComplete } = useContactPreferences();
  const isOpen = canAsk && !onboardingComplete;
  const mounted = useShownOnce(isOpen);
  return mounted ? (
    <Suspense fallback={null}>
      <ContactPreferencesDialog isOpen={isOpen} />
    </Suspense>
  ) : null;
}
