/*
 * Runs the Windows cursor code against real user32 handles: bitmap reading and rebuilding, CUR and
 * ANI import, and the timing parser compared with the system's own loader. Cursor files are built
 * in memory by the helpers below and, where an import needs a path, written to the temp directory
 * first. The last test also measures import times, which it reports without judging them.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "system_cursor/cursor_win.h"
#include "system_cursor/native_animation.h"
#include "system_cursor/native_bitmap.h"
#include "system_cursor/native_pack.h"
#include "system_cursor/test_fixtures.h"

namespace system_cursor {
namespace {

using test::Bytes;
namespace fs = std::filesystem;
namespace na = native_animation;
namespace nb = native_bitmap;
namespace np = native_pack;

fs::path temp_file(const std::string& name, const Bytes& bytes) {
    fs::path p = fs::temp_directory_path() / ("tamberlo-cursor-" + name);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement
    // and can be opened by the import straight away.
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    return p;
}

// Builds an ANI with one step per rate. With more rates than frames it adds a sequence that cycles
// through the frames: 2 frames and 4 rates give 0, 1, 0, 1. Colours repeat after the fourth frame.
Bytes sample_ani(uint32_t frames, std::vector<uint32_t> rates) {
    test::Ani a;
    const uint32_t colours[] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
    for (uint32_t i = 0; i < frames; ++i) a.frames.push_back(test::cur_file(test::arrow(32, colours[i % 4]), 2, 3));
    a.steps = uint32_t(rates.size());
    if (rates.size() > frames) {
        a.flags = 3;
        std::vector<uint32_t> seq;
        for (uint32_t i = 0; i < rates.size(); ++i) seq.push_back(i % frames);
        a.seq = seq;
    }
    a.rate = rates;
    return test::ani_file(a);
}

// Wine's own reading of an animated cursor: steps and rate of each, through user32's export.
using FrameInfoFn = HCURSOR(WINAPI*)(HCURSOR, DWORD, DWORD, DWORD*, DWORD*);

TEST(CursorBitmapWin, ReadsWhatCreateIconIndirectMade) {
    // A resource image is the hot spot followed by the DIB: our writer's output after its directory,
    // from 4 bytes before the DIB (where the directory holds the hot spot).
    nb::CursorBitmap b;
    b.width = b.height = 32;
    b.hotspot_x = 4;
    b.hotspot_y = 5;
    b.colour.assign(32 * 32 * 4, 0);
    // Starts with every mask bit set, which together with zero colour means transparent; the loop
    // then clears the bits along the diagonal.
    b.mask.assign(nb::stride(32, 1) * 32, 0xFF);
    for (int i = 0; i < 10; ++i) {
        // Pixels are BGRA here, so byte 2 is red and byte 3 alpha. For i = 9 the red byte is at (9
        // * 32 + 9) * 4 + 2 = 1190, and the mask bit is 0x40 in byte 37, as a mask row takes 4
        // bytes.
        b.colour[(i * 32 + i) * 4 + 2] = 255;
        b.colour[(i * 32 + i) * 4 + 3] = 255;
        b.mask[i * 4 + i / 8] &= uint8_t(~(0x80 >> (i % 8)));
    }
    Bytes resource;
    nb::write_cursor_resource(b, resource);
    // Skips 22 bytes: the 6-byte file header and one 16-byte directory entry.
    Bytes resource_image(resource.begin() + 22, resource.end());
    // The hot spot as two little-endian 16-bit words, x = 4 and y = 5.
    resource_image.insert(resource_image.begin(), {4, 0, 5, 0});
    auto made = na::create_cursor_from_resource(resource_image, 32, 32);
    ASSERT_TRUE(made) << made.error();
    auto read = nb::read_cursor_bitmap(made->get());
    ASSERT_TRUE(read) << read.error();
    EXPECT_EQ(read->width, 32u);
    EXPECT_EQ(read->height, 32u);
    EXPECT_EQ(read->bits_per_pixel, 32);
    EXPECT_EQ(read->hotspot_x, 4u);
    EXPECT_EQ(read->hotspot_y, 5u);
    // Pixel (3, 3) is red only if the rows come back top-down; with the rows flipped, row 3 would
    // be source row 28, which is blank.
    EXPECT_EQ(read->colour[(3 * 32 + 3) * 4 + 2], 255);

    auto image = np::render_cursor(made->get(), 0);  // drawn at 48 x 48
    ASSERT_TRUE(image) << image.error();
    EXPECT_EQ(image->pixels[3], 255);                    // the red diagonal, scaled up
    // Rendered pixels are RGBA, so red is byte 0 here, not byte 2 as in the bitmap above.
    EXPECT_EQ(image->pixels[0], 255);
    EXPECT_EQ(image->pixels[(47 * 48 + 47) * 4 + 3], 0);  // transparent corner

    // Takes the handle over, so everything that needs the original cursor has to come before this
    // line.
    auto rebuilt = nb::rebuild_cursor(std::move(*made), 48, std::nullopt);
    ASSERT_TRUE(rebuilt) << rebuilt.error();
    auto big = nb::read_cursor_bitmap(rebuilt->get());
    ASSERT_TRUE(big);
    EXPECT_EQ(big->width, 257u);
    EXPECT_EQ(big->height, 257u);
    // No hot spot was passed, so the original 4 is expected to survive without scaling.
    EXPECT_EQ(big->hotspot_x, 4u);

}

TEST(CursorFileWin, LoadsAndImportsCur) {
    auto path = temp_file("a.cur", test::cur_file(test::arrow(32, 0x00C000), 16, 8));
    auto imported = np::import_cursor_file(path);
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->format, "png");
    // 16 / 32 is 0.5 and 8 / 32 is 0.25. Looking at two roles, one axis each, also shows that the
    // single hot spot reaches both.
    EXPECT_DOUBLE_EQ(imported->hotspots.at("Arrow").x, 0.5);
    EXPECT_DOUBLE_EQ(imported->hotspots.at("Hand").y, 0.25);
    auto png = decode_png(imported->bytes);
    ASSERT_TRUE(png);
    // The source is 32 pixels wide; the import stores the 48-pixel render.
    EXPECT_EQ(png->width, 48u);
    EXPECT_TRUE(has_visible_pixel(*png));

    // An image with no visible pixel loads as a cursor but must be refused by the import.
    auto blank = np::import_cursor_file(temp_file("blank.cur", test::cur_file(test::image(32, 32), 0, 0)));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "Cursor must have visible pixels");
    fs::remove(path);
}

TEST(AnimatedCursorWin, ParserAgreesWithWinesLoader) {
    // Looked up at run time because the export may be absent. A null pointer only switches off the
    // comparisons that need it.
    auto frame_info = reinterpret_cast<FrameInfoFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetCursorFrameInfo")));
    struct Case {
        uint32_t frames;
        // The second case has four rates for two frames and so is the sequenced one; the others
        // play each frame once.
        std::vector<uint32_t> rates;
    } cases[] = {{3, {6, 12, 1}}, {2, {4, 4, 8, 8}}, {4, {10, 20, 30, 40}}};
    // Wine looks a sequenced step's rate up by its frame number, not by the step, so only the
    // step count is compared for the sequenced case.
    for (const Case& c : cases) {
        Bytes file = sample_ani(c.frames, c.rates);
        auto ours = na::read_animation_timing(file);
        ASSERT_TRUE(ours) << ours.error();
        auto native = na::create_cursor_from_resource(file, 48, 48);
        ASSERT_TRUE(native) << native.error();
        if (frame_info) {
            DWORD rate = 0, steps = 0;
            frame_info(native->get(), 0, 0, &rate, &steps);
            EXPECT_EQ(steps, ours->size());
            for (DWORD i = 0; i < steps && c.rates.size() == c.frames; ++i) {
                frame_info(native->get(), 0, i, &rate, &steps);
                EXPECT_EQ(rate, (*ours)[i]) << "step " << i;
            }
        }
        // Re-rendered at 48 px: the same steps and rates, each frame on a 257 x 48 canvas.
        auto rebuilt = na::parse_ani(file, 48, std::pair{0.5, 0.5});
        ASSERT_TRUE(rebuilt) << rebuilt.error();
        auto bitmap = nb::read_cursor_bitmap(rebuilt->get());
        ASSERT_TRUE(bitmap) << bitmap.error();
        // The width is that of the padded canvas, not of the drawn frame, which is 48 pixels.
        EXPECT_EQ(bitmap->width, 257u);
        EXPECT_EQ(bitmap->height, 48u);
        // Windows scales a frame to 48 px before the hot spot is placed at half its width; Wine
        // hands back the 32-px frame unscaled, so the half is 16 there.
        EXPECT_TRUE(bitmap->hotspot_x == 24u || bitmap->hotspot_x == 16u) << bitmap->hotspot_x;
        if (frame_info) {
            DWORD rate = 0, steps = 0;
            frame_info(rebuilt->get(), 0, 0, &rate, &steps);
            EXPECT_EQ(steps, ours->size());
        }
    }
    // Comes after the loop so that the checks that do not need the export have already run when
    // the test is marked as skipped.
    if (!frame_info) GTEST_SKIP() << "GetCursorFrameInfo not exported";
}

TEST(AnimatedCursorWin, ImportsAsLoopingGifAndRefusesHostileFiles) {
    // The last rate is zero, and the import must still succeed.
    auto path = temp_file("a.ani", sample_ani(3, {6, 12, 0}));
    const auto start = std::chrono::steady_clock::now();
    auto imported = np::import_cursor_file(path);
    const auto ani_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    ASSERT_TRUE(imported) << imported.error();
    EXPECT_EQ(imported->format, "gif");
    // The hot spot is 2 of 32 pixels, or 3 of 48 once rendered; both are 0.0625, so the scale
    // cancels out.
    EXPECT_DOUBLE_EQ(imported->hotspots.at("Wait").x, 2.0 / 32 * 48 / 48);
    fs::remove(path);

    // Hostile files fail with a text before Windows reads them.
    Bytes bad = sample_ani(2, {6, 6});
    // Offset 24 is reached past the RIFF tag and size (8), the form type (4), the chunk tag and
    // size (8) and the header's own size field (4). The bytes are little-endian, and the file
    // really holds 2 frames.
    std::memcpy(&bad[8 + 4 + 8 + 4], "\xFF\xFF\x00\x00", 4);  // frame count 65535
    auto refused = na::parse_ani(bad, 48, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Windows animation frame count does not match its frames");

    // Timing figures for the report.
    Bytes ten = sample_ani(10, std::vector<uint32_t>(10, 6));
    auto ten_path = temp_file("ten.ani", ten);
    auto cur_path = temp_file("b.cur", test::cur_file(test::arrow(48, 0x804020), 1, 1));
    // Returns the mean time of ten imports in milliseconds. EXPECT_TRUE is used because the ASSERT
    // macros return without a value, which a lambda that returns a number does not allow.
    auto time = [](const fs::path& p) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < 10; ++i) EXPECT_TRUE(np::import_cursor_file(p));
        return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count() / 10;
    };
    const double ten_ms = time(ten_path), cur_ms = time(cur_path);
    std::printf("import ms: 10-frame ANI %.2f, CUR 48 px %.2f (first 3-frame ANI %.2f)\n", ten_ms, cur_ms, ani_ms);
    // Goes into the test's report output as a property. No limit is checked, so a slow machine
    // does not fail the test.
    RecordProperty("ani10_import_ms", std::to_string(ten_ms));
    RecordProperty("cur48_import_ms", std::to_string(cur_ms));
    fs::remove(ten_path);
    fs::remove(cur_path);
}

}  // namespace
}  // namespace system_cursor
