// The layered surface and the image loaders against Wine's Direct2D, WIC and GDI.

#include "d2d/layered/surface_win.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/utf.h"
#include "d2d/wic_win.h"
#include "system_cursor/gif_encoder.h"
#include "system_cursor/image.h"

namespace d2d::layered {
namespace {

using system_cursor::RgbaImage;

// An image whose top-left quadrant is opaque red and the rest transparent.
RgbaImage quadrant_image(uint32_t side) {
    // With only one quadrant visible, each mirroring gives different bounds. A side of 16 has 8 *
    // 8 = 64 opaque pixels.
    RgbaImage image{side, side, std::vector<uint8_t>(size_t{side} * side * 4, 0)};
    for (uint32_t y = 0; y < side / 2; ++y) {
        for (uint32_t x = 0; x < side / 2; ++x) {
            uint8_t* p = &image.pixels[(size_t{y} * side + x) * 4];
            p[0] = 255, p[3] = 255;
        }
    }
    return image;
}

std::vector<uint8_t> png_of(const RgbaImage& image) {
    auto png = system_cursor::encode_png(image);
    // A failed encoding is recorded without stopping the test; the empty vector returned then
    // makes the loader fail as well.
    EXPECT_TRUE(png.has_value());
    return png.value_or(std::vector<uint8_t>{});
}

// Owns a popup that is never shown, built on the system's STATIC class so that no window class has
// to be registered. It starts at 1 x 1, which lets a test see that a draw resized it. Passing a
// style without WS_EX_LAYERED gives a window that UpdateLayeredWindow rejects.
struct LayeredWindow {
    base::win::UniqueWindow hwnd;
    explicit LayeredWindow(DWORD ex_style = WS_EX_LAYERED | WS_EX_TOPMOST | WS_EX_TOOLWINDOW |
                                            WS_EX_TRANSPARENT) {
        hwnd.reset(CreateWindowExW(ex_style, L"STATIC", L"overlay test", WS_POPUP, 100, 50, 1, 1,
                                   nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    }
};

// Gives each test its own WIC factory, surface and window, so the sample schedule starts fresh and
// the first draw of a test is always sampled.
class Surface : public ::testing::Test {
protected:
    // A failed ASSERT here makes GoogleTest skip the test body, so the tests can use factory,
    // surface and window without checking them.
    void SetUp() override {
        auto f = create_wic_factory();
        ASSERT_TRUE(f) << f.error().text();
        factory = std::move(*f);
        auto s = LayeredSurface::create();
        ASSERT_TRUE(s) << s.error().text();
        surface.emplace(std::move(*s));
        ASSERT_TRUE(window.hwnd);
    }

    // Goes through PNG and the real loader, with this surface's render target, since a Direct2D
    // bitmap can only be drawn by the target that made it or one sharing its resources. On failure
    // it returns null, which draw() refuses with an error.
    ComPtr<ID2D1Bitmap> load(const RgbaImage& image) {
        const auto png = png_of(image);
        auto bitmap = load_bitmap_from_bytes(surface->render_target(), factory.get(), png);
        EXPECT_TRUE(bitmap) << bitmap.error().text();
        return bitmap ? std::move(*bitmap) : ComPtr<ID2D1Bitmap>{};
    }

    // Premultiplied BGRA of one pixel of the last frame.
    std::array<uint8_t, 4> pixel(int x, int y) const {
        // Null until a draw has created the section, so call this only after one. Rows are
        // top-down without padding: in a 16-wide frame (12, 12) starts at byte (12 * 16 + 12) * 4
        // = 816.
        const DibSection* dib = surface->dib();
        const uint8_t* p = dib->bits() + (size_t(y) * dib->width() + x) * 4;
        return {p[0], p[1], p[2], p[3]};
    }

    // Destruction runs in reverse: the window goes first, then the surface, then the factory.
    ComPtr<IWICImagingFactory> factory;
    std::optional<LayeredSurface> surface;
    LayeredWindow window;
};

using Quad = std::tuple<uint64_t, uint64_t, uint64_t, uint64_t>;

TEST(WicFactory, SecondCallOnTheSameThreadSucceeds) {
    auto first = create_wic_factory();
    ASSERT_TRUE(first) << first.error().text();
    auto second = create_wic_factory();  // COM already initialised: S_FALSE goes on
    ASSERT_TRUE(second) << second.error().text();
    EXPECT_NE(first->get(), nullptr);
}

TEST_F(Surface, PositionTextMirrorsTheImage) {
    const auto bitmap = load(quadrant_image(16));
    struct Case {
        const char* position;
        Quad bounds;
    };
    // The image is drawn at its own size, so its quadrant covers 8 x 8 pixels and a horizontal
    // mirror moves x from 0..8 to 8..16. "Top-Right" and the empty text do not match exactly and
    // leave it where it was.
    const Case cases[] = {
        {"top-left", {0, 0, 8, 8}},
        {"Top-Right", {0, 0, 8, 8}},
        {"", {0, 0, 8, 8}},
        {"top-right", {8, 0, 16, 8}},
        {"bottom-left", {0, 8, 8, 16}},
        {"bottom-right", {8, 8, 16, 16}},
    };
    for (const Case& c : cases) {
        // Forced, because repeated draws at one size within 30 s would otherwise return no sample.
        auto drawn = surface->draw(window.hwnd.get(), 16, 16, bitmap.get(), 1.0f, c.position, true);
        ASSERT_TRUE(drawn) << c.position << ": " << drawn.error().text();
        ASSERT_TRUE(drawn->has_value()) << "forced draws are sampled";
        ASSERT_TRUE((*drawn)->alpha_before_submit.has_value()) << c.position;
        EXPECT_EQ((*drawn)->alpha_before_submit->bounds_ltrb, c.bounds) << '"' << c.position << '"';
        // Exactly 8 * 8, so at this scale no filtering spills over the quadrant's edge.
        EXPECT_EQ((*drawn)->alpha_before_submit->nonzero_pixels, 64u) << c.position;
    }
    // Premultiplied BGRA: opaque red inside, transparent black outside.
    EXPECT_EQ(pixel(12, 12), (std::array<uint8_t, 4>{0, 0, 255, 255}));
    EXPECT_EQ(pixel(2, 2), (std::array<uint8_t, 4>{0, 0, 0, 0}));
}

TEST_F(Surface, ScalesToTheRequestedSizeAndAppliesOpacity) {
    const auto bitmap = load(quadrant_image(64));
    auto drawn = surface->draw(window.hwnd.get(), 32, 32, bitmap.get(), 0.5f, "top-left", true);
    ASSERT_TRUE(drawn) << drawn.error().text();
    ASSERT_TRUE(drawn->has_value());
    // Refers into drawn, which therefore has to outlive it.
    const LayeredFrameSample& s = **drawn;
    EXPECT_EQ(s.source_bitmap_px, (std::pair<uint32_t, uint32_t>{64, 64}));
    EXPECT_EQ(s.draw_target_px, (std::pair<uint32_t, uint32_t>{32, 32}));
    EXPECT_EQ(s.submitted_size_px, (std::pair<uint32_t, uint32_t>{32, 32}));
    // The 64 px image is halved, so its quadrant covers 16 x 16 pixels and (4, 4) is well away
    // from the filtered edge. Opacity 0.5 gives 0.5 * 255 = 127.5 for alpha and, premultiplied,
    // for red at index 2; the tolerance absorbs the rounding.
    const auto inside = pixel(4, 4);
    EXPECT_NEAR(inside[3], 128, 2) << "half opacity";
    EXPECT_NEAR(inside[2], 128, 2) << "colour premultiplied by the alpha";
    ASSERT_TRUE(s.window_rect_after_submit_px.has_value());
    RECT rect{};
    GetWindowRect(window.hwnd.get(), &rect);
    EXPECT_EQ(*s.window_rect_after_submit_px, (std::tuple<int32_t, int32_t, int32_t, int32_t>{
                                                  rect.left, rect.top, rect.right, rect.bottom}));
    EXPECT_EQ(rect.right - rect.left, 32) << "the update sizes the window";
}

TEST_F(Surface, SamplesFirstForcedAndResizedFramesOnly) {
    const auto bitmap = load(quadrant_image(16));
    auto first = surface->draw(window.hwnd.get(), 64, 64, bitmap.get(), 1.0f, "top-left", false);
    // Sampled without being forced because it is the first draw, and it had to create its section.
    ASSERT_TRUE(first && first->has_value());
    EXPECT_FALSE((*first)->surface_reused);

    auto again = surface->draw(window.hwnd.get(), 64, 64, bitmap.get(), 1.0f, "top-left", false);
    ASSERT_TRUE(again);
    EXPECT_FALSE(again->has_value()) << "same size within 30 s";

    auto forced = surface->draw(window.hwnd.get(), 64, 64, bitmap.get(), 1.0f, "top-left", true);
    ASSERT_TRUE(forced && forced->has_value());
    EXPECT_TRUE((*forced)->surface_reused);

    // dib() points into the surface's own optional, so the address stays the same while the
    // section behind it changes. A kept pointer therefore shows the new size and pixels.
    const DibSection* before = surface->dib();
    auto resized = surface->draw(window.hwnd.get(), 96, 96, bitmap.get(), 1.0f, "top-left", false);
    ASSERT_TRUE(resized);
    // Relies on this draw coming less than a second after the forced one, from which the schedule
    // counts.
    EXPECT_FALSE(resized->has_value()) << "a size change within a second";
    EXPECT_EQ(surface->dib()->width(), 96);
    EXPECT_EQ(surface->dib(), before) << "the section is replaced in place";
    auto forced_new =
        surface->draw(window.hwnd.get(), 96, 96, bitmap.get(), 1.0f, "top-left", true);
    ASSERT_TRUE(forced_new && forced_new->has_value());
    // The draw before it had already created the 96 x 96 section, although it returned no sample.
    EXPECT_TRUE((*forced_new)->surface_reused);
    // The 8 px quadrant scaled by 6 covers 48 px, plus what linear filtering spreads past its edge.
    const auto [l, t, r, b] = (*forced_new)->alpha_before_submit->bounds_ltrb.value();
    EXPECT_EQ(std::pair(l, t), (std::pair<uint64_t, uint64_t>{0, 0}));
    EXPECT_GE(r, 48u);
    // Allows the filter to spread by one source pixel, 6 px at this scale.
    EXPECT_LE(r, 54u);
    // Image and target are both square, so the spread is equal to the right and downwards.
    EXPECT_EQ(r, b);
}

TEST_F(Surface, RefusesSizesOutsideTheLimitAndMissingBitmaps) {
    const auto bitmap = load(quadrant_image(16));
    // Covers a zero on either side, one pixel over the limit, and a height that would become -1 as
    // a signed 32-bit number.
    const std::pair<uint32_t, uint32_t> sizes[] = {
        {0, 16}, {16, 0}, {1025, 1025}, {16, 0xFFFFFFFFu}};
    for (auto [w, h] : sizes) {
        auto drawn = surface->draw(window.hwnd.get(), w, h, bitmap.get(), 1.0f, "top-left", true);
        ASSERT_FALSE(drawn) << w << " x " << h;
        EXPECT_EQ(drawn.error().code, e_invalidarg);
    }
    // Holds because the size check comes before the section is created.
    EXPECT_EQ(surface->dib(), nullptr) << "nothing was allocated";
    auto no_bitmap = surface->draw(window.hwnd.get(), 16, 16, nullptr, 1.0f, "top-left", true);
    ASSERT_FALSE(no_bitmap);
    // The limit itself is still allowed.
    auto largest =
        surface->draw(window.hwnd.get(), 1024, 1024, bitmap.get(), 1.0f, "top-left", true);
    EXPECT_TRUE(largest) << largest.error().text();
}

TEST_F(Surface, FailedWindowUpdateKeepsTheSectionForTheNextDraw) {
    const auto bitmap = load(quadrant_image(16));
    LayeredWindow plain(WS_EX_TOOLWINDOW);  // not layered: UpdateLayeredWindow fails
    ASSERT_TRUE(plain.hwnd);
    auto failed = surface->draw(plain.hwnd.get(), 16, 16, bitmap.get(), 1.0f, "top-left", true);
    ASSERT_FALSE(failed);
    EXPECT_NE(failed.error().code, 0);
    // Rendering had already finished when the submission failed, so the section exists and stays
    // bound.
    EXPECT_NE(surface->dib(), nullptr);
    // Forced, since the failed frame already counted as the first sample and an ordinary draw
    // would return none.
    auto next = surface->draw(window.hwnd.get(), 16, 16, bitmap.get(), 1.0f, "top-left", true);
    ASSERT_TRUE(next && next->has_value()) << (next ? "" : next.error().text());
    EXPECT_TRUE((*next)->surface_reused);
}

TEST_F(Surface, LoadersReadFilesBytesAndFirstFrames) {
    const auto png = png_of(quadrant_image(24));
    // The accented letter checks that the narrow path is converted back correctly when the file is
    // opened.
    const auto path = std::filesystem::temp_directory_path() / L"d2d-loader-\u00e9.png";
    {
        // The inner scope closes the stream, so the whole file is written before the loader opens
        // it.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(png.data()),
                  static_cast<std::streamsize>(png.size()));
    }
    auto from_file = load_bitmap_from_file(surface->render_target(), factory.get(),
                                           base::narrow(path.wstring()));
    ASSERT_TRUE(from_file) << from_file.error().text();
    EXPECT_EQ((*from_file)->GetPixelSize().width, 24u);
    std::filesystem::remove(path);

    // Two frames of different content: the first is drawn.
    system_cursor::GifEncoder gif;
    // Opaque white everywhere: if this frame were drawn, the bounds would be (0, 0, 24, 24)
    // instead of the first frame's quadrant.
    RgbaImage second{24, 24, std::vector<uint8_t>(24 * 24 * 4, 255)};
    ASSERT_TRUE(gif.add_frame(quadrant_image(24), 10));
    ASSERT_TRUE(gif.add_frame(second, 10));
    auto gif_bytes = gif.finish();
    ASSERT_TRUE(gif_bytes);
    auto animated = load_bitmap_from_bytes(surface->render_target(), factory.get(), *gif_bytes);
    ASSERT_TRUE(animated) << animated.error().text();
    auto drawn = surface->draw(window.hwnd.get(), 24, 24, animated->get(), 1.0f, "top-left", true);
    ASSERT_TRUE(drawn && drawn->has_value());
    EXPECT_EQ((*drawn)->alpha_before_submit->bounds_ltrb, (Quad{0, 0, 12, 12}));
}

TEST_F(Surface, LoaderErrorsCarryTheImagingComponentsCode) {
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"empty", {}},
        {"not an image", {'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd'}},
        {"truncated png",
         [] {
             auto p = png_of(quadrant_image(16));
             // Forty bytes keep the 8-byte signature and the 25-byte IHDR chunk, so the data still
             // looks like a PNG but has no pixels.
             p.resize(40);
             return p;
         }()},
    };
    for (const Case& c : cases) {
        auto bitmap = load_bitmap_from_bytes(surface->render_target(), factory.get(), c.bytes);
        ASSERT_FALSE(bitmap) << c.name;
        // A failure HRESULT has its top bit set, so as a signed number it is negative.
        EXPECT_LT(bitmap.error().code, 0) << c.name << ": " << bitmap.error().text();
    }
    for (const char* path : {"", "Z:\\no\\such\\skin.png"}) {
        auto bitmap = load_bitmap_from_file(surface->render_target(), factory.get(), path);
        ASSERT_FALSE(bitmap) << '"' << path << '"';
        EXPECT_LT(bitmap.error().code, 0);
    }
}

}  // namespace
}  // namespace d2d::layered
