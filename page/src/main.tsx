import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { AppShell } from "./AppShell";
// One stylesheet per area, in this order: later areas' rules win ties with earlier ones.
import "./frame.css";
import "./identity/identity.css";
import "./diagnostics/check.css";
import "./model3d/guide.css";

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <AppShell />
  </StrictMode>,
);
