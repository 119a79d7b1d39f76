import { formatFixed3, verdictText } from "../measurements";
import type { FunctionalCheck } from "../useFunctionalCheck";
import { CardHeading } from "./CardHeading";
import { ResultTiles } from "./ResultTiles";

export type RangeCardProps = Pick<FunctionalCheck, "snapshot" | "range" | "rangeVerdict" | "timedTestRunning" | "startRangeTest">;

export function RangeCard({ snapshot, range, rangeVerdict, timedTestRunning, startRangeTest }: RangeCardProps) {
  return (
    <article className="diagnostic-card range-card">
      <CardHeading
        number="04"
        title="摇杆满量程"
        word={rangeVerdict ? verdictText(rangeVerdict) : "未测"}
        wordClass={rangeVerdict ?? undefined}
      />
      <p className="instruction">开始后，用 8 秒分别把两根摇杆贴边完整转一圈，并走到上下左右四个端点。</p>
      <button type="button" className="wide-action" disabled={!snapshot || timedTestRunning} onClick={startRangeTest}>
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
