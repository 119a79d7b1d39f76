// The functional check's state: what the tab shows, the sampling loop that feeds it, the two
// timed tests and the vibration step. Button edges, trigger extremes and test samples are
// taken on every frame in a holder React never sees; the display is republished at most
// every 32 ms, and lists and results only when they change.
import { useCallback, useEffect, useRef, useState } from "react";
import { errorText, invoke } from "../bridge";
import {
  REQUIRED_BUTTONS,
  copySnapshot,
  newDriftSampling,
  newRangeSampling,
  overallVerdict,
  pairVerdict,
  pickGamepad,
  triggerPassed,
  type DriftResult,
  type GamepadSnapshot,
  type OverallVerdict,
  type RangeResult,
  type ResultPair,
  type TriggerExtremes,
  type Verdict,
} from "./measurements";
import {
  adopt,
  clearBookkeeping,
  dropAdoption,
  newCheckState,
  newFrameEvents,
  sampleGamepad,
  type CheckState,
} from "./sampler";

export type VibrationState = "idle" | "sending" | "awaiting" | "unsupported" | "confirmed" | "failed";

export interface VibrationStep {
  state: VibrationState;
  // The line under the vibration button; empty shows none.
  text: string;
}

// One timed test (centring or range): sampling with `remaining` seconds left, or done.
export interface TimedTest<T extends { verdict: Verdict }> {
  running: boolean;
  remaining: number;
  result: ResultPair<T> | null;
}

export interface FunctionalCheck {
  // Display state; a change redraws the tab.
  started: boolean;
  snapshot: GamepadSnapshot | null;
  statusText: string;
  completedButtons: number[];
  triggerExtremes: TriggerExtremes;
  drift: TimedTest<DriftResult>;
  range: TimedTest<RangeResult>;
  vibration: VibrationStep;
  // Derived from the display state on every redraw.
  requiredDone: number;
  ltPassed: boolean;
  rtPassed: boolean;
  triggersPassed: number;
  rangeVerdict: Verdict | null;
  overall: OverallVerdict;
  timedTestRunning: boolean;
  // The operations the tab's buttons start.
  startCheck(): void;
  resetResults(): void;
  startDriftTest(): void;
  startRangeTest(): void;
  runVibrationStep(): Promise<void>;
  confirmVibration(answer: "confirmed" | "failed"): void;
}

const STATUS_BEFORE_START = "点击开始后，再按一下手柄 A 键唤醒输入通道。";
const STATUS_STARTED = "正在等待输入通道，请按一下手柄 A 键。";
const STATUS_USB_ONLY = "USB 序列号已经识别，但输入通道尚未出现。请按一下 A 键。";
const STATUS_NO_CABLE = "请用数据线连接手柄，然后按一下 A 键。";
const STATUS_READY = "输入通道已连接，按下面的项目逐项操作。";
const STATUS_NONSTANDARD = "手柄未采用标准映射，按键名称可能与实际位置不一致。";
const VIBRATION_NO_CHANNEL = "当前系统没有提供可用的震动输出通道。";
const VIBRATION_ACCEPTED = "系统已接受震动命令，请以实际体感确认，不能只看接口返回值。";

const DRIFT_MS = 3000;
const RANGE_MS = 8000;
const PUBLISH_MS = 32;

const NO_BUTTONS: number[] = [];
const NOT_RUN: TimedTest<never> = { running: false, remaining: 0, result: null };
const NOT_VIBRATED: VibrationStep = { state: "idle", text: "" };

function freshExtremes(): TriggerExtremes {
  return { min: [1, 1], max: [0, 0] };
}

function sampling(ms: number): TimedTest<never> {
  return { running: true, remaining: ms / 1000, result: null };
}

function finished<T extends { verdict: Verdict }>(result: ResultPair<T>): TimedTest<T> {
  return { running: false, remaining: 0, result };
}

// The countdown of a test still sampling; an unchanged value keeps the same object.
function countedDown<T extends { verdict: Verdict }>(endsAt: number, t: number) {
  const remaining = Math.max(0, (endsAt - t) / 1000);
  return (test: TimedTest<T>): TimedTest<T> => (test.remaining === remaining ? test : { ...test, remaining });
}

function isPlayed(value: unknown): value is { status: "played"; message?: unknown } {
  return typeof value === "object" && value !== null && (value as { status?: unknown }).status === "played";
}

// Created on the first render and kept for the component's life, outside React's state.
function useHolder<T>(create: () => T): T {
  const ref = useRef<T | null>(null);
  if (ref.current === null) ref.current = create();
  return ref.current;
}

export function useFunctionalCheck(usbConnected: boolean): FunctionalCheck {
  const [started, setStarted] = useState(false);
  const [snapshot, setSnapshot] = useState<GamepadSnapshot | null>(null);
  const [statusText, setStatusText] = useState(STATUS_BEFORE_START);
  const [completedButtons, setCompletedButtons] = useState<number[]>(NO_BUTTONS);
  const [triggerExtremes, setTriggerExtremes] = useState<TriggerExtremes>(freshExtremes);
  const [drift, setDrift] = useState<TimedTest<DriftResult>>(NOT_RUN);
  const [range, setRange] = useState<TimedTest<RangeResult>>(NOT_RUN);
  const [vibration, setVibration] = useState<VibrationStep>(NOT_VIBRATED);

  // Frame-rate state: read and written by the sampling loop, never a reason to redraw.
  const check: CheckState = useHolder(newCheckState);
  // What was last handed to React, so that an unchanged frame schedules no update.
  const shown = useHolder<{ snapshot: GamepadSnapshot | null; status: string }>(() => ({
    snapshot: null,
    status: STATUS_BEFORE_START,
  }));

  const showSnapshot = useCallback(
    (next: GamepadSnapshot | null) => {
      if (next === null && shown.snapshot === null) return;
      shown.snapshot = next;
      setSnapshot(next);
    },
    [shown],
  );
  const showStatus = useCallback(
    (text: string) => {
      if (shown.status === text) return;
      shown.status = text;
      setStatusText(text);
    },
    [shown],
  );

  const resetResults = useCallback(() => {
    clearBookkeeping(check);
    setCompletedButtons(NO_BUTTONS);
    setTriggerExtremes(freshExtremes());
    setDrift(NOT_RUN);
    setRange(NOT_RUN);
    setVibration(NOT_VIBRATED);
  }, [check]);

  const startCheck = () => {
    resetResults();
    setStarted(true);
    showStatus(STATUS_STARTED);
  };

  // The sampling loop. A change of usbConnected replaces the loop (its waiting text depends
  // on it); bookkeeping, the adopted pad and a running test live in `check` and carry over.
  useEffect(() => {
    if (!started) return;
    const loop = { handle: 0, lastPublish: 0, cancelled: false };
    const events = newFrameEvents();
    const sampleFrame = (t: number) => {
      if (loop.cancelled) return;
      const pad = pickGamepad(check.chosenIndex);
      if (!pad) {
        dropAdoption(check);
        showSnapshot(null);
        showStatus(usbConnected ? STATUS_USB_ONLY : STATUS_NO_CABLE);
        loop.handle = requestAnimationFrame(sampleFrame);
        return;
      }
      const adoption = adopt(check, pad);
      if (adoption !== "same") {
        if (adoption === "switched") resetResults();
        showStatus(pad.mapping === "standard" ? STATUS_READY : STATUS_NONSTANDARD);
      }
      const snap = sampleGamepad(check, pad, t, events);
      if (events.completedGrew) setCompletedButtons(Array.from(check.buttons.completedSet));
      if (events.driftEnded) setDrift(finished(events.driftEnded));
      if (events.rangeEnded) setRange(finished(events.rangeEnded));
      if (t - loop.lastPublish >= PUBLISH_MS) {
        loop.lastPublish = t;
        showSnapshot(copySnapshot(snap));
        setTriggerExtremes({
          min: [check.triggerMin[0], check.triggerMin[1]],
          max: [check.triggerMax[0], check.triggerMax[1]],
        });
        if (check.drift) setDrift(countedDown(check.drift.endsAt, t));
        if (check.range) setRange(countedDown(check.range.endsAt, t));
      }
      loop.handle = requestAnimationFrame(sampleFrame);
    };
    loop.handle = requestAnimationFrame(sampleFrame);
    return () => {
      loop.cancelled = true;
      cancelAnimationFrame(loop.handle);
    };
  }, [started, usbConnected, check, resetResults, showSnapshot, showStatus]);

  // At most one timed test samples at a time, and only while a pad is shown.
  const startDriftTest = () => {
    if (!shown.snapshot || check.range) return;
    check.drift = newDriftSampling(performance.now() + DRIFT_MS);
    setDrift(sampling(DRIFT_MS));
  };

  const startRangeTest = () => {
    if (!shown.snapshot || check.drift) return;
    check.range = newRangeSampling(performance.now() + RANGE_MS);
    setRange(sampling(RANGE_MS));
  };

  // The outcome is applied whenever it arrives, also after a reset in between: the motors
  // did run, and the user is about to say whether they felt it.
  const runVibrationStep = async () => {
    const pad = pickGamepad(check.chosenIndex);
    if (!pad) return;
    setVibration({ state: "sending", text: "" });
    try {
      const outcome = await invoke("test_controller_vibration");
      if (isPlayed(outcome)) {
        setVibration({ state: "awaiting", text: typeof outcome.message === "string" ? outcome.message : "" });
        return;
      }
      const actuator = pad.vibrationActuator;
      if (!actuator || typeof actuator.playEffect !== "function") {
        setVibration({ state: "unsupported", text: VIBRATION_NO_CHANNEL });
        return;
      }
      await actuator.playEffect("dual-rumble", {
        duration: 900,
        startDelay: 0,
        strongMagnitude: 1,
        weakMagnitude: 0.65,
      });
      setVibration({ state: "awaiting", text: VIBRATION_ACCEPTED });
    } catch (error) {
      setVibration({ state: "unsupported", text: errorText(error) });
    }
  };

  // The answer can be changed at any time; the text under the button stays.
  const confirmVibration = (answer: "confirmed" | "failed") =>
    setVibration((step) => (step.state === answer ? step : { state: answer, text: step.text }));

  const requiredDone = REQUIRED_BUTTONS.filter((row) => completedButtons.includes(row.index)).length;
  const ltPassed = triggerPassed(triggerExtremes, 0);
  const rtPassed = triggerPassed(triggerExtremes, 1);
  const triggersPassed = (ltPassed ? 1 : 0) + (rtPassed ? 1 : 0);
  const rangeVerdict = pairVerdict(range.result);
  const overall = overallVerdict({
    requiredDone,
    triggersPassed,
    drift: pairVerdict(drift.result),
    range: rangeVerdict,
    vibration: vibration.state === "confirmed" || vibration.state === "failed" ? vibration.state : null,
  });

  return {
    started,
    snapshot,
    statusText,
    completedButtons,
    triggerExtremes,
    drift,
    range,
    vibration,
    requiredDone,
    ltPassed,
    rtPassed,
    triggersPassed,
    rangeVerdict,
    overall,
    timedTestRunning: drift.running || range.running,
    startCheck,
    resetResults,
    startDriftTest,
    startRangeTest,
    runVibrationStep,
    confirmVibration,
  };
}
