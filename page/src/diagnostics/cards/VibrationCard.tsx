import type { FunctionalCheck } from "../useFunctionalCheck";
import { CardHeading } from "./CardHeading";

export type VibrationCardProps = Pick<FunctionalCheck, "snapshot" | "vibration" | "runVibrationStep" | "confirmVibration">;

export function VibrationCard({ snapshot, vibration, runVibrationStep, confirmVibration }: VibrationCardProps) {
  const { state, text } = vibration;
  const answerOffered = state === "awaiting" || state === "unsupported" || state === "confirmed" || state === "failed";
  return (
    <article className="diagnostic-card vibration-card">
      <CardHeading
        number="05"
        title="震动确认"
        word={state === "confirmed" ? "正常" : state === "failed" ? "异常" : "待确认"}
        wordClass={state === "confirmed" ? "pass" : state === "failed" ? "fail" : undefined}
      />
      <p className="instruction">依次测试左握把、右握把和双握把马达；系统接受命令不计合格，必须以实际体感确认。</p>
      <button type="button" className="wide-action dark" disabled={!snapshot || state === "sending"} onClick={runVibrationStep}>
        {state === "sending" ? "正在测试左右马达…" : "播放左右马达测试震动"}
      </button>
      {text !== "" && <p className={state === "unsupported" ? "inline-warning" : "inline-info"}>{text}</p>}
      {answerOffered && (
        <div className="confirm-actions">
          <button
            type="button"
            className={state === "confirmed" ? "selected good" : undefined}
            onClick={() => confirmVibration("confirmed")}
          >
            我感到震动，正常
          </button>
          <button
            type="button"
            className={state === "failed" ? "selected bad" : undefined}
            onClick={() => confirmVibration("failed")}
          >
            没有震动或声音异常
          </button>
        </div>
      )}
    </article>
  );
}
