import type { ReactElement } from "react";
import { product } from "../../product";

// Our own section icons: a grey outline when the section is inactive, the accent colour filled
// when it is selected.

const GREY = "#B0B0B0";
const ACCENT = "#E3AF86";
const DARK = "#222222";

type Paint = { stroke: string; fill: string; detail: string };
const normal: Paint = { stroke: GREY, fill: "none", detail: GREY };
const selected: Paint = { stroke: DARK, fill: ACCENT, detail: DARK };

function icon(draw: (p: Paint) => ReactElement) {
  return function SectionIcon({ active }: { active: boolean }) {
    const paint = active ? selected : normal;
    return (
      <svg width="24" height="24" viewBox="0 0 24 24" aria-hidden="true" data-selected={active} style={{ flex: "none" }}>
        {draw(paint)}
      </svg>
    );
  };
}

const line = (p: Paint) => ({ stroke: p.stroke, strokeWidth: 1.6, strokeLinejoin: "round" as const, strokeLinecap: "round" as const });

export const GeneralIcon = icon((p) => (
  <>
    <path d="M12 3l2 2.2 3-.4.6 3 2.6 1.6-1.2 2.6 1.2 2.6-2.6 1.6-.6 3-3-.4L12 21l-2-2.2-3 .4-.6-3-2.6-1.6L5 12 3.8 9.4 6.4 7.8l.6-3 3 .4z" fill={p.fill} {...line(p)} />
    <circle cx="12" cy="12" r="3" fill="#fff" {...line(p)} stroke={p.detail} />
  </>
));

export const SkinIcon = icon((p) => <path d="M6 3.5v15l4-3.6 2.6 5.6 2.6-1.2-2.6-5.4H18z" fill={p.fill} {...line(p)} />);

export const FeaturesIcon = icon((p) => (
  <>
    <rect x="3.5" y="3.5" width="7" height="7" rx="2" fill={p.fill} {...line(p)} />
    <rect x="13.5" y="3.5" width="7" height="7" rx="2" fill="none" {...line(p)} stroke={p.detail} />
    <rect x="3.5" y="13.5" width="7" height="7" rx="2" fill="none" {...line(p)} stroke={p.detail} />
    <rect x="13.5" y="13.5" width="7" height="7" rx="2" fill={p.fill} {...line(p)} />
  </>
));

export const FloatingBallIcon = icon((p) => (
  <>
    <circle cx="12" cy="12" r="8.5" fill={p.fill} {...line(p)} />
    <circle cx="12" cy="12" r="3.5" fill="#fff" {...line(p)} stroke={p.detail} />
  </>
));

export const HotkeyIcon = icon((p) => (
  <>
    <rect x="2.5" y="6" width="19" height="12" rx="2.5" fill={p.fill} {...line(p)} />
    <path d="M6 10h1M9.5 10h1M13 10h1M16.5 10h1M7.5 14h9" {...line(p)} stroke={p.detail} />
  </>
));

export const AboutIcon = icon((p) => (
  <>
    <circle cx="12" cy="12" r="8.5" fill={p.fill} {...line(p)} />
    <path d="M12 11v5.5M12 7.6v.2" {...line(p)} stroke={p.detail} strokeWidth={2} />
  </>
));

/** The product's word mark; the image cannot be dragged out of the window. */
export function Logo({ width, height }: { width: number; height: number }) {
  return (
    <svg
      width={width}
      height={height}
      viewBox="0 0 160 36"
      role="img"
      aria-label={product.name}
      style={{ display: "block", maxWidth: "100%", height: "auto", pointerEvents: "none" }}
    >
      <rect x="1" y="3" width="30" height="30" rx="9" fill={ACCENT} />
      <path d="M11 9v17l4.4-4 2.9 6.2 2.8-1.3-2.9-6H25z" fill="#fff" stroke="#503A2A" strokeWidth="1.4" strokeLinejoin="round" />
      <text x="40" y="25.5" fontFamily="'Segoe UI', 'Microsoft YaHei', sans-serif" fontSize="20" fontWeight="700" fill={DARK}>
        {product.name}
      </text>
    </svg>
  );
}
