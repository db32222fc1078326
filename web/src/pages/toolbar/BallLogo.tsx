// The floating ball's mark: a pen nib over a soft wave, drawn in the ball's logo box.
export function BallLogo({ diameter }: { diameter: number }) {
  const u = diameter / 64;
  return (
    <svg
      aria-hidden
      data-testid="ball-logo"
      viewBox="0 0 56 51"
      style={{ position: "absolute", left: 5 * u, top: 10 * u, width: 55.96 * u, height: 51.12 * u, pointerEvents: "none" }}
    >
      <path d="M6 36c8-10 16 6 24-4s14-8 20-2" fill="none" stroke="#E3AF86" strokeWidth="4" strokeLinecap="round" />
      <path d="M30 4l12 12-16 16-8 2 2-8z" fill="#9A7356" />
      <circle cx="36" cy="10" r="2.5" fill="#fff" />
    </svg>
  );
}
