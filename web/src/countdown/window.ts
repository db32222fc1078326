import { invoke } from "../shell/ipc";
import { setFloatingVisible } from "./state";

/** The countdown window hands over to the floating one; undone when the native side refuses. */
export function enterFloatingMode(): Promise<void> {
  setFloatingVisible(true);
  return invoke("enter_countdown_floating_mode").then(
    () => undefined,
    (e) => {
      setFloatingVisible(false);
      console.error("Failed to enter countdown floating mode:", e);
    },
  );
}

/** The floating window hands back: the record says so before the countdown window reappears. */
export function leaveFloatingMode(): Promise<void> {
  setFloatingVisible(false);
  return invoke("exit_countdown_floating_mode").then(
    () => undefined,
    (e) => console.error("Failed to focus countdown window:", e),
  );
}

export const SOUND_URL = "/audio/countdown.mp3";

export function playSound(): Promise<void> {
  return new Audio(SOUND_URL).play();
}
