// The pen canvas's settings page (Settings › Features › Drawing). What it writes is read by the
// canvas page (src/canvas/) and the whiteboard (src/whiteboard/).
export { CanvasSettingsPage } from "./CanvasSettingsPage";
