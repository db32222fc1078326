/*
 * Turns a lens centre, radius and shape into a bounding box, and tests points against that box or
 * the ellipse inscribed in it.
 */
#include "d2d/lens.h"

namespace d2d {

LensOutline lens_outline(float cx, float cy, float radius, LensShape shape) {
    // The radius is always the half height; only the rectangle widens, so 90 gives a half width of
    // 160.
    const float half_width = shape == LensShape::rectangle ? kRectangleAspect * radius : radius;
    return LensOutline{shape == LensShape::circle, cx - half_width, cy - radius, cx + half_width,
                       cy + radius};
}

bool outline_contains(const LensOutline& o, float x, float y) {
    if (!o.ellipse) return x >= o.left && x <= o.right && y >= o.top && y <= o.bottom;
    const float rx = o.radius_x(), ry = o.radius_y();
    // A circle of radius 0 contains nothing, not even its centre, and the divisions below never
    // see a zero.
    if (rx <= 0 || ry <= 0) return false;
    const float dx = (x - (o.left + rx)) / rx, dy = (y - (o.top + ry)) / ry;
    return dx * dx + dy * dy <= 1.0f;
}

}  // namespace d2d
