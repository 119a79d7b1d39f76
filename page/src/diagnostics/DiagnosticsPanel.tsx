import { ButtonsCard } from "./cards/ButtonsCard";
import { RangeCard } from "./cards/RangeCard";
import { SticksCard } from "./cards/SticksCard";
import { TriggersCard } from "./cards/TriggersCard";
import { VibrationCard } from "./cards/VibrationCard";
import { CheckIntro } from "./CheckIntro";
import { CheckNotice } from "./CheckNotice";
import { OverallBanner } from "./OverallBanner";
import { useFunctionalCheck } from "./useFunctionalCheck";

export interface DiagnosticsPanelProps {
  usbConnected: boolean;
  controllerName?: string;
  serial?: string;
}

// Each leaf takes the part of the check's state it shows.
export function DiagnosticsPanel({ usbConnected, controllerName, serial }: DiagnosticsPanelProps) {
  const check = useFunctionalCheck(usbConnected);
  return (
    <section className="diagnostics-shell">
      <CheckIntro {...check} />

      {check.started && (
        <>
          <OverallBanner {...check} controllerName={controllerName} serial={serial} />

          <div className="diagnostics-grid">
            <ButtonsCard {...check} />
            <SticksCard {...check} />
            <TriggersCard {...check} />
            <RangeCard {...check} />
            <VibrationCard {...check} />
          </div>

          <CheckNotice />
        </>
      )}
    </section>
  );
}
