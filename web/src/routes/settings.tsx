import { createFileRoute, Outlet } from "@tanstack/react-router";

function SettingsFrame() {
  return (
    <div data-testid="settings-frame" style={{ height: "100%", overflow: "auto" }}>
      <p style={{ margin: 0, padding: "4px 12px", fontSize: 12 }}>设置窗口框架尚未实现 · The settings frame is not built yet</p>
      <Outlet />
    </div>
  );
}

export const Route = createFileRoute("/settings")({ component: SettingsFrame });
