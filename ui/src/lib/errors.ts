// Turns whatever a failed call threw into a message fit to show the user.
export function errorMessageOf(error: unknown, fallback: string): string {
  if (error instanceof Error) return error.message !== "" ? error.message : fallback;
  // Host commands reject with the error string itself.
  if (typeof error === "string") return error.trim() !== "" ? error : fallback;
  if (typeof error === "object" && error !== null && "message" in error) {
    const message = (error as { message: unknown }).message;
    if (typeof message === "string" && message.trim() !== "") return message;
  }
  return fallback;
}
