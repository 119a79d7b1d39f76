// Placeholder: the 3D guide replaces this file; its props are fixed here.
import type { GamepadSnapshot } from "../diagnostics/measurements";

export interface ControllerGuideProps {
  snapshot: GamepadSnapshot | null;
  completed: number[];
}

export function ControllerGuide(_props: ControllerGuideProps) {
  return <div className="controller-guide" />;
}
