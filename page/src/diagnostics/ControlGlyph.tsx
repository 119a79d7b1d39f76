import type { ReactNode } from "react";
import type { ButtonTest } from "./measurements";

// D-pad arrows are one up-pointing path, turned.
const ARROW_TURN: Record<number, number> = { 12: 0, 13: 180, 14: 270, 15: 90 };

function DrawnIcon({ className, children, turn }: { className: string; children: ReactNode; turn?: number }) {
  return (
    <svg
      className={`control-glyph ${className}`}
      viewBox="0 0 24 24"
      aria-hidden="true"
      focusable="false"
      style={turn === undefined ? undefined : { transform: `rotate(${turn}deg)` }}
    >
      {children}
    </svg>
  );
}

export function ControlGlyph({ button }: { button: ButtonTest }) {
  const { index, label } = button;
  if (index >= 0 && index <= 3) {
    return <span className={`control-glyph face face-${label.toLowerCase()}`}>{label}</span>;
  }
  if (index === 4 || index === 5) return <span className="control-glyph shoulder">{label}</span>;
  if (index === 8) {
    return (
      <DrawnIcon className="line-icon">
        <rect x="4" y="7" width="11" height="9" rx="1.5" />
        <rect x="9" y="4" width="11" height="9" rx="1.5" />
      </DrawnIcon>
    );
  }
  if (index === 9) {
    return (
      <DrawnIcon className="line-icon">
        <path d="M5 7h14M5 12h14M5 17h14" />
      </DrawnIcon>
    );
  }
  if (index === 10 || index === 11) {
    return <span className="control-glyph stick-press">{index === 10 ? "L" : "R"}</span>;
  }
  if (index in ARROW_TURN) {
    return (
      <DrawnIcon className="arrow-icon" turn={ARROW_TURN[index]}>
        <path d="M12 4 5.5 12h4v8h5v-8h4z" />
      </DrawnIcon>
    );
  }
  if (index === 16) return <span className="control-glyph xbox-glyph">X</span>;
  return (
    <DrawnIcon className="line-icon">
      <path d="M12 4v11M8 8l4-4 4 4M6 14v5h12v-5" />
    </DrawnIcon>
  );
}
