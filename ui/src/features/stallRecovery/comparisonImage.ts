// The picture a vision model compares: the older screenshot above the newer one, each labelled.
const MARGIN = 20;
const EXTRA_WIDTH = 2 * MARGIN;
// Room for the two labels and the gaps around the two screenshots.
const EXTRA_HEIGHT = 126;
const FIRST_LABEL_BASELINE = 38;
const FIRST_IMAGE_TOP = 48;
const SECOND_LABEL_OFFSET = 84;
const SECOND_IMAGE_OFFSET = 94;
const BACKGROUND = "#111111";
const TEXT_COLOUR = "#f0f0f0";
const FONT = '15px "Segoe UI", sans-serif';

function loadImage(dataUrl: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const image = new Image();
    image.onload = () => resolve(image);
    image.onerror = () => reject(new Error("Could not decode terminal screenshot."));
    image.src = dataUrl;
  });
}

export async function compareScreenshots(older: string, newer: string, elapsedSeconds: number): Promise<string> {
  const [before, after] = await Promise.all([loadImage(older), loadImage(newer)]);
  const width = Math.max(1, before.naturalWidth, after.naturalWidth);
  const height = Math.max(1, before.naturalHeight, after.naturalHeight);
  const canvas = document.createElement("canvas");
  canvas.width = width + EXTRA_WIDTH;
  canvas.height = 2 * height + EXTRA_HEIGHT;
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Could not build the idle-detection comparison image.");
  context.fillStyle = BACKGROUND;
  context.fillRect(0, 0, canvas.width, canvas.height);
  context.imageSmoothingEnabled = false;
  context.font = FONT;
  context.fillStyle = TEXT_COLOUR;
  context.fillText(`Earlier (${elapsedSeconds}s before)`, MARGIN, FIRST_LABEL_BASELINE);
  context.drawImage(before, MARGIN, FIRST_IMAGE_TOP);
  context.fillText("Latest", MARGIN, height + SECOND_LABEL_OFFSET);
  context.drawImage(after, MARGIN, height + SECOND_IMAGE_OFFSET);
  return canvas.toDataURL("image/png");
}
