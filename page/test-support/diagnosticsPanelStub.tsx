// Stands in for the functional-check tab where a test is about the frame: it only shows the
// inputs it was handed, as JSON (read back with diagnosticsInputs in shellCalls).
import type { DiagnosticsPanelProps } from "../src/diagnostics/DiagnosticsPanel";

export function DiagnosticsPanel(props: DiagnosticsPanelProps) {
  return <output data-testid="diagnostics">{JSON.stringify(props)}</output>;
}
