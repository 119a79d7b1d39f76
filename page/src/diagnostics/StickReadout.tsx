import { clamp, formatFixed3, radius, DRIFT_WARN } from "./measurements";

// The dot's travel from the plot's centre at full deflection, in pixels.
const TRAVEL = 43;

export interface StickReadoutProps {
  label: string;
  x: number;
  y: number;
}

// Raw values, no dead zone: the dot stops at the rim, the figures do not.
export function StickReadout({ label, x, y }: StickReadoutProps) {
  const fx = formatFixed3(x);
  const fy = formatFixed3(y);
  const dx = clamp(x, -1, 1) * TRAVEL;
  const dy = clamp(y, -1, 1) * TRAVEL;
  const away = radius(x, y) > DRIFT_WARN;
  return (
    <div className="stick-readout">
      <div className="stick-plot" role="img" aria-label={`${label} X ${fx} Y ${fy}`}>
        <span className="axis horizontal" />
        <span className="axis vertical" />
        <span
          className={away ? "stick-dot away" : "stick-dot"}
          style={{ transform: `translate(${dx}px, ${dy}px)` }}
        />
      </div>
      <strong>{label}</strong>
      <span>
        X {fx} · Y {fy}
      </span>
    </div>
  );
}
