// Whether this page may still store or send its configuration. A window whose views could not
// render the configuration stops for good (until the page reloads): the configuration that broke
// it must not reach the file, nor the other windows.
let stopped = false;

export function stopConfigWrites(): void {
  stopped = true;
}

export function configWritesStopped(): boolean {
  return stopped;
}

/** Tests start every case with writes allowed again. */
export function allowConfigWritesForTests(): void {
  stopped = false;
}
