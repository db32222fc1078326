/** The small red dot that marks a new feature. Decorative: screen readers and the pointer skip it. */
export function FeatureNoticeDot({ className }: { className?: string }) {
  return (
    <span
      aria-hidden="true"
      data-testid="feature-notice-dot"
      className={className}
      style={{ display: "inline-block", width: 6, height: 6, borderRadius: "50%", background: "#FF4D4F", pointerEvents: "none" }}
    />
  );
}
