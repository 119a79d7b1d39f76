import { clamp, formatFixed3, type GamepadSnapshot, type TriggerExtremes } from "../measurements";
import { CardHeading } from "./CardHeading";

export interface TriggersCardProps {
  snapshot: GamepadSnapshot | null;
  extremes: TriggerExtremes;
  // LT, RT, and how many of the two passed
  passed: readonly [boolean, boolean];
  passedCount: number;
}

export function TriggersCard({ snapshot, extremes, passed, passedCount }: TriggersCardProps) {
  return (
    <article className="diagnostic-card triggers-card">
      <CardHeading number="03" title="扳机行程" word={`${passedCount}/2`} />
      <p className="instruction">分别把 LT、RT 从完全松开缓慢压到底，再完全松开。</p>
      <TriggerRow name="LT 左扳机" value={snapshot?.buttons[6]?.value ?? 0} peak={extremes.max[0]} passed={passed[0]} />
      <TriggerRow name="RT 右扳机" value={snapshot?.buttons[7]?.value ?? 0} peak={extremes.max[1]} passed={passed[1]} />
    </article>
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
