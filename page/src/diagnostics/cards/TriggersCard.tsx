import { clamp, formatFixed3 } from "../measurements";
import type { FunctionalCheck } from "../useFunctionalCheck";
import { CardHeading } from "./CardHeading";

export type TriggersCardProps = Pick<FunctionalCheck, "snapshot" | "triggerExtremes" | "ltPassed" | "rtPassed" | "triggersPassed">;

export function TriggersCard({ snapshot, triggerExtremes, ltPassed, rtPassed, triggersPassed }: TriggersCardProps) {
  return (
    <article className="diagnostic-card triggers-card">
      <CardHeading number="03" title="扳机行程" word={`${triggersPassed}/2`} />
      <p className="instruction">分别把 LT、RT 从完全松开缓慢压到底，再完全松开。</p>
      <TriggerRow name="LT 左扳机" value={snapshot?.buttons[6]?.value ?? 0} peak={triggerExtremes.max[0]} passed={ltPassed} />
      <TriggerRow name="RT 右扳机" value={snapshot?.buttons[7]?.value ?? 0} peak={triggerExtremes.max[1]} passed={rtPassed} />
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
