import { useCallback, useEffect, useMemo, useState, type ReactNode } from "react";
import { errorText, invoke } from "../bridge";
import { ControllerGuide } from "../model3d/ControllerGuide";
import { ControlGlyph } from "./ControlGlyph";
import { StickReadout } from "./StickReadout";
import {
  REQUIRED_BUTTONS,
  clamp,
  copySnapshot,
  formatFixed3,
  newDriftSampling,
  newRangeSampling,
  overallVerdict,
  pairVerdict,
  pickGamepad,
  triggerPassed,
  verdictText,
  visibleButtonRows,
  type DriftResult,
  type GamepadSnapshot,
  type OverallVerdict,
  type RangeResult,
  type ResultPair,
  type TriggerExtremes,
  type Verdict,
} from "./measurements";
import { adopt, clearBookkeeping, dropAdoption, newCheckState, newFrameEvents, sampleGamepad } from "./sampler";

export interface DiagnosticsPanelProps {
  usbConnected: boolean;
  controllerName?: string;
  serial?: string;
}

export type VibrationState = "idle" | "sending" | "awaiting" | "unsupported" | "confirmed" | "failed";

const STATUS_BEFORE_START = "点击开始后，再按一下手柄 A 键唤醒输入通道。";
const STATUS_STARTED = "正在等待输入通道，请按一下手柄 A 键。";
const STATUS_USB_ONLY = "USB 序列号已经识别，但输入通道尚未出现。请按一下 A 键。";
const STATUS_NO_CABLE = "请用数据线连接手柄，然后按一下 A 键。";
const STATUS_READY = "输入通道已连接，按下面的项目逐项操作。";
const STATUS_NONSTANDARD = "手柄未采用标准映射，按键名称可能与实际位置不一致。";
const VIBRATION_NO_CHANNEL = "当前系统没有提供可用的震动输出通道。";
const VIBRATION_ACCEPTED = "系统已接受震动命令，请以实际体感确认，不能只看接口返回值。";

const NOTICE =
  "软件可验证输入信号、漂移、量程与可用的震动输出；无法自动判断按键手感、异响、耳机孔、蓝牙距离、扳机震动及内部是否换壳换件。漂移阈值基于系统归一化数值：≤0.08 合格，0.08–0.12 建议复检，>0.12 异常。";

const DRIFT_MS = 3000;
const RANGE_MS = 8000;
const PUBLISH_MS = 32;

const OVERALL_TITLE: Record<OverallVerdict, string> = {
  pass: "全部合格",
  warn: "有项目建议复检",
  fail: "发现功能异常",
  running: "检测进行中",
};

const NO_BUTTONS: number[] = [];
const NO_AXES = [0, 0, 0, 0] as const;

function freshExtremes(): TriggerExtremes {
  return { min: [1, 1], max: [0, 0] };
}

function isPlayed(value: unknown): value is { status: "played"; message?: unknown } {
  return typeof value === "object" && value !== null && (value as { status?: unknown }).status === "played";
}

export function DiagnosticsPanel({ usbConnected, controllerName, serial }: DiagnosticsPanelProps) {
  const [started, setStarted] = useState(false);
  const [snapshot, setSnapshot] = useState<GamepadSnapshot | null>(null);
  const [statusText, setStatusText] = useState(STATUS_BEFORE_START);
  const [completedButtons, setCompletedButtons] = useState<number[]>(NO_BUTTONS);
  const [triggerExtremes, setTriggerExtremes] = useState<TriggerExtremes>(freshExtremes);
  const [driftRunning, setDriftRunning] = useState(false);
  const [driftRemaining, setDriftRemaining] = useState(0);
  const [driftResult, setDriftResult] = useState<ResultPair<DriftResult> | null>(null);
  const [rangeRunning, setRangeRunning] = useState(false);
  const [rangeRemaining, setRangeRemaining] = useState(0);
  const [rangeResult, setRangeResult] = useState<ResultPair<RangeResult> | null>(null);
  const [vibrationState, setVibrationState] = useState<VibrationState>("idle");
  const [vibrationText, setVibrationText] = useState("");

  // Frame-rate state: read and written by the sampling loop, never a reason to redraw.
  const [check] = useState(newCheckState);
  // What was last handed to React, so that an unchanged frame schedules no update.
  const [shown] = useState<{ snapshot: GamepadSnapshot | null; status: string }>(() => ({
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
    setDriftRunning(false);
    setDriftRemaining(0);
    setDriftResult(null);
    setRangeRunning(false);
    setRangeRemaining(0);
    setRangeResult(null);
    setVibrationState("idle");
    setVibrationText("");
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
      if (events.driftEnded) {
        setDriftResult(events.driftEnded);
        setDriftRunning(false);
        setDriftRemaining(0);
      }
      if (events.rangeEnded) {
        setRangeResult(events.rangeEnded);
        setRangeRunning(false);
        setRangeRemaining(0);
      }
      if (t - loop.lastPublish >= PUBLISH_MS) {
        loop.lastPublish = t;
        showSnapshot(copySnapshot(snap));
        setTriggerExtremes({
          min: [check.triggerMin[0], check.triggerMin[1]],
          max: [check.triggerMax[0], check.triggerMax[1]],
        });
        if (check.drift) setDriftRemaining(Math.max(0, (check.drift.endsAt - t) / 1000));
        if (check.range) setRangeRemaining(Math.max(0, (check.range.endsAt - t) / 1000));
      }
      loop.handle = requestAnimationFrame(sampleFrame);
    };
    loop.handle = requestAnimationFrame(sampleFrame);
    return () => {
      loop.cancelled = true;
      cancelAnimationFrame(loop.handle);
    };
  }, [started, usbConnected, check, resetResults, showSnapshot, showStatus]);

  const startDriftTest = () => {
    if (!shown.snapshot || check.range) return;
    check.drift = newDriftSampling(performance.now() + DRIFT_MS);
    setDriftResult(null);
    setDriftRemaining(DRIFT_MS / 1000);
    setDriftRunning(true);
  };

  const startRangeTest = () => {
    if (!shown.snapshot || check.drift) return;
    check.range = newRangeSampling(performance.now() + RANGE_MS);
    setRangeResult(null);
    setRangeRemaining(RANGE_MS / 1000);
    setRangeRunning(true);
  };

  // The outcome is applied whenever it arrives, also after a reset in between: the motors
  // did run, and the user is about to say whether they felt it.
  const runVibrationStep = async () => {
    const pad = pickGamepad(check.chosenIndex);
    if (!pad) return;
    setVibrationState("sending");
    setVibrationText("");
    try {
      const outcome = await invoke("test_controller_vibration");
      if (isPlayed(outcome)) {
        setVibrationText(typeof outcome.message === "string" ? outcome.message : "");
        setVibrationState("awaiting");
        return;
      }
      const actuator = pad.vibrationActuator;
      if (!actuator || typeof actuator.playEffect !== "function") {
        setVibrationText(VIBRATION_NO_CHANNEL);
        setVibrationState("unsupported");
        return;
      }
      await actuator.playEffect("dual-rumble", {
        duration: 900,
        startDelay: 0,
        strongMagnitude: 1,
        weakMagnitude: 0.65,
      });
      setVibrationText(VIBRATION_ACCEPTED);
      setVibrationState("awaiting");
    } catch (error) {
      setVibrationText(errorText(error));
      setVibrationState("unsupported");
    }
  };

  const buttonCount = snapshot ? snapshot.buttons.length : 0;
  const rows = useMemo(() => visibleButtonRows(buttonCount), [buttonCount]);
  const requiredDone = REQUIRED_BUTTONS.filter((row) => completedButtons.includes(row.index)).length;
  const ltPassed = triggerPassed(triggerExtremes, 0);
  const rtPassed = triggerPassed(triggerExtremes, 1);
  const triggersPassed = (ltPassed ? 1 : 0) + (rtPassed ? 1 : 0);
  const driftVerdict = pairVerdict(driftResult);
  const rangeVerdict = pairVerdict(rangeResult);
  const overall = overallVerdict({
    requiredDone,
    triggersPassed,
    drift: driftVerdict,
    range: rangeVerdict,
    vibration: vibrationState === "confirmed" || vibrationState === "failed" ? vibrationState : null,
  });
  const axes = snapshot ? snapshot.axes : NO_AXES;
  const timedTestRunning = driftRunning || rangeRunning;
  const showConfirm =
    vibrationState === "awaiting" ||
    vibrationState === "unsupported" ||
    vibrationState === "confirmed" ||
    vibrationState === "failed";

  return (
    <section className="diagnostics-shell">
      <div className="diagnostics-intro">
        <div>
          <span className="eyebrow">功能验机</span>
          <h1>
            不只看身份，
            <br />
            把每个输入都走一遍。
          </h1>
          <p>全程在本机读取实时输入，不上传按键和摇杆采样。建议把手柄平放在桌面完成回中测试。</p>
        </div>
        <div className={snapshot ? "diagnostics-status ready" : "diagnostics-status waiting"}>
          <span className="status-light" />
          <strong>{snapshot ? "输入通道已连接" : started ? "等待手柄输入" : "尚未开始"}</strong>
          <p>{statusText}</p>
          {snapshot && (
            <small>
              {snapshot.id} · {snapshot.mapping || "原始映射"}
            </small>
          )}
          {started ? (
            <button type="button" className="secondary" onClick={resetResults}>
              重新检测
            </button>
          ) : (
            <button type="button" onClick={startCheck}>
              开始验机
            </button>
          )}
        </div>
      </div>

      {started && (
        <>
          <div className={`overall-result ${overall}`}>
            <div>
              <span>本次功能验机</span>
              <strong>{OVERALL_TITLE[overall]}</strong>
              <small>
                {controllerName || "Xbox 手柄"}
                {serial ? ` · 序列号尾号 ${serial.slice(-4)}` : ""}
              </small>
            </div>
            <div className="result-metrics">
              <Metric value={requiredDone} total={`/${REQUIRED_BUTTONS.length}`} caption="按键" />
              <Metric value={triggersPassed} total="/2" caption="扳机" />
              <Metric value={driftResult ? 1 : 0} total="/1" caption="回中" />
              <Metric value={rangeResult ? 1 : 0} total="/1" caption="量程" />
              <Metric value={vibrationState === "confirmed" ? 1 : 0} total="/1" caption="震动" />
            </div>
          </div>

          <div className="diagnostics-grid">
            <article className="diagnostic-card buttons-card">
              <CardHeading number="01" title="逐键检测" word={`${requiredDone}/${REQUIRED_BUTTONS.length}`} />
              <p className="instruction">每个按键都完整按下并松开一次。亮绿表示已收到完整动作。</p>
              {/* The 3D guide: a rotatable model that points at the next button to press. */}
              <ControllerGuide snapshot={snapshot} completed={completedButtons} />
              <div className="button-test-grid">
                {rows.map((row) => {
                  const pressed = snapshot?.buttons[row.index]?.pressed === true;
                  const complete = completedButtons.includes(row.index);
                  const classes = ["button-test"];
                  if (pressed) classes.push("pressed");
                  if (complete) classes.push("complete");
                  if (row.optional) classes.push("optional");
                  return (
                    <div key={row.index} className={classes.join(" ")}>
                      <span className="control-icon-wrap">
                        <ControlGlyph button={row} />
                        {complete && <span className="complete-mark">✓</span>}
                      </span>
                      <div>
                        <strong>{row.label}</strong>
                        <small>
                          {row.group}
                          {row.optional ? " · 可选" : ""}
                        </small>
                      </div>
                    </div>
                  );
                })}
              </div>
              <p className="fine-print">Xbox 键、分享键可能被操作系统拦截，不计入自动合格条件。</p>
            </article>

            <article className="diagnostic-card analog-card">
              <CardHeading
                number="02"
                title="摇杆实时位置"
                word={snapshot ? "实时" : "等待"}
                wordClass={snapshot ? "ok" : undefined}
              />
              <p className="instruction">圆点应跟随摇杆平滑移动；松手后应回到十字中心附近。</p>
              <div className="stick-pair">
                <StickReadout label="左摇杆" x={axes[0]} y={axes[1]} />
                <StickReadout label="右摇杆" x={axes[2]} y={axes[3]} />
              </div>
              <div className="center-test-row">
                <div>
                  <strong>3 秒回中漂移测试</strong>
                  <small>
                    {driftRunning ? `双手离开摇杆，剩余 ${driftRemaining.toFixed(1)} 秒` : "手柄平放，双手离开两根摇杆"}
                  </small>
                </div>
                <button type="button" disabled={!snapshot || timedTestRunning} onClick={startDriftTest}>
                  {driftRunning ? "采样中" : driftResult ? "重新测回中" : "开始测回中"}
                </button>
              </div>
              {driftResult && (
                <ResultTiles className="metric-results" pair={driftResult}>
                  {(name, result) => (
                    <>
                      <span>{name}</span> <strong>{verdictText(result.verdict)}</strong>
                      <small>
                        95% 位移 {formatFixed3(result.p95)} · 最大 {formatFixed3(result.max)}
                      </small>
                    </>
                  )}
                </ResultTiles>
              )}
            </article>

            <article className="diagnostic-card triggers-card">
              <CardHeading number="03" title="扳机行程" word={`${triggersPassed}/2`} />
              <p className="instruction">分别把 LT、RT 从完全松开缓慢压到底，再完全松开。</p>
              <TriggerRow name="LT 左扳机" value={snapshot?.buttons[6]?.value ?? 0} peak={triggerExtremes.max[0]} passed={ltPassed} />
              <TriggerRow name="RT 右扳机" value={snapshot?.buttons[7]?.value ?? 0} peak={triggerExtremes.max[1]} passed={rtPassed} />
            </article>

            <article className="diagnostic-card range-card">
              <CardHeading
                number="04"
                title="摇杆满量程"
                word={rangeVerdict ? verdictText(rangeVerdict) : "未测"}
                wordClass={rangeVerdict ?? undefined}
              />
              <p className="instruction">开始后，用 8 秒分别把两根摇杆贴边完整转一圈，并走到上下左右四个端点。</p>
              <button type="button" className="wide-action" disabled={!snapshot || timedTestRunning} onClick={startRangeTest}>
                {rangeRunning
                  ? `正在采样，剩余 ${rangeRemaining.toFixed(1)} 秒`
                  : rangeResult
                    ? "重新测量程"
                    : "开始 8 秒量程测试"}
              </button>
              {rangeResult && (
                <ResultTiles className="range-results" pair={rangeResult}>
                  {(name, result) => (
                    <>
                      <div>
                        <strong>{name}</strong>
                        <strong>{verdictText(result.verdict)}</strong>
                      </div>
                      <div>
                        X {formatFixed3(result.xMin)} ～ {formatFixed3(result.xMax)}
                      </div>
                      <div>
                        Y {formatFixed3(result.yMin)} ～ {formatFixed3(result.yMax)}
                      </div>
                      <small>
                        最短方向 {formatFixed3(result.minimumReach)} · 覆盖 {result.sectors}/8 方位
                      </small>
                    </>
                  )}
                </ResultTiles>
              )}
            </article>

            <article className="diagnostic-card vibration-card">
              <CardHeading
                number="05"
                title="震动确认"
                word={vibrationState === "confirmed" ? "正常" : vibrationState === "failed" ? "异常" : "待确认"}
                wordClass={vibrationState === "confirmed" ? "pass" : vibrationState === "failed" ? "fail" : undefined}
              />
              <p className="instruction">依次测试左握把、右握把和双握把马达；系统接受命令不计合格，必须以实际体感确认。</p>
              <button
                type="button"
                className="wide-action dark"
                disabled={!snapshot || vibrationState === "sending"}
                onClick={runVibrationStep}
              >
                {vibrationState === "sending" ? "正在测试左右马达…" : "播放左右马达测试震动"}
              </button>
              {vibrationText !== "" && (
                <p className={vibrationState === "unsupported" ? "inline-warning" : "inline-info"}>{vibrationText}</p>
              )}
              {showConfirm && (
                <div className="confirm-actions">
                  <button
                    type="button"
                    className={vibrationState === "confirmed" ? "selected good" : undefined}
                    onClick={() => setVibrationState("confirmed")}
                  >
                    我感到震动，正常
                  </button>
                  <button
                    type="button"
                    className={vibrationState === "failed" ? "selected bad" : undefined}
                    onClick={() => setVibrationState("failed")}
                  >
                    没有震动或声音异常
                  </button>
                </div>
              )}
            </article>
          </div>

          <footer className="diagnostics-notice">
            <strong>检测边界</strong>
            <span>{NOTICE}</span>
          </footer>
        </>
      )}
    </section>
  );
}

function Metric({ value, total, caption }: { value: number; total: string; caption: string }) {
  return (
    <div>
      <strong>{value}</strong>
      <span>{total}</span>
      <small>{caption}</small>
    </div>
  );
}

// One tile per stick, coloured by its verdict.
function ResultTiles<T extends { verdict: Verdict }>({
  className,
  pair,
  children,
}: {
  className: string;
  pair: ResultPair<T>;
  children: (name: string, result: T) => ReactNode;
}) {
  return (
    <div className={className}>
      <div className={pair.left.verdict}>{children("左摇杆", pair.left)}</div>
      <div className={pair.right.verdict}>{children("右摇杆", pair.right)}</div>
    </div>
  );
}

function CardHeading({ number, title, word, wordClass }: { number: string; title: string; word: string; wordClass?: string }) {
  return (
    <div className="diagnostic-heading">
      <span>{number}</span>
      <h2>{title}</h2>
      <strong className={wordClass}>{word}</strong>
    </div>
  );
}

function TriggerRow({ name, value, peak, passed }: { name: string; value: number; peak: number; passed: boolean }) {
  return (
    <div className="trigger-row">
      <strong>{name}</strong>
      <span>
        当前 {formatFixed3(value)} · 峰值 {formatFixed3(peak)}
      </span>
      <em className={passed ? "pass" : undefined}>{passed ? "合格" : "未完成"}</em>
      <div className="trigger-track">
        <span style={{ width: `${clamp(value) * 100}%` }} />
      </div>
    </div>
  );
}
