/*
 * Computes the rectangle a new lens frame must redraw by padding the old and new outlines to whole
 * pixels, clipping them to the surface and uniting them. A first frame or a change around the lens
 * yields the whole surface, an identical frame nothing.
 */
#include "d2d/layered/dirty.h"

#include <algorithm>
#include <cmath>

namespace d2d::layered {

PixelRect united(const PixelRect& a, const PixelRect& b) {
    // An empty {0, 0, 0, 0} would otherwise drag the union to the corner.
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
            std::max(a.bottom, b.bottom)};
}

PixelRect clipped(const PixelRect& r, int32_t width, int32_t height) {
    PixelRect out{std::max(r.left, 0), std::max(r.top, 0), std::min(r.right, width),
                  std::min(r.bottom, height)};
    if (out.empty()) return {};
    return out;
}

PixelRect outline_pixels(const LensOutline& o, int32_t width, int32_t height) {
    // Written as negated comparisons so that a NaN side also ends here.
    if (!(o.right > o.left) || !(o.bottom > o.top)) return {};
    // Far outside any surface (or not a number): nothing of it shows.
    auto px = [](float v, bool up) {
        constexpr float kFar = 1 << 24;
        // Converting an out-of-range float to int32_t is undefined, so the value is limited first.
        const float v_in = std::clamp(v, -kFar, kFar);
        // A left edge at 60.3 gives 59 and a right edge at 60.3 gives 62.
        return up ? int32_t(std::ceil(v_in)) + 1 : int32_t(std::floor(v_in)) - 1;
    };
    return clipped(PixelRect{px(o.left, false), px(o.top, false), px(o.right, true),
                             px(o.bottom, true)},
                   width, height);
}

PixelRect DirtyRegion::to_redraw(const LensFrame& next) const {
    const PixelRect all{0, 0, width_, height_};
    if (!last_ || last_->outside != next.outside) return clipped(all, width_, height_);
    if (*last_ == next) return {};
    return united(outline_pixels(last_->lens, width_, height_),
                  outline_pixels(next.lens, width_, height_));
}

}  // namespace d2d::layered
