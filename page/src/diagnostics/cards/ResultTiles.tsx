import type { ReactNode } from "react";
import type { ResultPair, Verdict } from "../measurements";

export interface ResultTilesProps<T extends { verdict: Verdict }> {
  className: string;
  pair: ResultPair<T>;
  children: (name: string, result: T) => ReactNode;
}

// One tile per stick, coloured by its verdict.
export function ResultTiles<T extends { verdict: Verdict }>({ className, pair, children }: ResultTilesProps<T>) {
  return (
    <div className={className}>
      <div className={pair.left.verdict}>{children("左摇杆", pair.left)}</div>
      <div className={pair.right.verdict}>{children("右摇杆", pair.right)}</div>
    </div>
  );
}
