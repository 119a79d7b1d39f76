// Screenshots compared pixel by pixel, for the browser tests and the style proof.

export interface Picture {
  width: number;
  height: number;
  // The RGB bytes, row by row, as base64.
  rgb: string;
}

export interface Difference {
  // Pixels with a channel more than 24 apart: their number, share and centre.
  share: number;
  changed: number;
  cx: number;
  cy: number;
  width: number;
  height: number;
}

// Runs in the page (page.evaluate): a PNG screenshot, given as base64, decoded.
export async function screenshotPixels(png: string): Promise<Picture> {
  const image = new Image();
  image.src = `data:image/png;base64,${png}`;
  await image.decode();
  const canvas = document.createElement("canvas");
  canvas.width = image.width;
  canvas.height = image.height;
  const context = canvas.getContext("2d")!;
  context.drawImage(image, 0, 0);
  const { data } = context.getImageData(0, 0, image.width, image.height);
  let text = "";
  for (let k = 0; k < data.length; k += 4) text += String.fromCharCode(data[k], data[k + 1], data[k + 2]);
  return { width: image.width, height: image.height, rgb: btoa(text) };
}

// Two pictures of one size; a picture of another size counts as changed everywhere.
export function pictureDifference(a: Picture, b: Picture): Difference {
  const { width, height } = a;
  if (b.width !== width || b.height !== height) return { share: 1, changed: width * height, cx: -1, cy: -1, width, height };
  const [p, q] = [Buffer.from(a.rgb, "base64"), Buffer.from(b.rgb, "base64")];
  let changed = 0;
  let sx = 0;
  let sy = 0;
  for (let k = 0; k < p.length; k += 3) {
    const delta = Math.max(Math.abs(p[k] - q[k]), Math.abs(p[k + 1] - q[k + 1]), Math.abs(p[k + 2] - q[k + 2]));
    if (delta > 24) {
      changed++;
      sx += (k / 3) % width;
      sy += Math.floor(k / 3 / width);
    }
  }
  return {
    share: changed / (width * height),
    changed,
    cx: changed ? sx / changed : -1,
    cy: changed ? sy / changed : -1,
    width,
    height,
  };
}
