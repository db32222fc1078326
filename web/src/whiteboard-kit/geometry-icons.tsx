import { GEOMETRY_GEOS, isGeometryGeo } from "./styles/tool-styles";

const icons: Record<(typeof GEOMETRY_GEOS)[number], string[]> = {
  "center-square": ["M6 6h18v18H6z", "M15 14v2M14 15h2"],
  "center-circle": ["M24 15a9 9 0 1 1-18 0a9 9 0 1 1 18 0", "M15 15h9"],
  "center-ellipse": ["M27 15a12 7.5 0 1 1-24 0a12 7.5 0 1 1 24 0", "M15 14v2M14 15h2"],
  cuboid: ["M4 10h16v16H4z", "M4 10l6-6h16l-6 6", "M26 4v16l-6 6"],
  cylinder: ["M5 8a10 3.5 0 1 0 20 0a10 3.5 0 1 0-20 0", "M5 8v14", "M25 8v14", "M5 22a10 3.5 0 0 0 20 0"],
  cone: ["M15 3L5 22", "M15 3l10 19", "M5 22a10 3.5 0 0 0 20 0"],
  sphere: ["M26 15a11 11 0 1 1-22 0a11 11 0 1 1 22 0", "M4 15a11 3.5 0 0 0 22 0"],
};

/** The label key of a centre shape or solid in the geometry picker. */
export function geometryLabelKey(geo: (typeof GEOMETRY_GEOS)[number]): string {
  const camel = geo.replace(/-(\w)/g, (_, c: string) => c.toUpperCase());
  return `toolbar.geoStyles.${camel}`;
}

/** The picker icon of any other geo: the kit's own artwork. */
export function geoIconPath(geo: string): string {
  return `/icons/icon/geo-${geo}.svg`;
}

/** A 30 × 30 line icon of a centre shape or solid; other geos take their kit icon. */
export function GeometryIcon({ geo }: { geo: string }) {
  if (!isGeometryGeo(geo)) return <img src={geoIconPath(geo)} width={30} height={30} alt="" />;
  return (
    <svg width={30} height={30} viewBox="0 0 30 30" fill="none" stroke="currentColor" strokeWidth={1.6} strokeLinecap="round" strokeLinejoin="round" aria-hidden>
      {icons[geo].map((d) => (
        <path key={d} d={d} />
      ))}
    </svg>
  );
}
