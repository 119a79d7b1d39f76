import { formatFixed3, verdictText, type RangeResult, type Verdict } from "../measurements";
import type { TimedTest } from "../useFunctionalCheck";
import { CardHeading } from "./CardHeading";
import { ResultTiles } from "./ResultTiles";

export interface RangeCardProps {
  range: TimedTest<RangeResult>;
  // The pair verdict of the result, none before the first.
  verdict: Verdict | null;
  // No pad, or a timed test already sampling.
  startDisabled: boolean;
  onStart(): void;
}

export function RangeCard({ range, verdict, startDisabled, onStart }: RangeCardProps) {
  return (
    <article className="diagnostic-card range-card">
      <CardHeading
        number="04"
        title="摇杆满量程"
        word={verdict ? verdictText(verdict) : "未测"}
        wordClass={verdict ?? undefined}
      />
      <p className="instruction">开始后，用 8 秒分别把两根摇杆贴边完整转一圈，并走到上下左右四个端点。</p>
      <button type="button" className="wide-action" disabled={startDisabled} onClick={onStart}>
        {range.running
          ? `正在采样，剩余 ${range.remaining.toFixed(1)} 秒`
          : range.result
            ? "重新测量程"
            : "开始 8 秒量程测试"}
      </button>
      {range.result && (
        <ResultTiles className="range-results" pair={range.result}>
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
  );
}
