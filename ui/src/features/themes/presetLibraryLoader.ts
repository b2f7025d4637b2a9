// The built-in preset library is big (428 presets with the Gogh schemes): it is its own chunk,
// loaded the first time something needs it and then kept.
export type PresetLibrary = typeof import("./presets");

let pending: Promise<PresetLibrary> | null = null;

export function loadPresetLibrary(): Promise<PresetLibrary> {
  pending ??= import("./presets").catch((error: unknown) => {
    pending = null;
    throw error;
  });
  return pending;
}
