import { REQUIRED_BUTTONS, type OverallVerdict } from "./measurements";
import type { FunctionalCheck } from "./useFunctionalCheck";

export type OverallBannerProps = Pick<
  FunctionalCheck,
  "overall" | "requiredDone" | "triggersPassed" | "drift" | "range" | "vibration"
> & {
  controllerName?: string;
  serial?: string;
};

const TITLE: Record<OverallVerdict, string> = {
  pass: "全部合格",
  warn: "有项目建议复检",
  fail: "发现功能异常",
  running: "检测进行中",
};

export function OverallBanner(props: OverallBannerProps) {
  const { overall, controllerName, serial } = props;
  return (
    <div className={`overall-result ${overall}`}>
      <div>
        <span>本次功能验机</span>
        <strong>{TITLE[overall]}</strong>
        <small>
          {controllerName || "Xbox 手柄"}
          {serial ? ` · 序列号尾号 ${serial.slice(-4)}` : ""}
        </small>
      </div>
      <div className="result-metrics">
        <Metric value={props.requiredDone} total={`/${REQUIRED_BUTTONS.length}`} caption="按键" />
        <Metric value={props.triggersPassed} total="/2" caption="扳机" />
        <Metric value={props.drift.result ? 1 : 0} total="/1" caption="回中" />
        <Metric value={props.range.result ? 1 : 0} total="/1" caption="量程" />
        <Metric value={props.vibration.state === "confirmed" ? 1 : 0} total="/1" caption="震动" />
      </div>
    </div>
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
