import { ButtonsCard } from "./cards/ButtonsCard";
import { RangeCard } from "./cards/RangeCard";
import { SticksCard } from "./cards/SticksCard";
import { TriggersCard } from "./cards/TriggersCard";
import { VibrationCard } from "./cards/VibrationCard";
import { CheckIntro } from "./CheckIntro";
import { CheckNotice } from "./CheckNotice";
import { OverallBanner } from "./OverallBanner";
import { REQUIRED_BUTTONS, overallVerdict, pairVerdict, triggerPassed } from "./measurements";
import { useFunctionalCheck } from "./useFunctionalCheck";

export interface DiagnosticsPanelProps {
  usbConnected: boolean;
  controllerName?: string;
  serial?: string;
}

export function DiagnosticsPanel({ usbConnected, controllerName, serial }: DiagnosticsPanelProps) {
  const check = useFunctionalCheck(usbConnected);
  const { snapshot, completedButtons, triggerExtremes, drift, range, vibration } = check;

  const requiredDone = REQUIRED_BUTTONS.filter((row) => completedButtons.includes(row.index)).length;
  const triggers = [triggerPassed(triggerExtremes, 0), triggerPassed(triggerExtremes, 1)] as const;
  const triggersPassed = (triggers[0] ? 1 : 0) + (triggers[1] ? 1 : 0);
  const rangeVerdict = pairVerdict(range.result);
  const overall = overallVerdict({
    requiredDone,
    triggersPassed,
    drift: pairVerdict(drift.result),
    range: rangeVerdict,
    vibration: vibration.state === "confirmed" || vibration.state === "failed" ? vibration.state : null,
  });
  const timedTestBlocked = !snapshot || drift.running || range.running;

  return (
    <section className="diagnostics-shell">
      <CheckIntro
        started={check.started}
        snapshot={snapshot}
        statusText={check.statusText}
        onStart={check.startCheck}
        onReset={check.resetResults}
      />

      {check.started && (
        <>
          <OverallBanner
            verdict={overall}
            controllerName={controllerName}
            serial={serial}
            requiredDone={requiredDone}
            triggersPassed={triggersPassed}
            centred={drift.result !== null}
            ranged={range.result !== null}
            vibrationConfirmed={vibration.state === "confirmed"}
          />

          <div className="diagnostics-grid">
            <ButtonsCard snapshot={snapshot} completed={completedButtons} requiredDone={requiredDone} />
            <SticksCard snapshot={snapshot} drift={drift} startDisabled={timedTestBlocked} onStart={check.startDriftTest} />
            <TriggersCard snapshot={snapshot} extremes={triggerExtremes} passed={triggers} passedCount={triggersPassed} />
            <RangeCard range={range} verdict={rangeVerdict} startDisabled={timedTestBlocked} onStart={check.startRangeTest} />
            <VibrationCard
              vibration={vibration}
              padShown={snapshot !== null}
              onRun={check.runVibrationStep}
              onConfirm={check.confirmVibration}
            />
          </div>

          <CheckNotice />
        </>
      )}
    </section>
  );
}
