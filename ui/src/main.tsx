import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

function Island() {
  return <div className="island-pill">Venno Island</div>;
}

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Island />
  </StrictMode>,
);
