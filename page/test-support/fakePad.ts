// The scripted gamepad of the tests, the browser tests and the frame-time scripts. Both
// installers are self-contained, so that a browser page can run them as init scripts from
// their source text (`(${installFakePad})()`), and a jsdom test can call them directly.

export interface FakePad {
  index: number;
  id: string;
  mapping: string;
  connected: boolean;
  timestamp: number;
  axes: number[];
  buttons: { pressed: boolean; touched?: boolean; value: number }[];
  vibrationActuator?: { playEffect?: (type: string, params: Record<string, number>) => Promise<unknown> };
}

export interface FakePadWindow {
  // The pad the installer made, and the list navigator.getGamepads hands out; a test may
  // replace the list (a gap, a second pad) or move the pad as a player would.
  __pad: FakePad;
  __pads: (FakePad | null)[];
}

export interface FakePadKit {
  pad: FakePad;
  // Another standard pad of 17 buttons, with the given fields replaced.
  newPad(over?: Partial<FakePad>): FakePad;
}

// An Xbox pad with standard mapping in the first of four slots, as the browser lists it.
export function installFakePad(): FakePadKit {
  const newPad = (over: Partial<FakePad> = {}): FakePad => ({
    index: 0,
    id: "Xbox Wireless Controller (STANDARD GAMEPAD Vendor: 045e Product: 0b12)",
    mapping: "standard",
    connected: true,
    timestamp: 0,
    axes: [0, 0, 0, 0],
    buttons: Array.from({ length: 17 }, () => ({ pressed: false, touched: false, value: 0 })),
    ...over,
  });
  const pad = newPad();
  const w = window as unknown as FakePadWindow;
  w.__pad = pad;
  w.__pads = [pad, null, null, null];
  Object.defineProperty(Navigator.prototype, "getGamepads", { configurable: true, value: () => w.__pads });
  return { pad, newPad };
}

export interface FrameClockWindow {
  // Runs the frames requested so far, `dt` milliseconds after the last.
  __frame(dt: number): void;
  __pendingFrames(): number;
}

// Animation frames that run only when the test calls __frame, and performance.now() on the
// same clock, which starts at 1000 ms.
export function installFrameClock(): void {
  const w = window as unknown as FrameClockWindow;
  let now = 1000;
  let nextId = 1;
  const queue = new Map<number, FrameRequestCallback>();
  window.requestAnimationFrame = (cb) => {
    queue.set(nextId, cb);
    return nextId++;
  };
  window.cancelAnimationFrame = (id) => void queue.delete(id);
  performance.now = () => now;
  w.__frame = (dt: number) => {
    now += dt;
    const due = [...queue.values()];
    queue.clear();
    for (const cb of due) cb(now);
  };
  w.__pendingFrames = () => queue.size;
}
