/*
 * Checks the cursor file reader and the native bitmap code, partly on bytes built in memory and
 * partly against outside tools. The reader tests pass bytes to read_cursor_directory, then hand
 * the entries it returns, together with the same bytes, to decode_cursor_image. Tests that use
 * wrestool or icotool exchange files with them in a per-test temporary directory, read their text
 * output through a shell pipe, and are skipped where the tools are missing. The NativeBitmap tests
 * need no files and pin down padding, hot spot rounding and the byte layout of a written resource.
 */
#include "system_cursor/cur_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>

#include "system_cursor/native_bitmap.h"
#include "system_cursor/test_fixtures.h"

namespace system_cursor {
namespace {

using test::Bytes;
namespace fs = std::filesystem;
namespace nb = native_bitmap;

// A file that cannot be opened gives an empty buffer, so a tool that produced nothing shows up as
// a parse or decode error in the caller.
Bytes read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
void write_file(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary).write(reinterpret_cast<const char*>(b.data()), std::streamsize(b.size()));
}
// Returns what the shell command writes to stdout. The exit status is dropped and a failed popen
// gives an empty string, so callers judge success by the text or by the files left behind.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
        pclose(pipe);
    }
    return out;
}
// `command -v` prints something only when the shell can find the tool, so empty output means it is
// missing.
bool have(const char* tool) { return run(std::string("command -v ") + tool).size() > 0; }

struct Listed {
    uint32_t width, height, hx, hy;
};
// `icotool -l` lines: --cursor --index=1 --width=32 --height=32 --bit-depth=32 --hotspot-x=0 --hotspot-y=0
std::vector<Listed> icotool_list(const fs::path& file) {
    std::vector<Listed> out;
    std::istringstream lines(run("icotool -l '" + file.string() + "' 2>/dev/null"));
    // The pattern depends on the order in which icotool prints the fields. A line without hot spot
    // fields does not match and is left out, so the result can be shorter than the listing.
    std::regex re("--width=(\\d+) --height=(\\d+).*--hotspot-x=(\\d+) --hotspot-y=(\\d+)");
    for (std::string line; std::getline(lines, line);) {
        std::smatch m;
        if (std::regex_search(line, m, re)) {
            out.push_back({uint32_t(std::stoul(m[1])), uint32_t(std::stoul(m[2])), uint32_t(std::stoul(m[3])),
                           uint32_t(std::stoul(m[4]))});
        }
    }
    return out;
}

// Gives a test its own directory, named after the test so that two tests of this fixture don't
// overwrite each other's files. It is removed with its contents afterwards, whether the test
// passed or not.
class TempDir : public ::testing::Test {
protected:
    fs::path dir = fs::temp_directory_path() /
                   ("cur-file-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    void SetUp() override { fs::create_directories(dir); }
    void TearDown() override { fs::remove_all(dir); }
};

TEST(CursorFile, ReadsBuiltFixture) {
    RgbaImage img = test::arrow(32, 0x102030);
    Bytes f = test::cur_file(img, 3, 4);
    auto dir = read_cursor_directory(f);
    ASSERT_TRUE(dir) << dir.error();
    ASSERT_EQ(dir->entries.size(), 1u);
    EXPECT_EQ(dir->type, 2);
    EXPECT_EQ(dir->entries[0].width, 32u);
    EXPECT_EQ(dir->entries[0].hotspot_x, 3);
    EXPECT_EQ(dir->entries[0].hotspot_y, 4);
    auto decoded = decode_cursor_image(f, dir->entries[0]);
    ASSERT_TRUE(decoded);
    // Exact equality holds because the fixture round trip involves no scaling: the reader must
    // undo the file's row order and channel order without changing a byte.
    EXPECT_EQ(decoded->pixels, img.pixels);
}

TEST(CursorFile, HostileFilesAreRefusedWithinBounds) {
    Bytes good = test::cur_file(test::arrow(32, 0x102030), 3, 4);
    // Cuts the file at every length from 0 to one byte short. Even the loss of the last byte must
    // be refused by the directory reader, before any decoding.
    for (size_t n = 0; n < good.size(); ++n) EXPECT_FALSE(read_cursor_directory(std::span(good).first(n))) << n;
    // Overwrites four bytes of a fresh copy, so the cases don't add up. The single entry starts at
    // byte 6, which puts its size at 14 and its offset at 18; the image header follows at 22.
    auto with = [&](size_t at, uint32_t v) {
        Bytes b = good;
        std::memcpy(&b[at], &v, 4);
        return read_cursor_directory(b);
    };
    // Catches a bounds check done in 32 bits: offset 22 plus size 0xFFFFFFF0 wraps to 6, which
    // would seem to lie inside the file.
    EXPECT_EQ(with(14, 0xFFFFFFF0).error(), "Cursor image lies outside the file");   // size near 2^32
    EXPECT_EQ(with(18, 0xFFFFFFF0).error(), "Cursor image lies outside the file");   // offset near 2^32
    EXPECT_EQ(with(22 + 4, 5000).error(), "Cursor image dimensions are invalid");  // width over 4096
    EXPECT_EQ(with(22 + 8, 0x7FFFFFFE).error(), "Cursor image dimensions are invalid");
    test::Lcg rng{11};
    for (int round = 0; round < 20000; ++round) {
        Bytes bad = good;
        // The first 62 bytes are the 6-byte header, one 16-byte entry and the 40-byte image
        // header, so the damage lands on fields that steer the reader and not on pixels. The
        // generator's fixed seed makes a failing round repeatable.
        for (int k = 0; k < 3; ++k) bad[rng.next() % 62] = uint8_t(rng.next());
        auto dir = read_cursor_directory(bad);
        if (!dir) continue;
        for (auto& e : dir->entries) {
            auto img = decode_cursor_image(bad, e);
            // Refusing a damaged image is a valid outcome here. Only a successful decode has a
            // rule to meet: its buffer must match the size it reports, computed in 64 bits so the
            // product can't wrap.
            if (img) {
                EXPECT_EQ(img->pixels.size(), uint64_t{img->width} * img->height * 4);
            }
        }
    }
}

TEST_F(TempDir, WineCursorResourcesParseWithTheirSizesAndHotspots) {
    const fs::path user32 = "/usr/lib/x86_64-linux-gnu/wine/x86_64-windows/user32.dll";
    if (!have("wrestool") || !have("icotool") || !fs::exists(user32)) GTEST_SKIP() << "icoutils or Wine missing";
    run("wrestool -x --type=group_cursor -o '" + dir.string() + "' '" + user32.string() + "' 2>/dev/null");
    int files = 0, images = 0, compared = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        if (entry.path().extension() != ".cur") continue;  // not the repaired copy
        ++files;
        Bytes bytes = read_file(entry.path());
        auto parsed = read_cursor_directory(bytes);
        ASSERT_TRUE(parsed) << entry.path() << ": " << parsed.error();
        // wrestool's directory sizes still count the 4 hot-spot bytes of the resource form,
        // which icotool refuses; it reads a copy with those 4 bytes taken off each size.
        Bytes repaired = bytes;
        for (size_t i = 0; i < parsed->entries.size(); ++i) {
            // Entry i starts at 6 + i * 16 and its size field is 8 bytes in, so entry 1 has its
            // size at byte 30.
            uint32_t size = test::le32(&repaired[6 + i * 16 + 8]) - 4;
            std::memcpy(&repaired[6 + i * 16 + 8], &size, 4);
        }
        write_file(dir / "repaired.ico", repaired);
        auto listed = icotool_list(dir / "repaired.ico");
        // icotool may list nothing for a file. Such a file still goes through our own checks
        // below, but isn't counted as compared.
        if (!listed.empty()) ++compared;
        ASSERT_TRUE(listed.empty() || listed.size() == parsed->entries.size()) << entry.path();
        for (size_t i = 0; i < parsed->entries.size(); ++i) {
            const auto& e = parsed->entries[i];
            if (!listed.empty()) {
                EXPECT_EQ(e.width, listed[i].width) << entry.path();
                EXPECT_EQ(e.height, listed[i].height);
                EXPECT_EQ(e.hotspot_x, listed[i].hx);
                EXPECT_EQ(e.hotspot_y, listed[i].hy);
            }
            EXPECT_LT(e.hotspot_x, e.width);
            EXPECT_LT(e.hotspot_y, e.height);
            auto img = decode_cursor_image(bytes, e);
            ASSERT_TRUE(img) << img.error();
            EXPECT_TRUE(has_visible_pixel(*img)) << entry.path() << " #" << i;
            ++images;
        }
    }
    // Without these lower bounds the test would pass even if the extraction gave no files or
    // icotool listed none of them.
    EXPECT_GT(compared, 5);
    RecordProperty("compared_with_icotool", compared);
    EXPECT_GT(files, 10);
    RecordProperty("wine_cursor_images", images);
}

TEST_F(TempDir, IcotoolCursorsParseAndOurResourceReadsBack) {
    if (!have("icotool")) GTEST_SKIP() << "icoutils missing";
    RgbaImage img = test::arrow(48, 0xC08040);
    write_file(dir / "a.png", encode_png(img).value());
    // The command changes into the directory first, so icotool gets plain file names for its input
    // and output.
    run("cd '" + dir.string() + "' && icotool -c --cursor --hotspot-x=5 --hotspot-y=7 -o made.cur a.png 2>&1");
    Bytes made = read_file(dir / "made.cur");
    auto parsed = read_cursor_directory(made);
    ASSERT_TRUE(parsed) << parsed.error();
    ASSERT_EQ(parsed->entries.size(), 1u);
    EXPECT_EQ(parsed->entries[0].width, 48u);
    EXPECT_EQ(parsed->entries[0].hotspot_x, 5);
    EXPECT_EQ(parsed->entries[0].hotspot_y, 7);
    auto decoded = decode_cursor_image(made, parsed->entries[0]);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->pixels, img.pixels);

    // Our one-image resource, as icotool sees it: size, hot spot and the very pixels.
    nb::CursorBitmap bitmap;
    bitmap.width = bitmap.height = 48;
    bitmap.bits_per_pixel = 32;
    bitmap.hotspot_x = 9;
    bitmap.hotspot_y = 11;
    bitmap.colour.resize(48 * 48 * 4);
    bitmap.mask.assign(nb::stride(48, 1) * 48, 0);
    for (size_t i = 0; i < 48 * 48; ++i) {
        const uint8_t* p = &img.pixels[i * 4];
        // The image is RGBA while the bitmap holds BGRA, so red and blue trade places.
        bitmap.colour[i * 4] = p[2];
        bitmap.colour[i * 4 + 1] = p[1];
        bitmap.colour[i * 4 + 2] = p[0];
        bitmap.colour[i * 4 + 3] = p[3];
        // A 48-pixel mask row takes 6 bytes, padded to 8. Pixel 50 is row 1, column 2, so it sets
        // bit 0x20 of byte 8. Using i % 8 for the bit works because 48 is a multiple of 8.
        if (p[3] == 0) bitmap.mask[(i / 48) * 8 + (i % 48) / 8] |= uint8_t(0x80 >> (i % 8));
    }
    // The target is neither square nor a multiple of 8 wide, so swapped sides or a wrong row
    // stride would show. A width of 257 also doesn't fit the directory's one-byte field and has to
    // come from the image header.
    ASSERT_TRUE(nb::pad_bitmap(bitmap, 257, 50));
    Bytes ours;
    nb::write_cursor_resource(bitmap, ours);
    write_file(dir / "ours.cur", ours);
    auto listed = icotool_list(dir / "ours.cur");
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed[0].width, 257u);
    EXPECT_EQ(listed[0].height, 50u);
    EXPECT_EQ(listed[0].hx, 9u);
    EXPECT_EQ(listed[0].hy, 11u);
    run("cd '" + dir.string() + "' && icotool -x -o back.png ours.cur 2>&1");
    auto back = decode_png(read_file(dir / "back.png"));
    ASSERT_TRUE(back) << back.error();
    ASSERT_EQ(back->width, 257u);
    for (uint32_t y = 0; y < 50; ++y)
        for (uint32_t x = 0; x < 257; ++x) {
            const uint8_t* got = &back->pixels[(uint64_t{y} * 257 + x) * 4];
            if (x < 48 && y < 48) {
                // The old pixels must stay in the top-left corner, so the source index uses rows
                // of 48 and the result rows of 257.
                ASSERT_EQ(0, std::memcmp(got, &img.pixels[(y * 48 + x) * 4], 4)) << x << "," << y;
            } else {
                ASSERT_EQ(got[3], 0) << x << "," << y;
            }
        }
}

TEST(NativeBitmap, PadKeepsPixelsAndFillsTransparent) {
    nb::CursorBitmap mono;  // 10 x 2 monochrome: every bit set in both masks
    mono.width = 10;
    mono.height = 2;
    mono.bits_per_pixel = 1;
    // Ten 1-bit pixels need 2 bytes, padded to a 4-byte row, hence 8 bytes for two rows. The
    // unused bits are set too, so the checks below show whether they leak into the wider bitmap.
    mono.mask.assign(8, 0xFF);
    mono.colour.assign(8, 0xFF);
    mono.mask[0] = 0x00;  // first 8 px opaque on row 0
    ASSERT_TRUE(nb::pad_bitmap(mono, 40, 3));
    EXPECT_EQ(mono.mask.size(), nb::stride(40, 1) * 3);
    EXPECT_EQ(mono.mask[0], 0x00);
    EXPECT_EQ(mono.mask[1], 0xFF);          // 2 old bits kept, 6 new ones transparent
    EXPECT_EQ(mono.colour[1], 0xC0);        // 2 old bits kept, the rest 0
    EXPECT_EQ(mono.colour[2], 0x00);
    EXPECT_EQ(mono.mask[8 * 2], 0xFF);      // the added row is transparent
    EXPECT_EQ(mono.colour[8 * 2], 0x00);
    // The bitmap is now 40 x 3, so 39 wide or 2 high would mean shrinking, which pad_bitmap
    // refuses.
    EXPECT_EQ(nb::pad_bitmap(mono, 39, 3).error(), nb::kInvalidArgText);
    EXPECT_EQ(nb::pad_bitmap(mono, 40, 2).error(), nb::kInvalidArgText);
    EXPECT_EQ(nb::pad_bitmap(mono, 5000, 3).error(), nb::kInvalidArgText);  // past the size cap
    nb::CursorBitmap torn = mono;
    torn.colour.pop_back();  // buffers that disagree with the size are refused, not read past
    EXPECT_FALSE(nb::pad_bitmap(torn, 64, 4));
}

TEST(NativeBitmap, SetHotspotRoundsAndClamps) {
    nb::CursorBitmap b;
    b.width = b.height = 48;
    // On 48 px, 1.0 gives 48 and is clamped to 47, and 0.5 gives 24. The pair 0.0104 and 0.0105
    // straddles the rounding point: 0.4992 becomes 0 and 0.504 becomes 1.
    const std::tuple<double, double, uint32_t, uint32_t> cases[] = {
        {1.0, 1.0, 47, 47}, {0.5, 0.5, 24, 24}, {-1, 0.0, 0, 0}, {std::nan(""), 0.0104, 0, 0}, {0.0105, 2, 1, 47}};
    for (auto [fx, fy, x, y] : cases) {
        nb::set_hotspot(b, fx, fy);
        EXPECT_EQ(b.hotspot_x, x) << fx;
        EXPECT_EQ(b.hotspot_y, y) << fy;
    }
}

TEST(NativeBitmap, MonochromeResourceLayout) {
    nb::CursorBitmap b;
    b.width = 32;
    b.height = 2;
    b.bits_per_pixel = 1;
    b.hotspot_x = 0x10003;  // only the low 16 bits are written
    b.colour = {1, 1, 1, 1, 2, 2, 2, 2};
    b.mask = {3, 3, 3, 3, 4, 4, 4, 4};
    Bytes out{0xEE};  // appended, not replaced
    nb::write_cursor_resource(b, out);
    // One byte already there, 22 of directory, 40 of image header, 8 of colour table, then two
    // 4-byte rows of colour and two of mask.
    ASSERT_EQ(out.size(), 1 + 22 + 40 + 8 + 8 + 8);
    const uint8_t* r = out.data() + 1;
    EXPECT_EQ(test::le16(r + 2), 2);
    EXPECT_EQ(r[6], 32);
    EXPECT_EQ(test::le16(r + 10), 3);
    EXPECT_EQ(test::le32(r + 14), 8u + 8 + 8 + 40);
    EXPECT_EQ(test::le32(r + 18), 22u);
    EXPECT_EQ(test::le32(r + 30), 4u);  // twice the height
    EXPECT_EQ(test::le16(r + 36), 1);
    EXPECT_EQ(r[62 + 4], 0xFF);          // colour table: black, white
    // Pixels start at 62 + 8 = 70. Colour and mask are each flipped on their own, so the second
    // row comes first in both.
    EXPECT_EQ(r[70], 2);                 // bottom row first
    EXPECT_EQ(r[74], 1);
    EXPECT_EQ(r[78], 4);
    EXPECT_EQ(r[82], 3);
}

}  // namespace
}  // namespace system_cursor
