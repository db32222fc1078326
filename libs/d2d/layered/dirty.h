#pragma once
// Which pixels of a lens tool's surface a new frame must redraw. What lies around a lens (the
// spotlight's veil, the magnifier's picture at 1x) only changes where the lens was and where it is
// now, so a moving lens redraws the union of the two; a change around it (the veil's opacity while
// it fades) or a first frame redraws everything.

#include <cstdint>
#include <optional>

#include "d2d/lens.h"

namespace d2d::layered {

// Whole pixels, right and bottom exclusive.
struct PixelRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
    int64_t area() const { return empty() ? 0 : int64_t(right - left) * (bottom - top); }
    friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// The smallest rectangle holding both; an empty one adds nothing.
PixelRect united(const PixelRect& a, const PixelRect& b);
// The part inside a width x height surface (empty when none is).
PixelRect clipped(const PixelRect& r, int32_t width, int32_t height);
// The pixels an outline's antialiased edge and inside can touch, with a pixel to spare, clipped to
// the surface.
PixelRect outline_pixels(const LensOutline& outline, int32_t width, int32_t height);

// What one frame looks like: the lens's outline, what is drawn around it (the veil's opacity) and
// what inside it (the zoom).
struct LensFrame {
    LensOutline lens;
    float outside = 0;
    float inside = 0;
    friend bool operator==(const LensFrame&, const LensFrame&) = default;
};

// Remembers the frame last handed to the window and answers what the next one must redraw.
class DirtyRegion {
public:
    DirtyRegion(int32_t width, int32_t height) : width_(width), height_(height) {}
    // The rectangle to redraw for `next`; empty when it shows exactly what is already there.
    PixelRect to_redraw(const LensFrame& next) const;
    // The frame is on the window now.
    void drawn(const LensFrame& frame) { last_ = frame; }
    // The window's pixels are unknown (a failed frame, a new surface): the next frame is whole.
    void forget() { last_.reset(); }

private:
    int32_t width_, height_;
    std::optional<LensFrame> last_;
};

}  // namespace d2d::layered
