import type { ReactNode } from "react";
import { formatDay, formatHex16 } from "./format";
import { duplicateRisk } from "./risk";
import type { IdentityState } from "./useIdentity";
import type { WarrantyLookup } from "./types";

export type IdentityPanelProps = Omit<IdentityState, "startLookupRun"> & {
  retryLookup(): void;
};

export function IdentityPanel(props: IdentityPanelProps) {
  const { connectionState, selectedController, lookupState } = props;
  const live = selectedController ? " live" : "";
  const step3 =
    lookupState === "ready"
      ? "step done"
      : lookupState === "loading" || lookupState === "pending"
        ? "step active"
        : "step";
  return (
    <>
      <section className="hero">
        <div className="hero-copy">
          <span className="eyebrow">数据线直连</span>
          <h1>
            连上手柄，
            <br />
            看清它的身份。
          </h1>
          <p>无需打开设备管理器，软件会自动读取 Microsoft 手柄通过 USB 上报的序列号。</p>
          <ol className="steps" aria-label="查询流程">
            <li className={connectionState === "connected" ? "step done" : "step active"}>
              <span>1</span>数据线连接
            </li>
            <li className={selectedController ? "step done" : "step"}>
              <span>2</span>读取序列号
            </li>
            <li className={step3}>
              <span>3</span>查保修与记录
            </li>
          </ol>
        </div>
        <div className="device-stage" aria-hidden="true">
          <div className={"cable" + live} />
          <div className={"controller-shape" + live}>
            <span className="stick left" />
            <span className="stick right" />
            <span className="dpad">+</span>
            <span className="buttons">
              · ·<br />· ·
            </span>
            <span className="xbox-button">X</span>
          </div>
        </div>
      </section>
      <section className="result-grid">
        <IdentityCard {...props} />
        <WarrantyCard {...props} />
      </section>
      <footer className="notice">
        <strong>说明</strong>
        <span>
          序列号一致与保修有效只是辅助证据，不能单独证明外壳、摇杆或整机未翻新。“首次查询”指本工具首次见到，不是生产日期。
        </span>
      </footer>
    </>
  );
}

function IdentityCard(props: IdentityPanelProps) {
  const { selectedController: pad, controllers } = props;
  return (
    <article className="card identity-card">
      <div className="card-heading">
        <div>
          <span className="card-kicker">手柄身份</span>
          <h2>{pad ? pad.model : "未检测到 Xbox 手柄"}</h2>
        </div>
        {pad && <span className="verified-badge">主板上报</span>}
      </div>
      {pad ? (
        <>
          <div className="serial-box">
            <span>序列号</span>
            <strong>{pad.serial}</strong>
            <button type="button" onClick={props.copySerial}>
              {props.copied ? "已复制" : "复制"}
            </button>
          </div>
          <dl className="device-meta">
            <div>
              <dt>连接系统</dt>
              <dd>{pad.platform}</dd>
            </div>
            <div>
              <dt>VID / PID</dt>
              <dd>
                {formatHex16(pad.vendorId)} / {formatHex16(pad.productId)}
              </dd>
            </div>
            <div>
              <dt>USB 设备名</dt>
              <dd>{pad.name}</dd>
            </div>
          </dl>
          {controllers.length > 1 && (
            <div className="device-switcher">
              {controllers.map((c, i) => (
                <button
                  key={i}
                  type="button"
                  className={c.serial === pad.serial ? "selected" : undefined}
                  onClick={() => props.selectSerial(c.serial)}
                >
                  {c.serial.slice(-4)}
                </button>
              ))}
            </div>
          )}
        </>
      ) : (
        <div className="empty-state">
          <span className="usb-icon">USB</span>
          <p>
            {props.connectionState === "error"
              ? props.scanError
              : "请用可传输数据的 USB 线连接手柄，不要只用充电线。"}
          </p>
          <button type="button" onClick={() => props.rescanControllers(true)}>
            重新检测
          </button>
        </div>
      )}
    </article>
  );
}

function WarrantyCard(props: IdentityPanelProps) {
  const { selectedController, lookupState, lookupResult } = props;
  let body: ReactNode = null;
  if (!selectedController) {
    body = <div className="warranty-placeholder">连接手柄后自动查询</div>;
  } else if (lookupState === "loading") {
    body = <div className="warranty-placeholder pulse">正在检查缓存与微软保修记录…</div>;
  } else if (lookupState === "error") {
    body = (
      <div className="service-offline">
        <strong>序列号已读取</strong>
        <p>{props.lookupError || "保修查询服务暂时不可用。"}</p>
        <button type="button" onClick={props.retryLookup}>
          重试保修查询
        </button>
      </div>
    );
  } else if (lookupState === "pending") {
    body = (
      <div className="service-pending">
        <span className="queue-dot" />
        <strong>第一次查询，已进入微软查保队列</strong>
        <p>
          {lookupResult?.message ||
            "正在自动刷新；查询完成后会写入缓存，后续用户可直接获得结果。"}
        </p>
        <button type="button" onClick={props.retryLookup}>
          立即刷新结果
        </button>
      </div>
    );
  } else if (lookupState === "ready" && lookupResult) {
    body = <LookupResult result={lookupResult} />;
  }
  return (
    <article className="card warranty-card">
      <div className="card-heading">
        <div>
          <span className="card-kicker">微软保修</span>
          <h2>保修与查询记录</h2>
        </div>
        {lookupState === "loading" && <span className="spinner" role="status" aria-label="查询中" />}
      </div>
      {body}
    </article>
  );
}

function LookupResult({ result }: { result: WarrantyLookup }) {
  const active = result.warrantyState === "active";
  const risk = duplicateRisk(result.uniqueClients);
  return (
    <>
      <div className={"coverage " + (active ? "active" : "expired")}>
        <span>{active ? "在保修期内" : "保修已过期"}</span>
        <strong>{formatDay(result.warrantyEnd)}</strong>
        <small>{active ? "保修截止日期" : "保修结束日期"}</small>
      </div>
      <div className={"risk-panel " + risk.tone}>
        <span className="risk-icon">{risk.tone === "good" ? "✓" : "!"}</span>
        <div>
          <strong>{risk.title}</strong>
          <p>{risk.copy}</p>
        </div>
      </div>
      <dl className="history-list">
        <div>
          <dt>本站首次查询</dt>
          <dd>{formatDay(result.firstSeenAt)}</dd>
        </div>
        <div>
          <dt>独立客户端</dt>
          <dd>{result.uniqueClients ?? 1} 个</dd>
        </div>
        <div>
          <dt>累计查询</dt>
          <dd>{result.checkCount ?? 1} 次</dd>
        </div>
        <div>
          <dt>保修数据源</dt>
          <dd>{result.source === "microsoft" ? "Microsoft 设备页" : "本地缓存"}</dd>
        </div>
      </dl>
    </>
  );
}
