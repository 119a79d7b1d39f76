import { useMemo } from "react";
import { ControllerGuide } from "../../model3d/ControllerGuide";
import { ControlGlyph } from "../ControlGlyph";
import { REQUIRED_BUTTONS, visibleButtonRows, type ButtonTest } from "../measurements";
import type { FunctionalCheck } from "../useFunctionalCheck";
import { CardHeading } from "./CardHeading";

export type ButtonsCardProps = Pick<FunctionalCheck, "snapshot" | "completedButtons" | "requiredDone">;

export function ButtonsCard({ snapshot, completedButtons, requiredDone }: ButtonsCardProps) {
  // The rows change only with the pad's button count, not with every published frame.
  const buttonCount = snapshot ? snapshot.buttons.length : 0;
  const rows = useMemo(() => visibleButtonRows(buttonCount), [buttonCount]);
  return (
    <article className="diagnostic-card buttons-card">
      <CardHeading number="01" title="逐键检测" word={`${requiredDone}/${REQUIRED_BUTTONS.length}`} />
      <p className="instruction">每个按键都完整按下并松开一次。亮绿表示已收到完整动作。</p>
      {/* The 3D guide: a rotatable model that points at the next button to press. */}
      <ControllerGuide snapshot={snapshot} completed={completedButtons} />
      <div className="button-test-grid">
        {rows.map((row) => (
          <ButtonTile
            key={row.index}
            row={row}
            pressed={snapshot?.buttons[row.index]?.pressed === true}
            complete={completedButtons.includes(row.index)}
          />
        ))}
      </div>
      <p className="fine-print">Xbox 键、分享键可能被操作系统拦截，不计入自动合格条件。</p>
    </article>
  );
}

function ButtonTile({ row, pressed, complete }: { row: ButtonTest; pressed: boolean; complete: boolean }) {
  const classes = ["button-test"];
  if (pressed) classes.push("pressed");
  if (complete) classes.push("complete");
  if (row.optional) classes.push("optional");
  return (
    <div className={classes.join(" ")}>
      <span className="control-icon-wrap">
        <ControlGlyph button={row} />
        {complete && <span className="complete-mark">✓</span>}
      </span>
      <div>
        <strong>{row.label}</strong>
        <small>
          {row.group}
          {row.optional ? " · 可选" : ""}
        </small>
      </div>
    </div>
  );
}
