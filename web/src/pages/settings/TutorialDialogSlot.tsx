import { TutorialDialog } from "../tutorial/TutorialDialog";

/** Where the settings window mounts the tutorial dialog, over every settings page. */
export function TutorialDialogSlot() {
  return <TutorialDialog />;
}
