import type { FunctionalCheck } from "./useFunctionalCheck";

export type CheckIntroProps = Pick<FunctionalCheck, "started" | "snapshot" | "statusText" | "startCheck" | "resetResults">;

// Always shown: what the check is, and the status box with the one button that starts it or,
// once started, clears the results.
export function CheckIntro({ started, snapshot, statusText, startCheck, resetResults }: CheckIntroProps) {
  return (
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
  );
}
