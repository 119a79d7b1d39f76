// The page half of the frame-time figures in the real window: runs as a script the shell adds
// before the page's own (after installFakePad), so it is self-contained. It opens the
// functional-check tab, starts the check, lets the 3D guide draw, then records the time
// between animation frames for `seconds`; after that it presses buttons of the fake pad for
// `pressMs` each, one at a time, and notes whether the tab showed each press and counted it.
// The result goes to the shell as the command "frame_probe_report".

export interface WindowProbeOptions {
  warmUpSeconds: number;
  seconds: number;
  pressMs: number;
  // Standard-mapping indices of the buttons pressed, in order.
  presses: number[];
}

export interface WindowProbeReport {
  pressMs: number;
  frames: number;
  medianMs: number;
  p95Ms: number;
  maxMs: number;
  guideDrawing: boolean;
  presses: { index: number; shownPressed: boolean; counted: boolean }[];
  error?: string;
}

export function measureInWindow(options: WindowProbeOptions): void {
  const sleep = (ms: number) => new Promise<void>((done) => setTimeout(done, ms));
  const until = async (test: () => boolean, ms: number, what: string) => {
    const end = performance.now() + ms;
    while (!test()) {
      if (performance.now() > end) throw new Error(`no ${what} within ${ms} ms`);
      await sleep(50);
    }
  };
  const button = (text: string) =>
    [...document.querySelectorAll("button")].find((b) => b.textContent === text) ?? null;
  const tile = (label: string) =>
    [...document.querySelectorAll(".button-test")].find((t) => t.querySelector("strong")?.textContent === label) ?? null;
  const pick = (sorted: number[], q: number) => sorted[Math.min(sorted.length - 1, Math.floor(sorted.length * q))];
  const pad = (window as unknown as { __pad: { buttons: { pressed: boolean; value: number }[] } }).__pad;
  const LABELS: Record<number, string> = { 0: "A", 1: "B", 2: "X", 3: "Y", 4: "LB", 5: "RB", 8: "查看键", 9: "菜单键" };

  const run = async (): Promise<WindowProbeReport> => {
    await until(() => button("按键与摇杆") !== null, 30_000, "tab button");
    button("按键与摇杆")!.click();
    await until(() => button("开始验机") !== null, 10_000, "start button");
    button("开始验机")!.click();
    await until(() => document.querySelector(".controller-webgl-canvas canvas") !== null, 30_000, "3D canvas");
    await until(() => tile("A") !== null, 30_000, "adopted pad");
    await sleep(options.warmUpSeconds * 1000);

    const intervals: number[] = [];
    await new Promise<void>((done) => {
      let last = 0;
      const end = performance.now() + options.seconds * 1000;
      const step = (now: number) => {
        if (last) intervals.push(now - last);
        last = now;
        if (now < end) requestAnimationFrame(step);
        else done();
      };
      requestAnimationFrame(step);
    });
    const sorted = intervals.slice().sort((a, b) => a - b);

    const presses: WindowProbeReport["presses"] = [];
    for (const index of options.presses) {
      const target = tile(LABELS[index]);
      let shownPressed = false;
      const watch = new MutationObserver(() => {
        if (target?.classList.contains("pressed")) shownPressed = true;
      });
      if (target) watch.observe(target, { attributes: true, attributeFilter: ["class"] });
      pad.buttons[index] = { pressed: true, value: 1 };
      await sleep(options.pressMs);
      pad.buttons[index] = { pressed: false, value: 0 };
      // Long enough for a frame of several hundred milliseconds to take the release.
      await sleep(1500);
      watch.disconnect();
      presses.push({ index, shownPressed, counted: target?.classList.contains("complete") === true });
    }
    return {
      pressMs: options.pressMs,
      frames: intervals.length,
      medianMs: pick(sorted, 0.5),
      p95Ms: pick(sorted, 0.95),
      maxMs: sorted[sorted.length - 1],
      guideDrawing: document.querySelector(".controller-webgl-error") === null,
      presses,
    };
  };

  const report = (value: unknown) =>
    (window as unknown as { __TESSALY_SHELL__: { invoke(c: string, a: unknown): Promise<unknown> } }).__TESSALY_SHELL__.invoke(
      "frame_probe_report",
      value,
    );
  run().then(report, (error) => report({ error: String(error) }));
}
