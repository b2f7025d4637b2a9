// The provider pages that the application menu's Cool Stuff items and the AI Help key guide open
// in the default browser.

export interface CoolStuffLink {
  label: string;
  url: string;
}

export interface CoolStuffEntry extends CoolStuffLink {
  id: string;
}

export const COOL_STUFF_LINKS: readonly CoolStuffEntry[] = [
  { id: "cool-stuff-ai-openrouter", label: "OpenRouter", url: "https://openrouter.ai/" },
  { id: "cool-stuff-ai-openai-sharing", label: "OpenAI data sharing", url: "https://platform.openai.com/settings/organization/data-controls/sharing" },
  { id: "cool-stuff-ai-nvidia-build", label: "NVIDIA Build", url: "https://build.nvidia.com/" },
  { id: "cool-stuff-ai-groq", label: "Groq", url: "https://groq.com/" },
  { id: "cool-stuff-ai-mistral", label: "Mistral", url: "https://mistral.ai/" },
];

/** The Cool Stuff link of a menu item id; none for another id. */
export function coolStuffLink(menuId: string): CoolStuffLink | null {
  const entry = COOL_STUFF_LINKS.find((link) => link.id === menuId);
  return entry ? { label: entry.label, url: entry.url } : null;
}
