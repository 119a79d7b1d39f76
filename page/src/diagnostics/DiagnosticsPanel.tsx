// Placeholder: the functional-check tab replaces this file; its props are fixed here.
export interface DiagnosticsPanelProps {
  usbConnected: boolean;
  controllerName?: string;
  serial?: string;
}

export function DiagnosticsPanel(_props: DiagnosticsPanelProps) {
  return <section className="diagnostics-panel" />;
}
