import "../i18n";
import { StrictMode, Suspense, lazy } from "react";
import { createRoot } from "react-dom/client";
import { changeLanguage } from "../i18n";
import { installMockBridge } from "../shell/mock-bridge";
import { connectToHost } from "../shell/ipc";

// A test page only: one drawing editor against the mock bridge. Tests install their own bridge
// first (with their answers); opened by hand it answers what the native side answers today.
const win = window as unknown as Record<string, unknown>;
if (!win.__tamberloMockBridge) {
  installMockBridge({
    answers: {
      hotkey_list: { value: [] },
      "plugin:dialog|open": { value: null },
      powerpoint_reset_annotations: { error: "the presentation bridge is not available yet" },
    },
  });
}
connectToHost();

const language = new URLSearchParams(location.search).get("lang") ?? "zh";
void changeLanguage(language);

const HarnessEditor = lazy(() => import("./HarnessEditor"));

createRoot(document.getElementById("root")!).render(
  <StrictMode>
    <Suspense fallback={null}>
      <HarnessEditor language={language} />
    </Suspense>
  </StrictMode>,
);
