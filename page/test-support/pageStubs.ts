// Scripts that the browser tests and the style proof run in the page before its own, from
// their source text: each is self-contained.

export interface ShellScene {
  // A list of controllers, the text a failed scan rejects with, or null for a scan that
  // never answers.
  scan: unknown[] | string | null;
  // Lookup answers by serial: a record, or the text a failed lookup rejects with; a serial
  // without one never answers.
  lookups?: Record<string, unknown>;
  // The vibration run: played, refused, or never ending ("hang", or absent).
  vibration?: "played" | "reject" | "hang";
}

// The shell's bridge answering every call from `scene`; the calls are kept in window.__calls.
export function stubShellScene(scene: ShellScene): void {
  const calls: { command: string; args: unknown }[] = [];
  const w = window as unknown as Record<string, unknown>;
  w.__calls = calls;
  w.__TESSALY_SHELL__ = {
    invoke(command: string, args: { serial?: string } = {}) {
      calls.push({ command, args });
      let answer: unknown;
      if (command === "scan_controllers") answer = scene.scan;
      else if (command === "lookup_warranty") answer = scene.lookups?.[args.serial ?? ""];
      else if (command === "test_controller_vibration" && scene.vibration === "played") {
        answer = {
          status: "played",
          method: "windows_xinput",
          message: "已通过 Windows XInput 依次驱动左、右马达，请以实际体感确认。",
        };
      } else if (command === "test_controller_vibration" && scene.vibration === "reject") {
        answer = "Windows XInput 没有检测到可震动的手柄";
      }
      if (answer === undefined || answer === null) return new Promise(() => {});
      return typeof answer === "string" ? Promise.reject(answer) : Promise.resolve(answer);
    },
  };
}

// The init script that stubs the bridge with `scene`.
export function shellSceneScript(scene: ShellScene): string {
  return `(${stubShellScene})(${JSON.stringify(scene)})`;
}

// No WebGL at all: the 3D guide shows its error layer and costs nothing per frame.
export function refuseWebgl(): void {
  const getContext = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (this: HTMLCanvasElement, kind: string, ...rest: unknown[]) {
    if (kind === "webgl" || kind === "webgl2") return null;
    return (getContext as (...a: unknown[]) => unknown).call(this, kind, ...rest);
  } as typeof getContext;
}
