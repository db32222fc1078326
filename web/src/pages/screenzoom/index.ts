export { ScreenZoomSettingsPage } from "./ScreenZoomSettingsPage";
