// The drawers on Wine's Direct2D, pixel by pixel against the reference rasteriser.

#include "d2d/draw_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "base/win/unique_handle.h"
#include "d2d/layered/canvas_win.h"
#include "d2d/layered/dirty.h"
#include "d2d/reference.h"

namespace d2d {
namespace {

// Interior pixels may differ by rounding only; pixels the outline crosses by the antialiasing.
constexpr int kTolerance = 3;
constexpr int kEdgeTolerance = 160;

// Names the first interior pixel that is off, so a failure can be located without dumping the
// image.
std::string describe(const reference::Difference& d) {
    return "interior over " + std::to_string(d.interior_over) + " (first at " +
           std::to_string(d.first_x) + "," + std::to_string(d.first_y) + ", max " +
           std::to_string(d.max_interior_delta) + "), edge over " + std::to_string(d.edge_over);
}

// Throws because ASSERT macros work only in functions returning void; GoogleTest reports the
// exception as a failure of the running test.
layered::LayeredCanvas canvas_of(uint32_t w, uint32_t h) {
    auto c = layered::LayeredCanvas::create(w, h);
    if (!c) throw std::runtime_error(c.error().text());
    return std::move(*c);
}

// Draws each case on a new canvas and compares every pixel with the reference, whichever way the
// platform built the veil.
TEST(SpotlightMask, EveryShapeMatchesTheReference) {
    struct Case {
        const char* name;
        uint32_t w, h;
        float cx, cy, r, alpha;
        LensShape shape;
    };
    // The later rows are the limits: alpha 0 must leave the frame fully transparent, and the
    // circle at 5,190 with radius 60 runs from x -55 to 65 and y 130 to 250, so it crosses the
    // left and bottom edges of its 320 x 200 target.
    const Case cases[] = {
        {"circle 200 at 300,300", 1920, 1080, 300, 300, 200, 0.5f, LensShape::circle},
        {"square", 640, 360, 320, 180, 120, 0.8f, LensShape::square},
        {"rectangle 90", 640, 360, 300, 170, 90, 1.0f, LensShape::rectangle},
        {"radius 0", 320, 200, 100, 100, 0, 0.5f, LensShape::circle},
        {"alpha 0", 320, 200, 100, 100, 50, 0.0f, LensShape::circle},
        {"clipped at the corner", 320, 200, 5, 190, 60, 0.6f, LensShape::circle},
        {"centre off the target", 320, 200, -40, 100, 60, 0.6f, LensShape::rectangle},
    };
    for (const auto& c : cases) {
        auto canvas = canvas_of(c.w, c.h);
        auto drawn = draw_spotlight_mask(canvas.factory(), canvas.target(), c.cx, c.cy, c.r,
                                         c.alpha, c.shape);
        ASSERT_TRUE(drawn) << c.name << ": " << drawn.error().text();
        // The bits are read straight from the section's memory, so batched GDI work has to be
        // finished first.
        ASSERT_TRUE(GdiFlush());
        const auto want = reference::spotlight_mask(c.w, c.h, c.cx, c.cy, c.r, c.alpha, c.shape);
        const auto d = reference::compare(want, canvas.dib().bits(), kTolerance, kEdgeTolerance);
        EXPECT_EQ(d.interior_over + d.edge_over, 0u) << c.name << ": " << describe(d);
    }
}

// Checks the hole against plain numbers, independent of the reference. Around 320,180 it runs from
// x 160 to 480 and from y 90 to 270, and the probes sit a pixel or two off each edge to stay clear
// of antialiasing.
TEST(SpotlightMask, RectangleHoleSpans320By180) {
    auto canvas = canvas_of(640, 360);
    ASSERT_TRUE(draw_spotlight_mask(canvas.factory(), canvas.target(), 320, 180, 90, 1.0f,
                                    LensShape::rectangle));
    ASSERT_TRUE(GdiFlush());
    // Four bytes per pixel with alpha last: pixel 161,91 is at (91 * 640 + 161) * 4 + 3 = 233607.
    auto alpha = [&](int x, int y) { return canvas.dib().bits()[(size_t(y) * 640 + x) * 4 + 3]; };
    EXPECT_EQ(alpha(161, 91), 0);     // just inside the top-left corner
    EXPECT_EQ(alpha(478, 268), 0);    // just inside the bottom-right corner
    EXPECT_EQ(alpha(158, 180), 255);  // left of the hole
    EXPECT_EQ(alpha(481, 180), 255);  // right of it
    EXPECT_EQ(alpha(320, 88), 255);   // above
    EXPECT_EQ(alpha(320, 271), 255);  // below
}

// Both answers are accepted because draw_spotlight_mask can handle both; another error code would
// pass through it and leave no veil, so that is what fails here.
TEST(CombineExclude, AnswersSuccessOrNotImplemented) {
    auto factory = create_factory();
    ASSERT_TRUE(factory) << factory.error().text();
    auto a = shape_geometry(factory->get(), 50, 50, 40, LensShape::square);
    auto b = shape_geometry(factory->get(), 50, 50, 10, LensShape::circle);
    ASSERT_TRUE(a && b);
    ComPtr<ID2D1PathGeometry> path;
    ASSERT_TRUE(SUCCEEDED((*factory)->CreatePathGeometry(path.put())));
    ComPtr<ID2D1GeometrySink> sink;
    ASSERT_TRUE(SUCCEEDED(path->Open(sink.put())));
    auto combined = combine_exclude(a->get(), b->get(), sink.get());
    if (!combined) {
        EXPECT_EQ(combined.error().code, kNotImplemented) << combined.error().text();
    }
    (void)sink->Close();
}

// The first two channels are ramps in x and y, changing by about one level per pixel, so a small
// shift could hide in the tolerance. The third climbs from 100 to 163 and drops back, which makes
// such a shift visible. Width and height must be at least 2 because of the divisors.
reference::Image gradient(uint32_t w, uint32_t h) {
    reference::Image img{w, h, std::vector<uint8_t>(size_t{w} * h * 4)};
    for (uint32_t y = 0; y < h; ++y)
        for (uint32_t x = 0; x < w; ++x) {
            uint8_t* p = img.at(x, y);
            p[0] = uint8_t(x * 255 / (w - 1)), p[1] = uint8_t(y * 255 / (h - 1)),
            p[2] = uint8_t((x + y) % 64 + 100);
            // Opaque everywhere, so premultiplied and straight colours are the same.
            p[3] = 255;
        }
    return img;
}

// A bitmap belongs to the target that created it, which is why each new canvas gets its own. Rows
// are packed, so the pitch is the width times 4.
ComPtr<ID2D1Bitmap> bitmap_of(ID2D1RenderTarget* target, const reference::Image& img) {
    const D2D1_BITMAP_PROPERTIES props{
        {DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED}, 96, 96};
    ComPtr<ID2D1Bitmap> bitmap;
    const HRESULT hr = target->CreateBitmap({img.width, img.height}, img.bgra.data(), img.width * 4,
                                            &props, bitmap.put());
    if (FAILED(hr)) throw std::runtime_error("CreateBitmap failed");
    return bitmap;
}

TEST(MagnifierLens, LensAndZoomFrameMatchTheReference) {
    struct Case {
        const char* name;
        float cx, cy, r;
        reference::SourceRect rect;
        LensShape shape;
    };
    // The scale is the target size over the source size: 320 / 160 = 2 for the second case and 320
    // / 106.66, about 3, for the third. The last takes a 100 x 100 source, so it stretches 3.2
    // times across but only 2 times down. In the first the scale is 1, and the lens must not show
    // at all.
    const Case cases[] = {
        {"whole source reproduces the screen", 160, 100, 50, {0, 0, 320, 200}, LensShape::circle},
        {"twice as large, circle", 160, 100, 60, {80, 50, 240, 150}, LensShape::circle},
        {"three times, rectangle near the edge",
         300,
         20,
         30,
         {200, 0, 306.66f, 66.66f},
         LensShape::rectangle},
        {"square", 100, 120, 40, {50, 80, 150, 180}, LensShape::square},
    };
    const auto src = gradient(320, 200);
    for (const auto& c : cases) {
        auto canvas = canvas_of(320, 200);
        auto bitmap = bitmap_of(canvas.target(), src);
        auto drawn = draw_magnifier_lens(
            canvas.factory(), canvas.target(), bitmap.get(), c.cx, c.cy,
            {c.rect.left, c.rect.top, c.rect.right, c.rect.bottom}, c.r, c.shape);
        ASSERT_TRUE(drawn) << c.name << ": " << drawn.error().text();
        ASSERT_TRUE(GdiFlush());
        const auto want =
            reference::magnifier_lens(src, 320, 200, c.cx, c.cy, c.rect, c.r, c.shape);
        const auto d = reference::compare(want, canvas.dib().bits(), kTolerance, kEdgeTolerance);
        EXPECT_EQ(d.interior_over + d.edge_over, 0u) << c.name << ": " << describe(d);
    }
    auto canvas = canvas_of(320, 200);
    auto bitmap = bitmap_of(canvas.target(), src);
    // A source of 160 x 100 over 320 x 200 doubles the picture.
    ASSERT_TRUE(draw_zoom_frame(canvas.target(), bitmap.get(), {40, 25, 200, 125}));
    ASSERT_TRUE(GdiFlush());
    const auto d = reference::compare(reference::zoom_frame(src, 320, 200, {40, 25, 200, 125}),
                                      canvas.dib().bits(), kTolerance, kEdgeTolerance);
    EXPECT_EQ(d.interior_over, 0u) << "zoom frame: " << describe(d);
}

// A frame drawn only where it differs from the one before, into a target bound to that part of
// the section, leaves the section holding the whole new frame.
TEST(LayeredCanvas, FramesDrawnInPartsAddUpToTheWholeFrame) {
    constexpr uint32_t W = 320, H = 200;
    auto canvas = canvas_of(W, H);
    const layered::LensFrame first{lens_outline(100, 80, 40, LensShape::circle), 0.5f};
    layered::DirtyRegion region(W, H);
    ASSERT_TRUE(draw_spotlight_mask(canvas.factory(), canvas.target(), 100, 80, 40, 0.5f,
                                    LensShape::circle));
    // Tells the region what the section now holds; the next to_redraw is measured against it.
    region.drawn(first);
    struct Step {
        float cx, cy, r;
        LensShape shape;
    };
    // The first step overlaps the old circle. The second moves about 133 pixels, more than two
    // radii, so one rectangle has to take in the old hole as well as the new. The third changes
    // shape and radius and puts the centre on half pixels.
    for (const Step& s : {Step{108, 86, 40, LensShape::circle}, Step{230, 140, 40, LensShape::circle},
                          Step{231.5f, 139.5f, 52, LensShape::square}}) {
        const layered::LensFrame next{lens_outline(s.cx, s.cy, s.r, s.shape), 0.5f};
        // Asked before drawn(next), while the region still remembers the previous lens.
        const layered::PixelRect part = region.to_redraw(next);
        ASSERT_FALSE(part.empty());
        ASSERT_LT(part.area(), int64_t(W) * H);
        ASSERT_TRUE(canvas.bind(part));
        // The target now begins at the part's corner and this drawer knows nothing of windows, so
        // the centre is shifted by hand. Its veil covers the part alone.
        ASSERT_TRUE(draw_spotlight_mask(canvas.factory(), canvas.target(), s.cx - part.left,
                                        s.cy - part.top, s.r, 0.5f, s.shape));
        region.drawn(next);
        ASSERT_TRUE(GdiFlush());
        const auto want = reference::spotlight_mask(W, H, s.cx, s.cy, s.r, 0.5f, s.shape);
        // Compares the whole section, so pixels outside the part must still be right from earlier
        // frames.
        const auto d = reference::compare(want, canvas.dib().bits(), kTolerance, kEdgeTolerance);
        EXPECT_EQ(d.interior_over + d.edge_over, 0u) << s.cx << "," << s.cy << ": " << describe(d);
    }
    // The magnifier's lens the same way: the picture around it stays as the first frame drew it.
    const auto src = gradient(W, H);
    auto bitmap = bitmap_of(canvas.target(), src);
    // The last step left the target bound to a part, and this frame has to fill the whole section.
    ASSERT_TRUE(canvas.bind(canvas.whole()));
    ASSERT_TRUE(draw_magnifier_lens(canvas.factory(), canvas.target(), bitmap.get(), 160, 100,
                                    {80, 50, 240, 150}, 60, LensShape::circle));
    // Outside both lenses the two frames show the same picture, so the old and new circles are all
    // that needs drawing: together they reach from x 100 to 230 and y 36 to 160.
    const layered::PixelRect part =
        united(layered::outline_pixels(lens_outline(160, 100, 60, LensShape::circle), W, H),
               layered::outline_pixels(lens_outline(170, 96, 60, LensShape::circle), W, H));
    ASSERT_TRUE(canvas.bind(part));
    const reference::SourceRect moved{85, 48, 245, 148};
    // Here the centre stays in window coordinates, unlike the spotlight above, because the
    // WindowPart argument makes the drawer do the shift.
    ASSERT_TRUE(draw_magnifier_lens(canvas.factory(), canvas.target(), bitmap.get(), 170, 96,
                                    {moved.left, moved.top, moved.right, moved.bottom}, 60,
                                    LensShape::circle,
                                    {float(part.left), float(part.top), float(W), float(H)}));
    ASSERT_TRUE(GdiFlush());
    const auto want = reference::magnifier_lens(src, W, H, 170, 96, moved, 60, LensShape::circle);
    const auto d = reference::compare(want, canvas.dib().bits(), kTolerance, kEdgeTolerance);
    EXPECT_EQ(d.interior_over + d.edge_over, 0u) << "magnifier: " << describe(d);
}

// STATIC is a class the system registers, so the test needs none of its own. The window is
// declared before the target and therefore outlives it.
TEST(HwndTarget, IsMadeForAWindowAndDrawsAFrame) {
    base::win::UniqueWindow window(CreateWindowExW(0, L"STATIC", L"target test", WS_POPUP, 0, 0, 64,
                                                   48, nullptr, nullptr, GetModuleHandleW(nullptr),
                                                   nullptr));
    ASSERT_TRUE(window);
    auto pair = create_hwnd_target(window.get(), 64, 48);
    ASSERT_TRUE(pair) << pair.error().text();
    EXPECT_EQ(pair->target->GetPixelSize().width, 64u);
    EXPECT_FLOAT_EQ(pair->target->GetSize().height, 48.0f);  // DPI 96: units are pixels
    EXPECT_TRUE(draw_spotlight_mask(pair->factory.get(), pair->target.get(), 32, 24, 10, 0.5f,
                                    LensShape::square));
}

}  // namespace
}  // namespace d2d
