export { MagnifierSettingsPage } from "./MagnifierSettingsPage";
export { SpotlightSettingsPage } from "./SpotlightSettingsPage";
