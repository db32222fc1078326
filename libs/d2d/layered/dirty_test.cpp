/*
 * Checks dirty rectangles against reference images: the old frame, patched with the new one only
 * inside the rectangle, must equal the whole new frame byte for byte. Veil and Lens each describe
 * one frame twice, as the LensFrame that DirtyRegion compares and as the image a full redraw would
 * give. A rectangle that is too small therefore shows up as a pixel difference. Further tests pin
 * exact rectangles for a moving lens and the handling of empty ones in united, clipped and
 * outline_pixels.
 */
#include "d2d/layered/dirty.h"

#include <gtest/gtest.h>

#include <cstring>

#include "d2d/reference.h"

namespace d2d::layered {
namespace {

constexpr int32_t kW = 160, kH = 120;

// What the window shows after a frame that redrew only `dirty` of `next`.
void redraw(reference::Image& shown, const reference::Image& next, const PixelRect& dirty) {
    for (int32_t y = dirty.top; y < dirty.bottom; ++y)
        std::memcpy(shown.at(dirty.left, y), next.at(dirty.left, y),
                    size_t(dirty.right - dirty.left) * 4);
}

// alpha goes in as the outside value, so a changed opacity makes the whole surface dirty; inside
// stays 0.
struct Veil {
    float cx, cy, radius, alpha;
    LensShape shape;
    LensFrame frame() const { return {lens_outline(cx, cy, radius, shape), alpha}; }
    reference::Image image() const {
        return reference::spotlight_mask(kW, kH, cx, cy, radius, alpha, shape).image;
    }
};

// The window keeps the old frame outside the redrawn rectangle: that must be the new frame.
TEST(DirtyRegion, RedrawingOnlyTheRectangleGivesTheWholeNewFrame) {
    struct Case {
        const char* name;
        Veil before, after;
    };
    // The last case changes what lies around the lens and so takes the whole-surface path; the
    // others take the union of two outlines.
    const Case cases[] = {
        {"a small move", {60, 50, 20, 0.5f, LensShape::circle}, {63, 52, 20, 0.5f, LensShape::circle}},
        {"a jump across", {30, 30, 15, 0.5f, LensShape::circle}, {130, 90, 15, 0.5f, LensShape::circle}},
        {"a square moving", {60, 50, 18, 0.6f, LensShape::square}, {58, 57, 18, 0.6f, LensShape::square}},
        {"a rectangle at a fraction", {60.3f, 50.7f, 12, 0.4f, LensShape::rectangle},
         {61.9f, 49.2f, 12, 0.4f, LensShape::rectangle}},
        {"a grown lens", {80, 60, 20, 0.5f, LensShape::circle}, {80, 60, 34, 0.5f, LensShape::circle}},
        {"a new shape", {80, 60, 20, 0.5f, LensShape::circle}, {80, 60, 20, 0.5f, LensShape::rectangle}},
        {"half off the edge", {5, 110, 25, 0.5f, LensShape::circle}, {-3, 118, 25, 0.5f, LensShape::circle}},
        {"a new opacity", {80, 60, 20, 0.3f, LensShape::circle}, {80, 60, 20, 0.5f, LensShape::circle}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirtyRegion region(kW, kH);
        // Records the old frame as shown; without it to_redraw would return the whole surface and
        // the comparison would prove nothing.
        region.drawn(c.before.frame());
        const PixelRect dirty = region.to_redraw(c.after.frame());
        ASSERT_FALSE(dirty.empty());
        reference::Image shown = c.before.image();
        const reference::Image next = c.after.image();
        redraw(shown, next, dirty);
        EXPECT_EQ(shown.bgra, next.bgra);
    }
}

// The colour changes from pixel to pixel, so that a stale area does not match the new frame by
// chance.
reference::Image pattern() {
    reference::Image image{kW, kH, std::vector<uint8_t>(size_t(kW) * kH * 4)};
    for (uint32_t y = 0; y < kH; ++y)
        for (uint32_t x = 0; x < kW; ++x) {
            uint8_t* p = image.at(x, y);
            p[0] = uint8_t(x * 7 + y), p[1] = uint8_t(y * 5), p[2] = uint8_t((x ^ y) * 3), p[3] = 255;
        }
    return image;
}

// zoom goes in as the inside value and outside stays 0, so a zoom step in place dirties just the
// lens.
struct Lens {
    float cx, cy, radius, zoom;
    LensShape shape;
    // The picture at 1x around the lens; inside it the part around the pointer, zoom times larger.
    LensFrame frame() const { return {lens_outline(cx, cy, radius, shape), 0, zoom}; }
    reference::Image image(const reference::Image& source) const {
        // The source part that keeps the pointer's pixel in place: cx 60 at zoom 2 gives 30 to
        // 110, and (60 - 30) * 2 is 60 again.
        const reference::SourceRect rect{cx - cx / zoom, cy - cy / zoom, cx + (kW - cx) / zoom,
                                         cy + (kH - cy) / zoom};
        return reference::magnifier_lens(source, kW, kH, cx, cy, rect, radius, shape).image;
    }
};

TEST(DirtyRegion, TheMagnifiersLensRedrawnAloneGivesTheWholeNewFrame) {
    struct Case {
        const char* name;
        Lens before, after;
    };
    const Case cases[] = {
        {"a move", {60, 50, 20, 2, LensShape::circle}, {66, 47, 20, 2, LensShape::circle}},
        {"a zoom step in place", {60, 50, 20, 2, LensShape::circle}, {60, 50, 20, 2.5f, LensShape::circle}},
        {"a larger rectangle", {80, 60, 15, 3, LensShape::rectangle}, {81, 60, 22, 3, LensShape::rectangle}},
    };
    const reference::Image source = pattern();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DirtyRegion region(kW, kH);
        region.drawn(c.before.frame());
        const PixelRect dirty = region.to_redraw(c.after.frame());
        ASSERT_FALSE(dirty.empty());
        // A whole-surface answer would pass the image comparison too; the limit of 9600 pixels
        // rules it out.
        EXPECT_LT(dirty.area(), int64_t(kW) * kH / 2);
        reference::Image shown = c.before.image(source);
        const reference::Image next = c.after.image(source);
        redraw(shown, next, dirty);
        EXPECT_EQ(shown.bgra, next.bgra);
    }
}

TEST(DirtyRegion, AMoveRedrawsAboutTheLensAndAStillFrameNothing) {
    DirtyRegion region(1920, 1080);
    const LensFrame at_rest{lens_outline(900, 500, 100, LensShape::circle), 0.5f};
    EXPECT_EQ(region.to_redraw(at_rest), (PixelRect{0, 0, 1920, 1080})) << "a first frame is whole";
    region.drawn(at_rest);
    EXPECT_TRUE(region.to_redraw(at_rest).empty());
    const LensFrame moved{lens_outline(904, 503, 100, LensShape::circle), 0.5f};
    // The two outlines together span 800 to 1004 across and 400 to 603 down; one spare pixel on
    // each side gives the rectangle.
    EXPECT_EQ(region.to_redraw(moved), (PixelRect{799, 399, 1005, 604}));
    region.forget();
    EXPECT_EQ(region.to_redraw(moved).area(), 1920 * 1080);
}

TEST(PixelRect, UnionAndClipLeaveEmptyOnesOut) {
    const PixelRect a{10, 10, 20, 20}, b{30, 5, 40, 15}, none{};
    EXPECT_EQ(united(a, b), (PixelRect{10, 5, 40, 20}));
    EXPECT_EQ(united(a, none), a);
    EXPECT_EQ(united(none, b), b);
    EXPECT_EQ(clipped({-5, -5, 8, 300}, 100, 100), (PixelRect{0, 0, 8, 100}));
    EXPECT_TRUE(clipped({120, 0, 130, 10}, 100, 100).empty());
    EXPECT_TRUE(outline_pixels(lens_outline(-500, -500, 20, LensShape::circle), 100, 100).empty());
    // Padding alone would turn this point into 49 to 51, so the empty outline must be caught
    // before it.
    EXPECT_TRUE(outline_pixels(lens_outline(50, 50, 0, LensShape::circle), 100, 100).empty());
}

}  // namespace
}  // namespace d2d::layered
