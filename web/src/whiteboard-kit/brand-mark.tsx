import { product } from "../product";

const PRODUCT_NAME = product.name;

/**
 * The product's mark at the bottom of a board: behind everything, never in the pointer's way.
 * `src` takes the artwork's picture when there is one.
 */
export function BrandMark({ bottom = 4, src }: { bottom?: number; src?: string }) {
  return (
    <img
      data-testid="brand-mark"
      alt={PRODUCT_NAME}
      src={src ?? markDataUrl}
      draggable={false}
      style={{ position: "absolute", left: "50%", bottom, width: 200, transform: "translateX(-50%)", opacity: 0.8, pointerEvents: "none", userSelect: "none" }}
    />
  );
}

const markSvg = `<svg xmlns="http://www.w3.org/2000/svg" width="200" height="40" viewBox="0 0 200 40"><g fill="none" stroke="#7a6f66" stroke-width="3" stroke-linecap="round" stroke-linejoin="round"><path d="M8 30 L20 8 L32 30"/><path d="M13 22 H27"/><circle cx="20" cy="20" r="17"/></g><text x="46" y="27" font-family="Segoe UI, sans-serif" font-size="18" fill="#7a6f66">${PRODUCT_NAME}</text></svg>`;
const markDataUrl = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(markSvg)}`;
