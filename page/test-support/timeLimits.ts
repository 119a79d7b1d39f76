// For tests only: the time limit of tests whose own work is heavy, sized for a machine that is
// busy with other work too, as a user's often is. There vitest's default 5 s does not hold:
// building the whole 3D scene in jsdom (every geometry, texture and material), rendering the
// whole frame or a panel, or extruding the body takes 0.5–2.5 s on an idle 8-core machine and
// 5–18 s with 24 busy loops beside the suite. The limit still ends a test that hangs.
import { vi } from "vitest";

export const HEAVY_WORK_MS = 30_000;

// For a file each of whose tests (or hooks) does such work.
export function allowHeavyWork(): void {
  vi.setConfig({ testTimeout: HEAVY_WORK_MS, hookTimeout: HEAVY_WORK_MS });
}
