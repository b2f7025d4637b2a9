// The guided tour: one card per step, each pointing at a part of the main window with a highlight.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { trackEvent } from "../../lib/usage";
import { useTranslation } from "react-i18next";
import { stepBodyKey, stepTitleKey, TOUR_STEPS } from "./tourSteps";
import "./onboarding.css";

export type TourOutcome = "completed" | "skipped";

export interface TargetRect {
  top: number;
  left: number;
  width: number;
  height: number;
}

// Space kept between the card and the target, and between the card and the window's edges.
const CARD_GAP = 18;
// The card's width at most, and the height placing counts with before the card was measured.
const CARD_MAX_WIDTH = 360;
const CARD_MIN_HEIGHT = 220;
// The highlight stands this far out from the target on every side.
const HIGHLIGHT_PAD = 6;

export interface CardPlacement {
  width: number;
  /** Absent when the card is centred in the window. */
  top?: number;
  left?: number;
}

/**
 * Where the card goes for a target: below it when the card fits above the window's bottom edge
 * there, else above it when that keeps clear of the top, else level with the target held inside
 * the window. `cardHeight` is the card as drawn (longer texts make it taller), never less than
 * the height the layout counts with, so a tall card is never pushed off the screen.
 */
export function placeTourCard(rect: TargetRect | null, viewport: { width: number; height: number }, cardHeight = CARD_MIN_HEIGHT): CardPlacement {
  const width = Math.max(0, Math.min(CARD_MAX_WIDTH, viewport.width - 2 * CARD_GAP));
  if (!rect) return { width };
  const height = Math.max(CARD_MIN_HEIGHT, cardHeight);
  const bottom = rect.top + rect.height;
  const hold = (value: number, min: number, max: number) => Math.max(min, Math.min(value, max));
  let top: number;
  if (bottom + CARD_GAP + height <= viewport.height) top = bottom + CARD_GAP;
  else if (rect.top - height - CARD_GAP > CARD_GAP) top = rect.top - height - CARD_GAP;
  else top = hold(rect.top, CARD_GAP, viewport.height - height - CARD_GAP);
  const left = hold(rect.left, CARD_GAP, viewport.width - width - CARD_GAP);
  return { width, top: Math.max(CARD_GAP, top), left: Math.max(CARD_GAP, left) };
}

/** The first element marked as `target` that has a size, as a rounded rectangle; none otherwise. */
export function findTargetRect(target: string | null): TargetRect | null {
  if (!target) return null;
  for (const element of document.querySelectorAll(`[data-onboarding-target="${CSS.escape(target)}"]`)) {
    const box = element.getBoundingClientRect();
    if (box.width > 0 && box.height > 0) {
      return { top: Math.round(box.top), left: Math.round(box.left), width: Math.round(box.width), height: Math.round(box.height) };
    }
  }
  return null;
}

/** The target's rectangle, followed at once, on the next frame, on resizes and on scrolls. */
function useTargetRect(target: string | null): TargetRect | null {
  const [rect, setRect] = useState<TargetRect | null>(() => findTargetRect(target));
  useEffect(() => {
    const update = () =>
      setRect((old) => {
        const next = findTargetRect(target);
        const same = old === next || (old && next && old.top === next.top && old.left === next.left && old.width === next.width && old.height === next.height);
        return same ? old : next;
      });
    update();
    const frame = requestAnimationFrame(update);
    window.addEventListener("resize", update);
    window.addEventListener("scroll", update, true);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", update);
      window.removeEventListener("scroll", update, true);
    };
  }, [target]);
  return rect;
}

function viewport() {
  return { width: window.innerWidth, height: window.innerHeight };
}

export function GuidedTour({ onFinish }: { onFinish(outcome: TourOutcome): void }) {
  const { t } = useTranslation();
  const [index, setIndex] = useState(0);
  const [cardHeight, setCardHeight] = useState(CARD_MIN_HEIGHT);
  const [size, setSize] = useState(viewport);
  const cardRef = useRef<HTMLDivElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const step = TOUR_STEPS[index]!;
  const count = TOUR_STEPS.length;
  const rect = useTargetRect(step.target);
  const isLast = index === count - 1;

  const eventProps = useCallback((stepIndex: number) => ({ surface: "main", featureKey: "guidedOnboarding", stepIndex, stepCount: count }), [count]);

  useEffect(() => {
    trackEvent("onboarding_tour_viewed", eventProps(index));
    primaryRef.current?.focus();
  }, [index, eventProps]);

  useEffect(() => {
    const onResize = () => setSize(viewport());
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);

  // The card is placed by its drawn height, which the texts of the language decide.
  useLayoutEffect(() => {
    const card = cardRef.current;
    if (!card) return;
    const measure = () => setCardHeight(card.offsetHeight || CARD_MIN_HEIGHT);
    measure();
    if (typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(measure);
    observer.observe(card);
    return () => observer.disconnect();
  }, [index]);

  const skip = useCallback(() => {
    trackEvent("onboarding_tour_skipped", eventProps(index));
    onFinish("skipped");
  }, [eventProps, index, onFinish]);

  const next = () => {
    if (!isLast) {
      setIndex(index + 1);
      return;
    }
    trackEvent("onboarding_tour_completed", eventProps(index));
    onFinish("completed");
  };

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      event.preventDefault();
      skip();
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [skip]);

  const placement = placeTourCard(rect, size, cardHeight);
  const centred = placement.top === undefined;
  const cardStyle = centred ? { width: placement.width } : { width: placement.width, top: placement.top, left: placement.left };

  return (
    <div
      className={`app-onboarding-tour${rect ? " has-highlight" : ""}`}
      role="dialog"
      aria-modal="true"
      aria-labelledby="app-onboarding-title"
      data-step={step.key}
    >
      <div className="app-onboarding-dim" />
      {rect && (
        <div
          className="app-onboarding-highlight"
          style={{
            top: rect.top - HIGHLIGHT_PAD,
            left: rect.left - HIGHLIGHT_PAD,
            width: rect.width + 2 * HIGHLIGHT_PAD,
            height: rect.height + 2 * HIGHLIGHT_PAD,
          }}
        />
      )}
      <div ref={cardRef} className={`app-onboarding-card${centred ? " is-centred" : ""}`} style={cardStyle}>
        <button type="button" className="app-onboarding-close" aria-label={t("onboardingTour.skip")} onClick={skip}>
          ×
        </button>
        <div className="app-onboarding-kicker">{t("onboardingTour.stepCounter", { current: index + 1, total: count })}</div>
        <h2 id="app-onboarding-title">{t(stepTitleKey(step))}</h2>
        <p>{t(stepBodyKey(step))}</p>
        <div className="app-onboarding-progress">
          {TOUR_STEPS.map((s, i) => (
            <span key={s.key} className={i === index ? "is-active" : undefined} />
          ))}
        </div>
        <div className="app-onboarding-actions">
          <button type="button" className="app-onboarding-secondary" onClick={skip}>
            {t("onboardingTour.skip")}
          </button>
          <div className="app-onboarding-action-cluster">
            <button type="button" className="app-onboarding-secondary" disabled={index === 0} onClick={() => setIndex(index - 1)}>
              {t("onboardingTour.back")}
            </button>
            <button type="button" ref={primaryRef} className="app-onboarding-primary" onClick={next}>
              {isLast ? t("onboardingTour.done") : t("onboardingTour.next")}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
