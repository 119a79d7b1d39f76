// The 3D guide in Debian's Chromium with software WebGL, driven by a fake standard pad.
import { afterAll, beforeAll, expect, test } from "vitest";
import type { Page } from "playwright-core";
import { openSession, shotPath, type Session } from "./harness";
import { openGuide, probeInit, type ProbeWindow } from "../test-support/browserProbe";
import { pictureDifference, screenshotPixels, type Difference } from "../test-support/pictures";

let session: Session;
let page: Page;

beforeAll(async () => {
  session = await openSession({ width: 1040, height: 820, webgl: true, init: probeInit });
  page = session.page;
  await openGuide(page, session.url);
});
afterAll(async () => session?.close());

const REQUIRED = [0, 1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13, 14, 15];

async function framesDrawn(): Promise<number> {
  return page.evaluate(() => {
    const renderers = (window as unknown as ProbeWindow).__renderers;
    return renderers[renderers.length - 1].info.render.frame;
  });
}

async function waitFrames(count: number): Promise<void> {
  const target = (await framesDrawn()) + count;
  await page.waitForFunction(
    (n) => {
      const renderers = (window as unknown as ProbeWindow).__renderers;
      return renderers[renderers.length - 1].info.render.frame >= n;
    },
    target,
    { timeout: 60_000 },
  );
}

async function setButtons(indices: number[], pressed: boolean): Promise<void> {
  await page.evaluate(
    ({ indices, pressed }) => {
      for (const i of indices) {
        const button = (window as unknown as ProbeWindow).__pad.buttons[i];
        button.pressed = pressed;
        button.value = pressed ? 1 : 0;
      }
    },
    { indices, pressed },
  );
}

async function shot(name?: string): Promise<string> {
  const shell = page.locator(".controller-webgl-shell");
  const bytes = await shell.screenshot(name ? { path: shotPath(name) } : {});
  return bytes.toString("base64");
}

// Decodes both screenshots in the page and compares them pixel by pixel.
async function compare(a: string, b: string): Promise<Difference> {
  return pictureDifference(await page.evaluate(screenshotPixels, a), await page.evaluate(screenshotPixels, b));
}

// Where a point of the model lands in the box, with the camera and tilt the view sets up and
// the model turned to its front (yaw -0.2).
function project([x, y, z]: number[], width: number, height: number): [number, number] {
  const yaw = -0.2;
  const tilt = -0.27;
  const x1 = x * Math.cos(yaw) + z * Math.sin(yaw);
  const z1 = -x * Math.sin(yaw) + z * Math.cos(yaw);
  const p = [x1, y * Math.cos(tilt) - z1 * Math.sin(tilt), y * Math.sin(tilt) + z1 * Math.cos(tilt)];
  const eye = [0, 0.18, 10.6];
  const forward = [0, -0.46, -10.6];
  const length = Math.hypot(...forward);
  const f = forward.map((v) => v / length);
  const r = [1, 0, 0];
  const u = [r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]];
  const d = p.map((v, k) => v - eye[k]);
  const dot = (a: number[]) => a[0] * d[0] + a[1] * d[1] + a[2] * d[2];
  const depth = dot(f);
  const half = Math.tan((15 * Math.PI) / 180);
  const nx = dot(r) / (depth * half * (width / height));
  const ny = dot(u) / (depth * half);
  return [((nx + 1) / 2) * width, ((1 - ny) / 2) * height];
}

test("the canvas draws the model", async () => {
  const front = await shot("model3d-front.png");
  await page.evaluate(() => {
    document.querySelector<HTMLCanvasElement>(".controller-webgl-canvas canvas")!.style.visibility = "hidden";
  });
  const empty = await shot();
  await page.evaluate(() => {
    document.querySelector<HTMLCanvasElement>(".controller-webgl-canvas canvas")!.style.visibility = "";
  });
  const difference = await compare(front, empty);
  expect(difference.share).toBeGreaterThan(0.15);
  // The model sits in the middle of the box.
  expect(Math.abs(difference.cx - difference.width / 2)).toBeLessThan(difference.width * 0.15);
});

test("three.js registers its revision on load", async () => {
  const registered = await page.evaluate(() => (window as unknown as { __THREE__?: string }).__THREE__);
  expect(registered).toBe("185");
});

test("pressing A changes the picture where A sits", async () => {
  // Finish every required button first, so nothing pulses and only the press moves pixels.
  // Software rendering is slow, so all of them go down and up together; the capped frame
  // time lets every eased value settle within some twenty frames, however slow they are.
  await setButtons(REQUIRED, true);
  await waitFrames(3);
  await setButtons(REQUIRED, false);
  await page.waitForSelector(".next-control.done");
  await waitFrames(20);
  const before = await shot();
  const still = await compare(before, await shot());
  expect(still.changed).toBeLessThan(20);

  await setButtons([0], true);
  await waitFrames(20);
  const pressed = await shot("model3d-pressed-a.png");
  await setButtons([0], false);

  const difference = await compare(before, pressed);
  expect(difference.changed).toBeGreaterThan(200);
  const [ax, ay] = project([2.12, -0.2, 1.07], difference.width, difference.height);
  const where = `changes centred at (${difference.cx.toFixed(1)}, ${difference.cy.toFixed(1)}), A at (${ax.toFixed(1)}, ${ay.toFixed(1)})`;
  expect(Math.hypot(difference.cx - ax, difference.cy - ay), where).toBeLessThan(25);
});

test("the back switch turns the model", async () => {
  await waitFrames(20);
  const front = await shot();
  await page.getByRole("button", { name: "翻到背面" }).click();
  await page.waitForFunction(() => {
    const scenes = (window as unknown as ProbeWindow).__scenes;
    const root = scenes[scenes.length - 1].children.find((child) => child.type === "Group")!;
    return Math.abs(root.rotation.y - (Math.PI + 0.2)) < 0.002;
  }, undefined, { timeout: 60_000 });
  await waitFrames(5);
  const back = await shot("model3d-back.png");
  expect((await compare(front, back)).share).toBeGreaterThan(0.1);
  await page.getByRole("button", { name: "正面按键" }).click();
});

test("many frames of input make no new geometries or textures", async () => {
  const counts = () =>
    page.evaluate(() => {
      const renderers = (window as unknown as ProbeWindow).__renderers;
      const { geometries, textures } = renderers[renderers.length - 1].info.memory;
      return { geometries, textures, canvases: document.querySelectorAll("canvas").length };
    });
  // Hidden rings are first uploaded when first shown: show every part's ring once, then count.
  await setButtons([...Array(17).keys()], true);
  await waitFrames(4);
  await setButtons([...Array(17).keys()], false);
  await waitFrames(4);
  const before = await counts();
  expect(before.geometries).toBeGreaterThan(50);
  expect(before.textures).toBeGreaterThan(10);
  for (let step = 0; step < 12; step++) {
    await page.evaluate((k) => {
      const pad = (window as unknown as ProbeWindow).__pad;
      pad.axes = [Math.cos(k), Math.sin(k), -Math.sin(k), Math.cos(k)];
      pad.buttons.forEach((button, i) => {
        button.pressed = i === k % 17;
        button.value = i === 6 || i === 7 ? (k % 5) / 4 : button.pressed ? 1 : 0;
      });
    }, step);
    if (step === 4) await page.getByRole("button", { name: "翻到背面" }).click();
    if (step === 8) await page.getByRole("button", { name: "正面按键" }).click();
    await waitFrames(4);
  }
  expect(await counts()).toEqual(before);
});

test("a lost context shows its message", async () => {
  await page.evaluate(() => {
    const renderers = (window as unknown as ProbeWindow).__renderers;
    renderers[renderers.length - 1].getContext().getExtension("WEBGL_lose_context")!.loseContext();
  });
  const error = page.locator(".controller-webgl-error");
  await error.waitFor();
  expect(await error.textContent()).toBe("3D 渲染上下文已中断，请重新打开验机页。");
  expect(await page.locator(".controller-webgl-hint").count()).toBe(0);
});
