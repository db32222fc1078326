#include "system_cursor/image.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>

#include "system_cursor/test_fixtures.h"

namespace system_cursor {
namespace {

using test::Bytes;

Bytes png_of(const RgbaImage& img) {
    auto png = encode_png(img);
    EXPECT_TRUE(png.has_value());
    return png.value_or(Bytes{});
}

RgbaImage one_pixel(uint32_t w, uint32_t h, uint32_t px, uint32_t py, uint8_t alpha = 255) {
    return test::image(w, h, [&](uint32_t x, uint32_t y, uint8_t* p) {
        if (x == px && y == py) p[0] = p[3] = alpha;
    });
}

TEST(ValidatePng, AcceptsSquaresFrom16AndShrinksAbove256) {
    struct Case {
        uint32_t w, h;
        const char* error;  // nullptr: accepted
        uint32_t side;
    } cases[] = {
        {16, 16, nullptr, 16},  {15, 15, "PNG must be a square with a side of at least 16 px", 0},
        {300, 200, "PNG must be a square with a side of at least 16 px", 0},
        {256, 256, nullptr, 256}, {257, 257, nullptr, 256}, {300, 300, nullptr, 256},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        auto result = validate_png(png_of(test::image(c.w, c.h, [](uint32_t, uint32_t, uint8_t* p) { p[3] = 255; })));
        if (c.error) {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
        } else {
            ASSERT_TRUE(result) << result.error();
            EXPECT_EQ(result->width, c.side);
            EXPECT_EQ(result->height, c.side);
            EXPECT_EQ(result->pixels.size(), uint64_t{c.side} * c.side * 4);
        }
    }
}

TEST(ValidatePng, SinglePixelPassesUnchanged) {
    RgbaImage img = one_pixel(16, 16, 3, 7);
    auto result = validate_png(png_of(img));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixels, img.pixels);
}

TEST(ValidatePng, HalvingAveragesPremultipliedBlocksRoundingHalfUp) {
    // 512 px: each 2 x 2 block becomes one pixel of (a + b + c + d + 2) / 4.
    RgbaImage img = test::image(512, 512, [](uint32_t x, uint32_t y, uint8_t* p) {
        p[3] = 255;
        if (x < 2 && y == 1) p[1] = 1;        // block (0,0): green 0, 0, 1, 1 -> 1
        if (x == 3 && y == 1) p[1] = 1;        // block (1,0): green 0, 0, 0, 1 -> 0
        if (x >= 4 && x < 6 && y < 2) p[0] = 200;  // block (2,0): red stays 200
    });
    auto result = validate_png(png_of(img));
    ASSERT_TRUE(result);
    ASSERT_EQ(result->width, 256u);
    EXPECT_EQ(result->pixels[1], 1);
    EXPECT_EQ(result->pixels[4 + 1], 0);
    EXPECT_EQ(result->pixels[8 + 0], 200);
    EXPECT_EQ(result->pixels[3], 255);
}

TEST(ValidatePng, ShrinkingKeepsColourOfHalfTransparentEdges) {
    // Straight alpha is restored after the average, so a red pixel next to a clear one stays red.
    RgbaImage img = test::image(512, 512, [](uint32_t x, uint32_t, uint8_t* p) {
        if (x % 2 == 0) {
            p[0] = 255;
            p[3] = 255;
        } else {
            p[1] = 255;  // green but invisible
        }
    });
    auto result = validate_png(png_of(img));
    ASSERT_TRUE(result);
    EXPECT_EQ(result->pixels[0], 255);
    EXPECT_EQ(result->pixels[1], 0);
    EXPECT_EQ(result->pixels[3], 128);
}

TEST(ValidatePng, RefusesInvisibleAndKeepsFaintImages) {
    auto blank = validate_png(png_of(test::image(32, 32)));
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "PNG must have visible pixels");
    RgbaImage faint = test::image(32, 32, [](uint32_t, uint32_t, uint8_t* p) { p[3] = 100; });
    auto kept = validate_png(png_of(faint));
    ASSERT_TRUE(kept);
    auto [x, y] = default_hotspot(*kept, "Hand");
    EXPECT_DOUBLE_EQ(x, 16.0 / 32);
    EXPECT_DOUBLE_EQ(y, 0.0);
}

// A PNG of the given size whose image data inflates to `inflated` zero bytes.
Bytes png_with_stream(uint32_t w, uint32_t h, uint64_t inflated) {
    auto be32 = [](Bytes& b, uint32_t v) { b.insert(b.end(), {uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}); };
    auto chunk = [&](Bytes& out, const char* type, const Bytes& data) {
        be32(out, uint32_t(data.size()));
        Bytes body(type, type + 4);
        body.insert(body.end(), data.begin(), data.end());
        out.insert(out.end(), body.begin(), body.end());
        be32(out, uint32_t(crc32(0, body.data(), uInt(body.size()))));
    };
    Bytes png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    Bytes ihdr;
    be32(ihdr, w);
    be32(ihdr, h);
    ihdr.insert(ihdr.end(), {8, 6, 0, 0, 0});
    chunk(png, "IHDR", ihdr);
    z_stream z{};
    deflateInit(&z, 9);
    Bytes zeros(1 << 20, 0), compressed;
    Bytes buffer(1 << 16);
    for (uint64_t left = inflated; left > 0 || z.avail_in > 0;) {
        uint64_t take = std::min<uint64_t>(left, zeros.size());
        z.next_in = zeros.data();
        z.avail_in = uInt(take);
        left -= take;
        int flush = left == 0 ? Z_FINISH : Z_NO_FLUSH;
        do {
            z.next_out = buffer.data();
            z.avail_out = uInt(buffer.size());
            deflate(&z, flush);
            compressed.insert(compressed.end(), buffer.data(), buffer.data() + (buffer.size() - z.avail_out));
        } while (z.avail_out == 0);
        if (left == 0) break;
    }
    deflateEnd(&z);
    chunk(png, "IDAT", compressed);
    chunk(png, "IEND", {});
    return png;
}

TEST(ValidatePng, HostileFilesAreRefusedWithTheLimitTheyPass) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error_part;
    } cases[] = {
        {"over 4096 px", png_with_stream(5000, 16, 1000), "exceed the limit of 4096"},
        // 16 x 16 image whose data inflates to 600 MiB: a decompression bomb.
        {"bomb", png_with_stream(16, 16, 600ull << 20), "memory limit of 512 MiB"},
        {"not a png", Bytes{'G', 'I', 'F', '8', '9', 'a', 0, 0, 0, 0}, "Invalid PNG signature"},
        {"empty", Bytes{}, "Invalid PNG signature"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto result = validate_png(c.bytes);
        ASSERT_FALSE(result);
        EXPECT_NE(result.error().find(c.error_part), std::string::npos) << result.error();
    }
}

TEST(DecodePng, AHeaderClaimingMoreThanItsDataCanHoldIsRefusedBeforeDecoding) {
    // 4096 x 4096 px claimed by a file of a few dozen bytes: refused, with both sizes named.
    const Bytes liar = png_with_stream(4096, 4096, 1000);
    for (auto decode : {&decode_png, &decode_image}) {
        auto result = decode(liar);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error(), "PNG header claims 4096 x 4096 px, more than its " + std::to_string(liar.size()) +
                                      " bytes can hold");
    }
    // The same size compressed as far as deflate goes (all zeros) is a real image and decodes.
    const Bytes dense = png_with_stream(1024, 1024, 1024 * (1 + 1024 * 4));
    auto decoded = decode_png(dense);
    ASSERT_TRUE(decoded) << decoded.error() << " (" << dense.size() << " bytes)";
    EXPECT_EQ(decoded->width, 1024u);
}

TEST(DecodeImage, EveryFormatsClaimIsHeldToItsDataBeforeDecoding) {
    // A 1 x 1 frame on a 4096 x 4096 px screen: the decoder made and cleared 150 MiB for it.
    const Bytes gif = {'G', 'I', 'F', '8', '9', 'a', 0x00, 0x10, 0x00, 0x10, 0x80, 0, 0,
                       0, 0, 0, 255, 255, 255, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 2, 0x44, 0x01, 0, 0x3B};
    // A BMP header and no rows: the decoder answered a black 4096 x 4096 px image.
    Bytes bmp = {'B', 'M', 54, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 0x00, 0x10, 0, 0, 0x00, 0x10, 0, 0,
                 1, 0, 32, 0};
    bmp.resize(54, 0);
    // 16 bits a sample need twice the data of 8: the bound reads the depth from the header. The
    // same stream at 8 bits is the densest real image (the test above decodes it).
    Bytes png16 = png_with_stream(1024, 1024, 1024 * (1 + 1024 * 4));
    png16[24] = 16;
    const std::pair<Bytes, std::string> cases[] = {
        {gif, "GIF header claims 4096 x 4096 px, more than its 35 bytes can hold"},
        {bmp, "BMP header claims 4096 x 4096 px, more than its 54 bytes can hold"},
        {png16, "PNG header claims 1024 x 1024 px, more than its " + std::to_string(png16.size()) + " bytes can hold"},
    };
    for (const auto& [bytes, why] : cases) {
        auto result = decode_image(bytes);
        ASSERT_FALSE(result) << why;
        EXPECT_EQ(result.error(), why);
    }
    // The same GIF on a screen of its own size is an image.
    Bytes fits = gif;
    fits[6] = fits[8] = 1;
    fits[7] = fits[9] = 0;
    auto one = decode_image(fits);
    ASSERT_TRUE(one) << one.error();
    EXPECT_EQ(one->width, 1u);
}

TEST(DecodePng, AnEmptyDataChunkDecodesAsIfAbsent) {
    // An empty IDAT before the others is allowed, and used to reach the decoder's copy of its
    // bytes with no buffer yet (a null pointer to memcpy, reported by the sanitizer build).
    const Bytes plain = png_of(test::arrow(32, 0x3366FF));
    Bytes split = plain;
    const Bytes empty_idat = {0, 0, 0, 0, 'I', 'D', 'A', 'T', 0x35, 0xAF, 0x06, 0x1E};
    split.insert(split.begin() + 33, empty_idat.begin(), empty_idat.end());  // right after IHDR
    for (auto decode : {&decode_png, &decode_image}) {
        auto expected = decode(plain);
        auto got = decode(split);
        ASSERT_TRUE(expected && got) << (got ? "" : got.error());
        EXPECT_EQ(got->pixels, expected->pixels);
    }
}

TEST(ValidatePng, TruncatedAndCorruptedFilesNeverCrash) {
    Bytes good = png_of(test::arrow(64, 0x3366FF));
    ASSERT_TRUE(validate_png(good));
    // Every cut before the closing IEND chunk (12 bytes) loses image data.
    for (size_t n = 0; n + 12 < good.size(); ++n) {
        EXPECT_FALSE(validate_png(std::span(good).first(n))) << n;
    }
    test::Lcg rng{7};
    for (int round = 0; round < 2000; ++round) {
        Bytes bad = good;
        for (int k = 0; k < 4; ++k) bad[8 + rng.next() % (bad.size() - 8)] = uint8_t(rng.next());
        auto result = validate_png(bad);  // either outcome, but within bounds
        if (result) {
            EXPECT_EQ(result->pixels.size(), uint64_t{result->width} * result->height * 4);
        }
    }
}

TEST(ResizeCursorImage, BranchesByTargetSize) {
    RgbaImage img = test::image(4, 2, [](uint32_t x, uint32_t, uint8_t* p) { p[0] = uint8_t(x * 60); p[3] = 255; });
    // Smaller than both sides: exact area average; 4 x 2 into 1 x 1 averages all eight.
    RgbaImage one = resize_cursor_image(img, 1);
    EXPECT_EQ(one.pixels[0], (0 + 60 + 120 + 180) * 2 / 8);
    // Empty source: zero image of the target size.
    RgbaImage empty = resize_cursor_image(RgbaImage{}, 3);
    EXPECT_EQ(empty.pixels, Bytes(36, 0));
    // Same square size: a copy.
    RgbaImage sq = test::arrow(8, 0xFF0000);
    EXPECT_EQ(resize_cursor_image(sq, 8).pixels, sq.pixels);
    // Larger: triangle filter, solid colour stays solid.
    RgbaImage solid = test::image(8, 8, [](uint32_t, uint32_t, uint8_t* p) { p[0] = 10; p[1] = 20; p[2] = 30; p[3] = 255; });
    RgbaImage big = resize_cursor_image(solid, 20);
    ASSERT_EQ(big.pixels.size(), 20u * 20 * 4);
    for (size_t i = 0; i < big.pixels.size(); i += 4) {
        ASSERT_EQ(big.pixels[i], 10);
        ASSERT_EQ(big.pixels[i + 3], 255);
    }
}

TEST(ResizeCursorImage, UnevenAreaAverageWeighsOverlaps) {
    // 3 px into 2: output 0 covers source 0 fully and half of 1.
    RgbaImage img = test::image(3, 3, [](uint32_t x, uint32_t, uint8_t* p) { p[0] = x == 1 ? 90 : 0; p[3] = 255; });
    RgbaImage out = resize_cursor_image(img, 2);
    EXPECT_EQ(out.pixels[0], 30);  // (0 * 2 + 90 * 1) / 3
    EXPECT_EQ(out.pixels[4], 30);
}

TEST(DefaultHotspot, AnchorsAndCentres) {
    struct Case {
        const char* role;
        RgbaImage img;
        double x, y;
    } cases[] = {
        {"Arrow", one_pixel(32, 32, 5, 3), 5.0 / 32, 3.0 / 32},
        {"NWPen", one_pixel(32, 32, 5, 3, 127), 0.0, 0.0},  // alpha below 128 is not searched
        {"Hand", test::image(32, 32, [](uint32_t x, uint32_t y, uint8_t* p) {
             if ((x == 16 && y == 4) || (x == 12 && y == 0)) p[3] = 255; }), 12.0 / 32, 0.0},
        {"Pin", test::image(32, 32, [](uint32_t x, uint32_t y, uint8_t* p) {
             if ((x == 14 && y == 1) || (x == 18 && y == 1)) p[3] = 255; }), 14.0 / 32, 1.0 / 32},
        {"Wait", one_pixel(33, 33, 0, 0), 16.0 / 33, 16.0 / 33},
        {"arrow", one_pixel(32, 32, 5, 3), 0.5, 0.5},
        {"Person", test::image(32, 32), 0.5, 0.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.role);
        auto [x, y] = default_hotspot(c.img, c.role);
        EXPECT_DOUBLE_EQ(x, c.x);
        EXPECT_DOUBLE_EQ(y, c.y);
    }
}

TEST(LowercaseExtension, TakesTheLastDotOfTheName) {
    const std::pair<const char*, const char*> cases[] = {
        {"a/b/x.CUR", "cur"}, {"x.Cur", "cur"}, {"C:\\p\\x.cur", "cur"}, {"x.png.txt", "txt"},
        {"cur", ""},          {".cur", ""},     {"dir.d/file", ""},      {"x.\xC3\x89", "\xC3\x89"},
        {"x.\xFF", ""},       {"x.", ""},
    };
    for (auto [path, ext] : cases) EXPECT_EQ(lowercase_extension(path), ext) << path;
}

TEST(IsValidHotspot, ClosedUnitSquare) {
    EXPECT_TRUE(is_valid_hotspot(0, 1));
    EXPECT_TRUE(is_valid_hotspot(1, 0));
    EXPECT_FALSE(is_valid_hotspot(-0.0001, 0.5));
    EXPECT_FALSE(is_valid_hotspot(0.5, 1.0001));
    EXPECT_FALSE(is_valid_hotspot(std::nan(""), 0));
    EXPECT_FALSE(is_valid_hotspot(0, std::nan("")));
}

}  // namespace
}  // namespace system_cursor
