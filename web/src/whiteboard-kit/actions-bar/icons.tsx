export type ActionIconName = "clone" | "rotate45" | "rotate90" | "flipHorizontal" | "flipVertical" | "thinner" | "thicker";

const paths: Record<ActionIconName, string[]> = {
  clone: ["M8 8h11v11H8z", "M5 16V5h11"],
  rotate45: ["M19 12a7 7 0 1 1-2.05-4.95", "M17 3v4.5h-4.5", "M12 12l3.5-3.5"],
  rotate90: ["M19 12a7 7 0 1 1-2.05-4.95", "M17 3v4.5h-4.5", "M12 12V7M12 12h5"],
  flipHorizontal: ["M12 3v18", "M9 7L4 17h5z", "M15 7l5 10h-5z"],
  flipVertical: ["M3 12h18", "M7 9L17 4v5z", "M7 15l10 5v-5z"],
  thinner: ["M4 12h16"],
  thicker: ["M4 12h16"],
};

/** The bar's 24 px line icons. */
export function ActionIcon({ name }: { name: ActionIconName }) {
  const width = name === "thinner" ? 1.5 : name === "thicker" ? 5 : 1.8;
  return (
    <svg width={24} height={24} viewBox="0 0 24 24" fill="none" stroke="currentColor" strokeWidth={width} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      {paths[name].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
