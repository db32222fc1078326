import "./styles.css";
import "./i18n";
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import { App } from "./App";
import { interceptExternalLinks } from "./shell/external-links";
import { connectToHost } from "./shell/ipc";

connectToHost();
interceptExternalLinks();

// No page shows the webview's own context menu.
document.addEventListener("contextmenu", (event) => event.preventDefault());

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
