// For the browser tests and the frame-time script only; the page never imports this.
// `probeInit` is the list of scripts that run in the page before its own: the shell bridge
// stubbed, the fake standard pad behind navigator.getGamepads, and a keeper of the renderers
// and scenes that three.js announces to its developer-tools hook, which exists only when
// someone sets it.
import type { Page } from "playwright-core";
import { installFakePad, type FakePadWindow } from "./fakePad";

export interface ProbeWindow extends FakePadWindow {
  __renderers: {
    info: { memory: { geometries: number; textures: number }; render: { frame: number } };
    getContext(): WebGL2RenderingContext;
  }[];
  __scenes: { children: { type: string; rotation: { y: number } }[] }[];
}

function keepRenderers(): void {
  const w = window as unknown as ProbeWindow & Record<string, unknown>;
  w.__TESSALY_SHELL__ = { invoke: () => Promise.resolve([]) };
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

export const probeInit = [`(${installFakePad})()`, keepRenderers];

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
