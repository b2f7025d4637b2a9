// The about dialog: the tour's welcome card once more, from the menu's About item.
import { useEffect } from "react";
import { useTranslation } from "react-i18next";
import { stepBodyKey, stepTitleKey, WELCOME_STEP } from "./tourSteps";
import "./onboarding.css";

export function AboutDialog({ onClose }: { onClose(): void }) {
  const { t } = useTranslation();
  const done = t("onboardingTour.done");
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [onClose]);
  return (
    <div className="about-dialog-backdrop" onMouseDown={onClose} data-testid="about-dialog-backdrop">
      <div className="about-dialog" role="dialog" aria-modal="true" aria-labelledby="about-dialog-title" onMouseDown={(event) => event.stopPropagation()}>
        <button type="button" className="about-dialog-close" aria-label={done} onClick={onClose}>
          ×
        </button>
        <div className="about-dialog-kicker">MARROWLARK</div>
        <h2 id="about-dialog-title">{t(stepTitleKey(WELCOME_STEP))}</h2>
        <p>{t(stepBodyKey(WELCOME_STEP))}</p>
        <button type="button" className="about-dialog-primary" onClick={onClose} autoFocus>
          {done}
        </button>
      </div>
    </div>
  );
}
