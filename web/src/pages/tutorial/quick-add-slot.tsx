/**
 * Where the tutorial's last step mounts the bookmark editor's quick-add form. The form comes
 * from the bookmark pages; until it is bound here, the slot says so instead of pretending.
 */
export type QuickAddSlotProps = { onAdded?: () => void };

export function QuickAddSlot(_props: QuickAddSlotProps) {
  return <p role="status">The quick bookmark form is not available yet.</p>;
}
