const NOTICE =
  "软件可验证输入信号、漂移、量程与可用的震动输出；无法自动判断按键手感、异响、耳机孔、蓝牙距离、扳机震动及内部是否换壳换件。漂移阈值基于系统归一化数值：≤0.08 合格，0.08–0.12 建议复检，>0.12 异常。";

// What software can and cannot tell about a controller.
export function CheckNotice() {
  return (
    <footer className="diagnostics-notice">
      <strong>检测边界</strong>
      <span>{NOTICE}</span>
    </footer>
  );
}
