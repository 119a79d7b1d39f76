import { useState } from "react";
import type { ButtonState, GamepadSnapshot } from "../diagnostics/measurements";
import { ControllerModelView } from "./ControllerModelView";
import { nextRequiredButton, type Side } from "./motion";

export interface ControllerGuideProps {
  snapshot: GamepadSnapshot | null;
  completed: number[];
}

// Kept as constants so a missing gamepad does not hand the view new arrays on every render.
const REST_AXES: readonly number[] = [0, 0, 0, 0];
const NO_BUTTONS: readonly ButtonState[] = [];

export function ControllerGuide({ snapshot, completed }: ControllerGuideProps) {
  const [side, setSide] = useState<Side>("front");
  const next = nextRequiredButton(completed);

  return (
    <div className="controller-guide">
      <div className="controller-map" role="group" aria-label="可旋转的 Xbox 手柄三维模型">
        <ControllerModelView
          axes={snapshot ? snapshot.axes : REST_AXES}
          buttons={snapshot ? snapshot.buttons : NO_BUTTONS}
          completed={completed}
          nextButton={next ? next.index : null}
          side={side}
        />
        <div className="controller-side-switch" role="group" aria-label="切换手柄视角">
          <button type="button" className={side === "front" ? "active" : undefined} onClick={() => setSide("front")}>
            正面按键
          </button>
          <button type="button" className={side === "back" ? "active" : undefined} onClick={() => setSide("back")}>
            翻到背面
          </button>
        </div>
      </div>
      <div className={next ? "next-control" : "next-control done"}>
        <small>{next ? "下一颗要按" : "标准按键"}</small>
        <strong>{next ? next.label : "全部完成"}</strong>
        <small>{next ? `${next.group}，看左侧闪烁位置；按下后再松开。` : "14 个必测按键都收到了完整动作。"}</small>
      </div>
    </div>
  );
}
