// The textures the model draws on canvases: letters, icons, the grip pattern and the ground
// shadow. Coordinates are fractions of the canvas size from the top-left corner.
import { CanvasTexture, RepeatWrapping, SRGBColorSpace } from "three";

const CANVAS_SIZE = 192;
const GRIP_CANVAS_SIZE = 128;

type Draw = (context: CanvasRenderingContext2D, size: number) => void;

function context2d(canvas: HTMLCanvasElement): CanvasRenderingContext2D {
  const context = canvas.getContext("2d");
  if (!context) throw new Error("Canvas 2D unavailable");
  return context;
}

export function createCanvasTexture(draw: Draw): CanvasTexture {
  const canvas = document.createElement("canvas");
  canvas.width = CANVAS_SIZE;
  canvas.height = CANVAS_SIZE;
  const context = context2d(canvas);
  context.clearRect(0, 0, CANVAS_SIZE, CANVAS_SIZE);
  draw(context, CANVAS_SIZE);
  const texture = new CanvasTexture(canvas);
  texture.colorSpace = SRGBColorSpace;
  texture.anisotropy = 4;
  return texture;
}

export function labelFontSize(text: string): number {
  const length = [...text].length;
  const factor = length <= 2 ? 0.66 : length <= 4 ? 0.34 : 0.28;
  return Math.round(CANVAS_SIZE * factor);
}

export function createLabelTexture(text: string, colour: string): CanvasTexture {
  return createCanvasTexture((context, size) => {
    context.font = `800 ${labelFontSize(text)}px Arial, sans-serif`;
    context.fillStyle = colour;
    context.textAlign = "center";
    context.textBaseline = "middle";
    context.fillText(text, size * 0.5, size * 0.54);
  });
}

export function createIconTexture(kind: string, colour = "#eef2ee"): CanvasTexture {
  return createCanvasTexture((context, size) => {
    const at = (v: number) => v * size;
    context.strokeStyle = colour;
    context.fillStyle = colour;
    context.lineWidth = at(0.075);
    context.lineCap = "round";
    context.lineJoin = "round";
    if (kind === "view") {
      context.strokeRect(at(0.22), at(0.36), at(0.39), at(0.34));
      context.strokeRect(at(0.39), at(0.22), at(0.39), at(0.34));
    } else if (kind === "menu") {
      for (const y of [0.3, 0.5, 0.7]) {
        context.beginPath();
        context.moveTo(at(0.24), at(y));
        context.lineTo(at(0.76), at(y));
        context.stroke();
      }
    } else if (kind === "share") {
      context.beginPath();
      context.moveTo(at(0.5), at(0.2));
      context.lineTo(at(0.5), at(0.62));
      context.moveTo(at(0.33), at(0.38));
      context.lineTo(at(0.5), at(0.2));
      context.lineTo(at(0.67), at(0.38));
      context.stroke();
      context.strokeRect(at(0.25), at(0.57), at(0.5), at(0.22));
    } else {
      context.lineWidth = at(0.065);
      context.beginPath();
      context.moveTo(at(0.25), at(0.24));
      context.bezierCurveTo(at(0.38), at(0.26), at(0.45), at(0.38), at(0.5), at(0.48));
      context.bezierCurveTo(at(0.55), at(0.38), at(0.62), at(0.26), at(0.75), at(0.24));
      context.moveTo(at(0.24), at(0.74));
      context.bezierCurveTo(at(0.36), at(0.58), at(0.42), at(0.52), at(0.5), at(0.48));
      context.bezierCurveTo(at(0.58), at(0.52), at(0.64), at(0.58), at(0.76), at(0.74));
      context.stroke();
    }
  });
}

export function createGripBumpTexture(): CanvasTexture {
  const canvas = document.createElement("canvas");
  canvas.width = GRIP_CANVAS_SIZE;
  canvas.height = GRIP_CANVAS_SIZE;
  const context = context2d(canvas);
  context.fillStyle = "#777";
  context.fillRect(0, 0, GRIP_CANVAS_SIZE, GRIP_CANVAS_SIZE);
  context.fillStyle = "#b4b4b4";
  for (let r = 0; r < 8; r++) {
    const shift = r % 2 === 0 ? 0 : 8;
    for (let c = 0; c < 8; c++) {
      context.beginPath();
      context.arc(16 * c + 8 + shift, 16 * r + 8, 3.2, 0, Math.PI * 2);
      context.fill();
    }
  }
  const texture = new CanvasTexture(canvas);
  texture.wrapS = RepeatWrapping;
  texture.wrapT = RepeatWrapping;
  texture.repeat.set(2.6, 4.8);
  return texture;
}

export function createShadowTexture(): CanvasTexture {
  return createCanvasTexture((context, size) => {
    const half = size / 2;
    const gradient = context.createRadialGradient(half, half, 0, half, half, half);
    gradient.addColorStop(0, "rgba(24,35,27,.32)");
    gradient.addColorStop(0.5, "rgba(24,35,27,.14)");
    gradient.addColorStop(1, "rgba(24,35,27,0)");
    context.fillStyle = gradient;
    context.fillRect(0, 0, size, size);
  });
}
