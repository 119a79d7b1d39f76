import { formatFixed3, verdictText } from "../measurements";
import { StickReadout } from "../StickReadout";
import type { FunctionalCheck } from "../useFunctionalCheck";
import { CardHeading } from "./CardHeading";
import { ResultTiles } from "./ResultTiles";

export type SticksCardProps = Pick<FunctionalCheck, "snapshot" | "drift" | "timedTestRunning" | "startDriftTest">;

const NO_AXES = [0, 0, 0, 0] as const;

export function SticksCard({ snapshot, drift, timedTestRunning, startDriftTest }: SticksCardProps) {
  const axes = snapshot ? snapshot.axes : NO_AXES;
  return (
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
            {drift.running ? `双手离开摇杆，剩余 ${drift.remaining.toFixed(1)} 秒` : "手柄平放，双手离开两根摇杆"}
          </small>
        </div>
        <button type="button" disabled={!snapshot || timedTestRunning} onClick={startDriftTest}>
          {drift.running ? "采样中" : drift.result ? "重新测回中" : "开始测回中"}
        </button>
      </div>
      {drift.result && (
        <ResultTiles className="metric-results" pair={drift.result}>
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
  );
}
