import { useEffect, useState } from "react";
import { DiagnosticsPanel } from "./diagnostics/DiagnosticsPanel";
import { linkFontStylesheet } from "./fonts";
import { IdentityPanel } from "./identity/IdentityPanel";
import { useIdentity } from "./identity/useIdentity";

type Tab = "identity" | "diagnostics";

// Both panels stay mounted: switching tabs only moves "is-hidden", so each keeps its state
// and the hidden one's work (rescans, lookup polls, a running check) goes on.
export function AppShell() {
  const [activeTab, setActiveTab] = useState<Tab>("identity");
  const { startLookupRun, ...identity } = useIdentity();
  // After the first render: the fallback fonts show until the web fonts arrive.
  useEffect(linkFontStylesheet, []);
  const pad = identity.selectedController;
  const panel = (tab: Tab) => (activeTab === tab ? "mode-panel" : "mode-panel is-hidden");
  const tabButton = (tab: Tab, label: string) => (
    <button
      type="button"
      className={activeTab === tab ? "active" : undefined}
      onClick={() => setActiveTab(tab)}
    >
      {label}
    </button>
  );
  return (
    <main className="app-shell">
      <header className="topbar">
        <span className="brand-mark" aria-hidden="true">
          X
        </span>
        <div>
          <div className="brand-name">Tessaly</div>
          <div className="brand-subtitle">身份验真 · 按键摇杆功能检测</div>
        </div>
        <nav className="mode-tabs" aria-label="验机功能">
          {tabButton("identity", "身份与保修")}
          {tabButton("diagnostics", "按键与摇杆")}
        </nav>
        <div className={"connection-pill " + identity.connectionState}>
          <span className="status-dot" />
          {identity.connectionState === "connected"
            ? `已连接 ${identity.controllers.length} 台`
            : "等待手柄"}
        </div>
      </header>
      <div className={panel("identity")}>
        <IdentityPanel
          {...identity}
          retryLookup={() => pad && startLookupRun(pad.serial)}
        />
      </div>
      <div className={panel("diagnostics")}>
        <DiagnosticsPanel
          usbConnected={pad !== null}
          controllerName={pad?.model}
          serial={pad?.serial}
        />
      </div>
    </main>
  );
}
