// The frame under test with the shell's bridge stubbed: every call is kept, unanswered, until
// the test settles or refuses it; timers are fake and storage starts empty. For the tests
// that render AppShell; each of them puts diagnosticsPanelStub in place of the functional-check
// tab itself, as vi.mock only takes effect in the test file.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, vi } from "vitest";
import { AppShell } from "../src/AppShell";
import type { DiagnosticsPanelProps } from "../src/diagnostics/DiagnosticsPanel";
import type { DetectedController } from "../src/identity/types";

export interface Call {
  command: string;
  args: Record<string, unknown>;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

// Every call of the current test, in order.
export const calls: Call[] = [];
export const scans = () => calls.filter((c) => c.command === "scan_controllers");
export const lookups = () => calls.filter((c) => c.command === "lookup_warranty");
export const lastScan = () => scans()[scans().length - 1];
export const lastLookup = () => lookups()[lookups().length - 1];

export async function settle(call: Call, value: unknown) {
  await act(async () => call.resolve(value));
}
export async function refuse(call: Call, error: unknown) {
  await act(async () => call.reject(error));
}
export async function advance(ms: number) {
  await act(async () => {
    await vi.advanceTimersByTimeAsync(ms);
  });
}
export async function click(name: string) {
  await act(async () => fireEvent.click(screen.getByRole("button", { name })));
}

export const pill = () => document.querySelector(".connection-pill") as HTMLElement;
export const steps = () => [...document.querySelectorAll(".step")].map((s) => s.className);
export const warranty = () => document.querySelector(".warranty-card") as HTMLElement;
export const identityCard = () => document.querySelector(".identity-card") as HTMLElement;
// What the mocked functional-check tab was handed (it prints its props).
export const diagnosticsInputs = () =>
  JSON.parse(screen.getByTestId("diagnostics").textContent ?? "{}") as DiagnosticsPanelProps;

// Renders the frame and answers its first scan with `list`.
export async function startWith(list: DetectedController[]) {
  render(<AppShell />);
  await settle(scans()[0], list);
}

// Registers the set-up and the clean-up of every test in the calling file.
export function stubShellPerTest(): void {
  beforeEach(() => {
    vi.useFakeTimers();
    calls.length = 0;
    window.__TESSALY_SHELL__ = {
      invoke: (command, args) =>
        new Promise((resolve, reject) => calls.push({ command, args, resolve, reject })),
    };
    localStorage.clear();
  });

  afterEach(() => {
    cleanup();
    vi.useRealTimers();
    delete window.__TESSALY_SHELL__;
    vi.restoreAllMocks();
  });
}
