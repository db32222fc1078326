/** Elements whose rectangles the native side treats as solid while the bar is shown. */
export const HIT_REGION_ATTR = "data-toolbar-hit-region";
