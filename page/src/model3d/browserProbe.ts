// For the browser tests and the frame-time script only; the page never imports this.
// `probeInit` runs in the page before its scripts: it stubs the shell bridge, puts one fake
// standard pad behind navigator.getGamepads, and keeps the renderers and scenes that
// three.js announces to its developer-tools hook, which exists only when someone sets it.
import type { Page } from "playwright-core";

export interface ProbeWindow {
  __pad: {
    axes: number[];
    buttons: { pressed: boolean; touched: boolean; value: number }[];
  };
  __renderers: {
    info: { memory: { geometries: number; textures: number }; render: { frame: number } };
    getContext(): WebGL2RenderingContext;
  }[];
  __scenes: { children: { type: string; rotation: { y: number } }[] }[];
}

export function probeInit(): void {
  const w = window as unknown as ProbeWindow & Record<string, unknown>;
  w.__TESSALY_SHELL__ = { invoke: () => Promise.resolve([]) };
  const pad = {
    index: 0,
    id: "Xbox Wireless Controller (STANDARD GAMEPAD Vendor: 045e Product: 0b12)",
    mapping: "standard",
    connected: true,
    timestamp: 0,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
  };
  w.__pad = pad;
  Object.defineProperty(navigator, "getGamepads", { value: () => [pad, null, null, null], configurable: true });
  w.__renderers = [];
  w.__scenes = [];
  const hook = new EventTarget();
  hook.addEventListener("observe", (event) => {
    const detail = (event as CustomEvent).detail;
    if (detail?.isScene) w.__scenes.push(detail);
    else if (detail?.info && detail?.domElement) w.__renderers.push(detail);
  });
  w.__THREE_DEVTOOLS__ = hook;
}

// Opens the functional-check tab, starts the check and waits for the first drawn frames.
export async function openGuide(page: Page, url: string): Promise<void> {
  await page.goto(url);
  await page.getByRole("button", { name: "按键与摇杆" }).click();
  await page.getByRole("button", { name: "开始验机" }).click();
  await page.waitForSelector(".controller-webgl-canvas canvas");
  await page.waitForFunction(() => {
    const renderers = (window as unknown as ProbeWindow).__renderers;
    return renderers.length > 0 && renderers[renderers.length - 1].info.render.frame > 10;
  });
}
