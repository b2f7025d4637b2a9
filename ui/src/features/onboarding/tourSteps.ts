// The guided tour's eight steps: the element each points at, and its title and body in English
// (the translation tables hold the other languages under the step's key).

export interface TourStep {
  /** The translation key's step name. */
  key: string;
  /** The `data-onboarding-target` the step points at; none for the centred welcome card. */
  target: string | null;
  title: string;
  body: string;
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    key: "welcome",
    target: null,
    title: "Why Marrowlark exists",
    body:
      "Marrowlark came into existence because I wanted normal buttons I could click instead of keyboard combinations to memorize. It grew into AI command generation and a way for ChatGPT and other agents to control multiple terminal tabs while I can still watch them work in real time. I also love tweaking themes and effects, including pleasant TV-static backgrounds, and making new ones by describing them in plain language. Other people liked it, so I released it. Use the Feedback button to send your ideas or complaints!",
  },
  {
    key: "presets",
    target: "presets",
    title: "Preset buttons paste saved commands",
    body:
      "Use presets for commands or text you type often. Fresh installs include safe starter commands like listing files, checking Git status, and an SSH template you can edit before sending.",
  },
  {
    key: "leftDock",
    target: "left-dock",
    title: "The left dock is for longer shortcuts",
    body: "Keep SSH commands, project setup snippets, or other longer saved text here when you do not want the top bar crowded.",
  },
  {
    key: "terminal",
    target: "terminal",
    title: "This is still a real terminal",
    body: "Presets type into the active tab, but you can keep using the shell normally for interactive commands, copy and paste, and full-screen tools.",
  },
  {
    key: "tabs",
    target: "tabs",
    title: "Tabs and panes organize jobs",
    body: "Open tabs for separate work, rename them, then use the layout controls to show panes side by side, stacked, or in a grid.",
  },
  {
    key: "status",
    target: "status",
    title: "Status controls stay close to the work",
    body: "The bottom bar shows renderer, size, tab, zoom, feedback, AI Help, and agent instruction controls without covering the terminal.",
  },
  {
    key: "agentInstructions",
    target: "agentInstructions",
    title: "Let an AI agent see and control tabs",
    body:
      "Click Agent Inst., then paste the copied instructions into Codex CLI, Claude Code, Gemini CLI, or another agent. It can read terminal tabs, type into them, and make its work fully visible in Marrowlark.",
  },
  {
    key: "settings",
    target: "settings",
    title: "Replay this any time",
    body: "Open Settings, Advanced, App Tour to run this guide again after you change layouts or want a quick refresher.",
  },
];

export const WELCOME_STEP = TOUR_STEPS[0]!;

export const stepTitleKey = (step: TourStep) => `onboardingTour.steps.${step.key}.title`;
export const stepBodyKey = (step: TourStep) => `onboardingTour.steps.${step.key}.body`;
