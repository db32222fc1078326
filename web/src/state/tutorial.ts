import { atom } from "jotai";

// The tutorial's shared state: the settings shell, the tutorial dialog, the general and about
// pages and the toolbar page meet here.

/** Setting it true opens the tutorial dialog. In memory only: a new window starts closed. */
export const tutorialOpenAtom = atom(false);

/** Set by the tutorial dialog once it has read its stored state. */
export const tutorialStatusReadAtom = atom(false);

/** The `config.json` key that records that the user finished or dismissed the tutorial. */
export const ONBOARDING_DISMISSED_KEY = "onboarding.dismissed.v1";

/** The event the toolbar page listens to when the tutorial starts a tool try-out. */
export const ONBOARDING_START_TOOL_EVENT = "onboarding-start-tool";
