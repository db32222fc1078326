// The settings pages of the two lenses over the screen: the spotlight's and the magnifier's, which
// share their field handling (commanded.ts). Their native sides are desktop/window/spotlight/ and
// desktop/window/magnifier/.
export { MagnifierSettingsPage } from "./MagnifierSettingsPage";
export { SpotlightSettingsPage } from "./SpotlightSettingsPage";
