// The guided tour's eight steps: the element each points at; the translation tables hold each
// step's title and body under the step's key.

export interface TourStep {
  /** The translation key's step name. */
  key: string;
  /** The `data-onboarding-target` the step points at; none for the centred welcome card. */
  target: string | null;
}

export const TOUR_STEPS: readonly TourStep[] = [
  { key: "welcome", target: null },
  { key: "presets", target: "presets" },
  { key: "leftDock", target: "left-dock" },
  { key: "terminal", target: "terminal" },
  { key: "tabs", target: "tabs" },
  { key: "status", target: "status" },
  { key: "agentInstructions", target: "agentInstructions" },
  { key: "settings", target: "settings" },
];

export const WELCOME_STEP = TOUR_STEPS[0]!;

export const stepTitleKey = (step: TourStep) => `onboardingTour.steps.${step.key}.title`;
export const stepBodyKey = (step: TourStep) => `onboardingTour.steps.${step.key}.body`;
