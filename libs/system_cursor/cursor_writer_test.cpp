/*
 * Checks both writers by reading their output back through the library's readers and comparing
 * sizes, hot spots, pixels and timing with the input. Refused input is checked by its exact error
 * text, so a changed message in the writer needs the same change here. The helpers build square
 * images from one repeatable pattern, which lets a test make the expected pixels again from the
 * side length alone.
 */
#include "system_cursor/cursor_writer.h"

#include <gtest/gtest.h>

#include "system_cursor/cur_file.h"
#include "system_cursor/native_animation.h"
#include "system_cursor/test_fixtures.h"

namespace system_cursor {
namespace {

// A picture that differs in every pixel, with transparent, half-covered and opaque parts.
RgbaImage picture(uint32_t side) {
    // At side 32, columns 0 to 7 are transparent; the others have alpha 128 in rows 0 to 15 and
    // 255 below. The colour casts wrap, but 7 and 5 are odd, so red differs between any two
    // columns and green between any two rows up to side 256.
    return test::image(side, side, [&](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = uint8_t(x * 7);
        p[1] = uint8_t(y * 5);
        p[2] = uint8_t(x + y);
        p[3] = x < side / 4 ? 0 : (y < side / 2 ? 128 : 255);
    });
}

// The empty last member makes the writer take the pixel path.
CursorFileImage as_dib(uint32_t side, uint16_t hx, uint16_t hy) {
    return {side, side, hx, hy, picture(side), {}};
}

// The pixel member stays empty, so what is read back can only come from the PNG bytes.
CursorFileImage as_png(uint32_t side, uint16_t hx, uint16_t hy) {
    auto png = encode_png(picture(side));
    return {side, side, hx, hy, {}, png.value()};
}

TEST(CursorWriter, EveryImageReadsBackWithItsSizeHotSpotAndPixels) {
    // Mixes both storage forms in one file. Hot spots 47 of 48 and 63 of 64 are the last valid
    // positions, and side 256 covers the directory byte that is stored as 0.
    const std::vector<CursorFileImage> images = {as_dib(32, 3, 2), as_dib(48, 47, 0), as_png(64, 10, 63),
                                                 as_png(256, 128, 200)};
    auto bytes = write_cursor_file(images);
    ASSERT_TRUE(bytes) << bytes.error();
    auto file = read_cursor_directory(*bytes);
    ASSERT_TRUE(file) << file.error();
    EXPECT_EQ(file->type, 2);
    ASSERT_EQ(file->entries.size(), images.size());
    for (size_t i = 0; i < images.size(); ++i) {
        SCOPED_TRACE(i);
        const auto& e = file->entries[i];
        EXPECT_EQ(e.width, images[i].width);
        EXPECT_EQ(e.height, images[i].height);
        EXPECT_EQ(e.hotspot_x, images[i].hotspot_x);
        EXPECT_EQ(e.hotspot_y, images[i].hotspot_y);
        // Shows that the reader recognises the storage form that the writer chose from the png
        // member.
        EXPECT_EQ(e.png, !images[i].png.empty());
        auto decoded = decode_cursor_image(*bytes, e);
        ASSERT_TRUE(decoded) << decoded.error();
        const RgbaImage want = picture(images[i].width);
        // The loop below indexes both buffers by the expected size, so a differing length has to
        // end the test here.
        ASSERT_EQ(decoded->pixels.size(), want.pixels.size());
        // Fully transparent pixels may come back with any colour; the rest must be exact.
        for (size_t p = 0; p < want.pixels.size(); p += 4) {
            ASSERT_EQ(decoded->pixels[p + 3], want.pixels[p + 3]) << "pixel " << p / 4;
            if (want.pixels[p + 3] == 0) continue;
            ASSERT_EQ(decoded->pixels[p], want.pixels[p]) << "pixel " << p / 4;
            ASSERT_EQ(decoded->pixels[p + 1], want.pixels[p + 1]) << "pixel " << p / 4;
            ASSERT_EQ(decoded->pixels[p + 2], want.pixels[p + 2]) << "pixel " << p / 4;
        }
    }
}

TEST(CursorWriter, RefusesImagesWindowsCannotTake) {
    CursorFileImage wrong_pixels = as_dib(32, 0, 0);
    // Leaves 4095 bytes where 32 x 32 x 4 = 4096 are needed.
    wrong_pixels.rgba.pixels.pop_back();
    CursorFileImage png_size_differs = as_png(32, 0, 0);
    // The image now claims 48 while its PNG header still says 32. Hot spot 0, 0 is inside either
    // size, so the earlier checks pass.
    png_size_differs.width = png_size_differs.height = 48;
    CursorFileImage not_png = as_dib(32, 0, 0);
    // Non-empty png bytes win over the valid pixels, and three bytes are too short for a PNG
    // header.
    not_png.png = {1, 2, 3};
    // Each case passes every check that comes before the one it names. In the hot spot case the
    // first image is good and the second has x = 32 at width 32, the first position outside, which
    // also shows that messages count images from 1.
    const struct {
        const char* name;
        std::vector<CursorFileImage> images;
        const char* error;
    } cases[] = {
        {"none", {}, "a cursor file holds 1 to 256 images"},
        {"too big", {{257, 257, 0, 0, picture(257), {}}}, "cursor image 1 must be 1 to 256 px a side"},
        {"hot spot outside", {as_dib(32, 0, 0), as_dib(32, 32, 0)}, "cursor image 2 has its hot spot outside the image"},
        {"short pixels", {wrong_pixels}, "cursor image 1: the pixels do not match its size"},
        {"png size", {png_size_differs}, "cursor image 1: the PNG's size differs from the image's"},
        {"not png", {not_png}, "cursor image 1 is not a PNG"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = write_cursor_file(c.images);
        ASSERT_FALSE(bytes);
        EXPECT_EQ(bytes.error(), c.error);
    }
}

TEST(AnimatedCursorWriter, FramesAndTimingReadBack) {
    // The second set has two images, one of them a PNG, so the frames differ in length and in
    // content.
    const std::vector<CursorFileImage> a = {as_dib(32, 5, 6)}, b = {as_dib(32, 7, 8), as_png(64, 1, 1)};
    const std::vector<std::vector<uint8_t>> frames = {write_cursor_file(a).value(), write_cursor_file(b).value(),
                                                      write_cursor_file(a).value()};
    // Equal times leave the rate only in the header, while differing times add a rate list; the
    // two cases take one path each.
    const struct {
        const char* name;
        std::vector<uint32_t> jiffies;
    } cases[] = {{"one rate", {5, 5, 5}}, {"a rate each", {2, 9, 30}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ani = write_animated_cursor(frames, c.jiffies);
        ASSERT_TRUE(ani) << ani.error();
        auto layout = native_animation::check_animation(*ani);
        ASSERT_TRUE(layout) << layout.error();
        EXPECT_EQ(layout->frames, 3u);
        EXPECT_EQ(layout->steps, 3u);
        // The writer stores no sequence, so frames play in stored order.
        EXPECT_FALSE(layout->sequenced);
        auto timing = native_animation::read_animation_timing(*ani);
        ASSERT_TRUE(timing) << timing.error();
        // The reader must give one time per step even where the file holds a single rate: 5 comes
        // back as 5, 5, 5.
        EXPECT_EQ(*timing, c.jiffies);
    }
}

TEST(AnimatedCursorWriter, RefusesWhatWindowsCannotPlay) {
    const std::vector<uint8_t> frame = write_cursor_file(std::vector{as_dib(32, 0, 0)}).value();
    // The first three cases fail before any output is built. The empty frame passes those checks
    // and is refused inside the frame loop, after the good frame has been appended.
    const struct {
        const char* name;
        std::vector<std::vector<uint8_t>> frames;
        std::vector<uint32_t> jiffies;
        const char* error;
    } cases[] = {
        {"no frames", {}, {}, "an animated cursor holds 1 to 1024 frames"},
        {"times missing", {frame, frame}, {5}, "an animated cursor needs one time per frame"},
        {"zero time", {frame}, {0}, "a frame is shown for 1 to 600 sixtieths of a second"},
        {"empty frame", {frame, {}}, {5, 5}, "an animated cursor frame is empty"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto ani = write_animated_cursor(c.frames, c.jiffies);
        ASSERT_FALSE(ani);
        EXPECT_EQ(ani.error(), c.error);
    }
}

}  // namespace
}  // namespace system_cursor
