/*
 * Tests how cursor files become PNG or GIF bytes, from the GIF encoder, alpha recovery and frame
 * planning up to import_cursor_file as a whole. The import tests write files into a folder of
 * their own and pass in a FakeLoader, which takes the place of the system's cursor drawing. The
 * FakeCursor objects it hands out log each requested step in the loader's asked list. Output is
 * read back with stb_image or with walk_gif, which parses the blocks on its own so that an encoder
 * mistake cannot cancel itself out. Small byte builders near the end assemble cursor frames for
 * the test of the fallback decoder.
 */
#include <gtest/gtest.h>
#include <stb/stb_image.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "system_cursor/gif_encoder.h"
#include "system_cursor/stb_budget.h"
#include "system_cursor/native_pack.h"
#include "system_cursor/test_fixtures.h"

namespace system_cursor {
namespace {

using test::Bytes;

// Filled by walk_gif in file order: one delay (in centiseconds) and one disposal code per graphic
// control extension, one count per image descriptor. global_table starts as true, so a test that
// expects no table passes only if the walk really read the flag.
struct GifFacts {
    int frames = 0;
    bool loops_forever = false;
    std::vector<int> delays, disposals;
    bool global_table = true;
};

// An independent walk of the GIF block structure (not the encoder's code).
GifFacts walk_gif(const Bytes& g) {
    GifFacts f;
    // Six signature bytes, then the seven-byte screen descriptor, whose fifth byte carries the
    // global table flag in its top bit. The walk goes straight on to the blocks, so it relies on
    // colour tables being stored per frame.
    size_t p = 6;
    f.global_table = g[p + 4] & 0x80;
    p += 7;
    while (p < g.size() && g[p] != 0x3B) {
        if (g[p] == 0x21) {
            uint8_t label = g[p + 1];
            p += 2;
            if (label == 0xF9) {
                // p stands on the sub-block's length byte: p + 1 holds the packed flags with the
                // disposal code in bits 2 to 4, and p + 2 the little-endian delay.
                f.disposals.push_back((g[p + 1] >> 2) & 7);
                f.delays.push_back(test::le16(&g[p + 2]));
            } else if (label == 0xFF && g[p] == 11 && std::memcmp(&g[p + 1], "NETSCAPE2.0", 11) == 0) {
                // Past the length byte and the 11 name bytes, p + 12 is the next sub-block's
                // length, p + 13 its id and p + 14 the loop count, where 0 means repeat without
                // end.
                f.loops_forever = test::le16(&g[p + 14]) == 0;
            }
            while (g[p] != 0) p += g[p] + 1;
            ++p;
        } else if (g[p] == 0x2C) {
            ++f.frames;
            uint8_t flags = g[p + 9];
            p += 10;
            // A local table has 2^(n + 1) entries of 3 bytes, n being the low three flag bits: n =
            // 7 gives 3 << 8 = 768 bytes to skip.
            if (flags & 0x80) p += 3u << ((flags & 7) + 1);
            ++p;  // LZW minimum code size
            while (g[p] != 0) p += g[p] + 1;
            ++p;
        } else {
            // The walk must stop here: p does not move on an unknown block, so the loop would
            // otherwise spin on the same byte.
            ADD_FAILURE() << "unexpected block " << int(g[p]);
            break;
        }
    }
    return f;
}

TEST(GifEncoder, FramesDecodeExactlyWithDelaysAndTransparency) {
    // Frame 0: few colours (exact palette); frame 1: a gradient of 48 x 48 distinct colours.
    std::vector<RgbaImage> frames = {
        test::arrow(48, 0x20C040),
        test::image(48, 48, [](uint32_t x, uint32_t y, uint8_t* p) {
            p[0] = uint8_t(x * 5);
            p[1] = uint8_t(y * 5);
            p[2] = uint8_t((x + y) * 2);
            p[3] = (x + y) % 7 ? 255 : 0;
        }),
        test::image(48, 48, [](uint32_t, uint32_t, uint8_t* p) { p[0] = 255; p[3] = 200; }),
    };
    // Delays are centiseconds in a 16-bit field, so 65535 is the largest value that can be stored.
    const uint16_t delays[] = {10, 20, 65535};
    GifEncoder encoder;
    for (size_t i = 0; i < frames.size(); ++i) ASSERT_TRUE(encoder.add_frame(frames[i], delays[i]));
    auto gif = encoder.finish();
    ASSERT_TRUE(gif);

    GifFacts facts = walk_gif(*gif);
    EXPECT_EQ(facts.frames, 3);
    EXPECT_TRUE(facts.loops_forever);
    EXPECT_FALSE(facts.global_table);
    EXPECT_EQ(facts.delays, (std::vector<int>{10, 20, 65535}));
    // Disposal 2 clears the frame's area before the next one is drawn. Without it, earlier pixels
    // would show through the transparent parts of later frames.
    EXPECT_EQ(facts.disposals, (std::vector<int>{2, 2, 2}));

    int* stb_delays = nullptr;
    int w = 0, h = 0, z = 0, comp = 0;
    uint8_t* decoded = stbi_load_gif_from_memory(gif->data(), int(gif->size()), &stb_delays, &w, &h, &z, &comp, 4);
    ASSERT_NE(decoded, nullptr) << stbi_failure_reason();
    ASSERT_EQ(z, 3);
    EXPECT_EQ(w, 48);
    // stb reports milliseconds, ten times the stored centiseconds.
    EXPECT_EQ(stb_delays[0], 100);
    EXPECT_EQ(stb_delays[1], 200);
    for (int f = 0; f < 3; ++f) {
        const uint8_t* got = decoded + size_t(f) * 48 * 48 * 4;
        int worst = 0;
        for (size_t i = 0; i < 48 * 48 * 4; i += 4) {
            const uint8_t* want = &frames[f].pixels[i];
            // A GIF pixel is either clear or opaque, so only zero against non-zero alpha is
            // compared: the third frame's alpha of 200 has to come back visible. The colour of
            // clear pixels is not compared.
            ASSERT_EQ(got[i + 3] != 0, want[3] != 0) << "frame " << f << " pixel " << i / 4;
            if (want[3] == 0) continue;
            for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got[i + c]) - int(want[c])));
        }
        // Up to 256 colours are exact; the 2304-colour gradient stays close.
        EXPECT_LE(worst, f == 1 ? 12 : 0) << "frame " << f;
    }
    stbi_image_free(decoded);
    detail::budget_free(stb_delays);
}

TEST(GifEncoder, LongRunsResetTheCodeTable) {
    // A 600 x 600 frame of noise fills the 4096-entry table many times over.
    test::Lcg rng{3};
    // Four colours (red 0, 80, 160 or 240) fit any palette exactly, so the decoded frame can be
    // required to match byte for byte. The fixed seed repeats the same noise on each run.
    RgbaImage noise = test::image(600, 600, [&](uint32_t, uint32_t, uint8_t* p) {
        uint32_t v = rng.next() % 4;
        p[0] = uint8_t(v * 80);
        p[3] = 255;
    });
    GifEncoder encoder;
    ASSERT_TRUE(encoder.add_frame(noise, 5));
    auto gif = encoder.finish().value();
    int w = 0, h = 0, comp = 0;
    uint8_t* decoded = stbi_load_from_memory(gif.data(), int(gif.size()), &w, &h, &comp, 4);
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(0, std::memcmp(decoded, noise.pixels.data(), noise.pixels.size()));
    stbi_image_free(decoded);
    // GIF stores its sides in 16 bits, so a width of 65536 cannot be written. The height of 0
    // spares the test a pixel buffer.
    EXPECT_FALSE(GifEncoder().add_frame(test::image(65536, 0), 1));
}

namespace np = native_pack;

// Inputs are B, G, R and an unused byte; the result is R, G, B, A. Alpha is 255 minus the gain
// from the black to the white render. For half blue, red goes from 0 to 127, so alpha is 128, and
// blue becomes 128 * 255 / 128 = 255. The inverting pixel gets darker on white, which no alpha
// explains, and is expected as opaque in its colour on black.
TEST(RecoverAlpha, BlackAndWhiteRenders) {
    struct Case {
        Bytes black, white, want;
    } cases[] = {
        {{0, 0, 0, 0}, {255, 255, 255, 0}, {0, 0, 0, 0}},         // transparent
        {{0, 0, 255, 0}, {0, 0, 255, 0}, {255, 0, 0, 255}},       // opaque red
        {{128, 0, 0, 0}, {255, 127, 127, 0}, {0, 0, 255, 128}},   // half blue
        {{255, 255, 255, 0}, {0, 0, 0, 0}, {255, 255, 255, 255}}, // inverting pixel
    };
    for (const Case& c : cases) EXPECT_EQ(np::recover_alpha(c.black, c.white), c.want);
}

TEST(PlanGifFrames, RunsAndDelays) {
    // Step lengths come in 1/60 s and leave in centiseconds, rounded down: 6 gives 10, and 1 gives
    // 1.67, cut to 1.
    auto plan = np::plan_gif_frames(std::vector<uint32_t>{6, 12, 1});
    ASSERT_EQ(plan.size(), 3u);
    EXPECT_EQ(plan[0].delay_centiseconds, 10);
    EXPECT_EQ(plan[1].delay_centiseconds, 20);
    EXPECT_EQ(plan[2].delay_centiseconds, 1);

    // The plan holds at most 24 frames, so 48 steps merge in pairs and each frame names the first
    // step of its pair. A pair lasts 4/60 s = 6.67 centiseconds, cut to 6.
    plan = np::plan_gif_frames(std::vector<uint32_t>(48, 2));
    ASSERT_EQ(plan.size(), 24u);
    for (uint32_t i = 0; i < 24; ++i) {
        EXPECT_EQ(plan[i].step, 2 * i);
        EXPECT_EQ(plan[i].delay_centiseconds, 6);
    }
    // 25 steps do not divide evenly by 24: the last frame takes steps 23 and 24, hence twice the
    // delay of 10.
    plan = np::plan_gif_frames(std::vector<uint32_t>(25, 6));
    ASSERT_EQ(plan.size(), 24u);
    EXPECT_EQ(plan[22].step, 22u);
    EXPECT_EQ(plan[23].step, 23u);
    EXPECT_EQ(plan[23].delay_centiseconds, 20);
    // 1024 / 24 is 42.67, so the first frame covers 42 steps of 10 s each, which still fits the
    // 16-bit delay.
    EXPECT_EQ(np::plan_gif_frames(std::vector<uint32_t>(1024, 600))[0].delay_centiseconds, 42000);  // 42 steps
}

// Renders fixed images; records which steps were asked for.
class FakeCursor final : public np::LoadedCursor {
public:
    FakeCursor(std::vector<RgbaImage> steps, CursorHotspot hotspot, std::vector<uint32_t>* asked)
        : steps_(std::move(steps)), hotspot_(hotspot), asked_(asked) {}
    base::Result<RgbaImage> render(uint32_t step) override {
        // Logged before the failure check, so steps that fail to draw show up in the list too.
        asked_->push_back(step);
        if (step >= fail_from_) return base::fail("Call failed. (0x80004005)");
        // Steps cycle through the images, so one image can serve a longer animation. The list must
        // not be empty, or the modulo divides by zero.
        return steps_[step % steps_.size()];
    }
    uint32_t fail_from_ = UINT32_MAX;
    base::Result<CursorHotspot> hotspot() override { return hotspot_; }

private:
    std::vector<RgbaImage> steps_;
    CursorHotspot hotspot_;
    // Points at the asked list of the FakeLoader, so the loader has to outlive its cursors.
    std::vector<uint32_t>* asked_;
};

// Each load copies images and hotspot into a new cursor, so a test can change them between loads.
// asked and loads keep growing across loads, and tests compare against an earlier count or clear
// the list first.
class FakeLoader final : public np::CursorLoader {
public:
    std::vector<RgbaImage> images;
    CursorHotspot hotspot{0.5, 0.5};
    std::vector<uint32_t> asked;
    uint32_t fail_from = UINT32_MAX;  // steps from here on fail to draw, as Wine's converter does
    int loads = 0;
    base::Result<std::unique_ptr<np::LoadedCursor>> load_cur(const std::filesystem::path&) override {
        ++loads;
        // fail_from is not handed on here: only animated cursors can be made to fail.
        return std::make_unique<FakeCursor>(images, hotspot, &asked);
    }
    base::Result<std::unique_ptr<np::LoadedCursor>> load_ani(std::span<const uint8_t>) override {
        ++loads;
        auto cursor = std::make_unique<FakeCursor>(images, hotspot, &asked);
        cursor->fail_from_ = fail_from;
        return cursor;
    }
};

class ImportTest : public ::testing::Test {
protected:
    // The test's name is part of the path, so tests of this fixture that run side by side do not
    // share files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                ("cursor-import-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
    void SetUp() override { std::filesystem::create_directories(dir); }
    void TearDown() override { std::filesystem::remove_all(dir); }
    std::filesystem::path write(const std::string& name, const Bytes& bytes) {
        auto path = dir / name;
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the path is returned.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return path;
    }
};

TEST_F(ImportTest, KindComesFromTheExtension) {
    FakeLoader loader;
    loader.images = {test::arrow(48, 0xFF0000)};
    Bytes png = encode_png(test::arrow(32, 0xFF0000)).value();
    // All of these hold a valid PNG, so only the name can cause the refusal: the last extension
    // counts, and a leading dot does not start one.
    for (const char* name : {"a.png.txt", "png", ".png", "a.gif"}) {
        auto r = np::import_cursor_file(write(name, png), loader);
        ASSERT_FALSE(r) << name;
        EXPECT_EQ(r.error(), "Expected a PNG, CUR or ANI file");
    }
    auto upper = np::import_cursor_file(write("A.PNG", png), loader);
    ASSERT_TRUE(upper) << upper.error();
    EXPECT_EQ(upper->format, "png");
    // A .cur holding a bare PNG is no cursor file: our reader refuses it before Windows sees it.
    auto cur = np::import_cursor_file(write("b.cur", png), loader);
    ASSERT_FALSE(cur);
    EXPECT_FALSE(cur.error().empty());
    EXPECT_EQ(loader.loads, 0);
}

TEST_F(ImportTest, PngGetsDefaultHotspotsPerRole) {
    RgbaImage big = test::image(300, 300, [](uint32_t x, uint32_t y, uint8_t* p) {
        // The corner (30, 60) scales by 256 / 300 to (25.6, 51.2). Output column 25 is only about
        // 40 % covered, leaving alpha near 102, below the 128 a hot spot needs, so column 26 is
        // the first candidate.
        if (x >= 30 && y >= 60) { p[0] = 200; p[3] = 255; }
    });
    FakeLoader loader;
    auto r = np::import_cursor_file(write("big.png", encode_png(big).value()), loader);
    ASSERT_TRUE(r) << r.error();
    int w = 0, h = 0, comp = 0;
    uint8_t* back = stbi_load_from_memory(r->bytes.data(), int(r->bytes.size()), &w, &h, &comp, 4);
    ASSERT_NE(back, nullptr);
    stbi_image_free(back);
    EXPECT_EQ(w, 256);
    ASSERT_EQ(r->hotspots.size(), 17u);
    EXPECT_EQ(r->hotspots.begin()->first, "AppStarting");  // ordered by name
    EXPECT_EQ(r->hotspots.at("Wait"), (CursorHotspot{0.5, 0.5}));
    // Nearest opaque pixel to the corner after shrinking 300 -> 256: about (26, 51).
    EXPECT_NEAR(r->hotspots.at("Arrow").x, 26.0 / 256, 1.5 / 256);
    EXPECT_NEAR(r->hotspots.at("Arrow").y, 51.0 / 256, 1.5 / 256);
    EXPECT_EQ(loader.loads, 0);
}

TEST_F(ImportTest, CurAndAniShareTheHotspotAndRefuseBlankRenders) {
    FakeLoader loader;
    loader.images = {test::arrow(48, 0x00FF00)};
    loader.hotspot = {0.5, 0.25};
    auto cur = np::import_cursor_file(write("a.cur", test::cur_file(test::arrow(32, 0x00FF00), 16, 8)), loader);
    ASSERT_TRUE(cur) << cur.error();
    EXPECT_EQ(loader.loads, 1);
    EXPECT_EQ(cur->format, "png");
    for (auto& [role, h] : cur->hotspots) EXPECT_EQ(h, (CursorHotspot{0.5, 0.25})) << role;

    // The file itself still shows an arrow; only the render is empty. The visibility check
    // therefore has to look at what the loader drew.
    loader.images = {test::image(48, 48)};
    auto blank = np::import_cursor_file(write("blank.cur", test::cur_file(test::arrow(32, 0x00FF00), 16, 8)), loader);
    ASSERT_FALSE(blank);
    EXPECT_EQ(blank.error(), "Cursor must have visible pixels");

    test::Ani a;
    a.frames = {test::cur_file(test::arrow(32, 1), 0, 0), test::cur_file(test::arrow(32, 2), 0, 0)};
    a.steps = 2;
    a.rate = {{6, 12}};
    auto blank_ani = np::import_cursor_file(write("blank.ani", test::ani_file(a)), loader);
    ASSERT_FALSE(blank_ani);
    EXPECT_EQ(blank_ani.error(), "Cursor must have visible pixels");

    // One blank step in a blinking animation is fine.
    loader.images = {test::arrow(48, 0x0000FF), test::image(48, 48)};
    // Drops the steps logged by the earlier loads, so that the list below shows this import alone.
    loader.asked.clear();
    auto ani = np::import_cursor_file(write("blink.ani", test::ani_file(a)), loader);
    ASSERT_TRUE(ani) << ani.error();
    EXPECT_EQ(ani->format, "gif");
    EXPECT_EQ(loader.asked, (std::vector<uint32_t>{0, 1}));
    GifFacts facts = walk_gif(ani->bytes);
    EXPECT_EQ(facts.frames, 2);
    EXPECT_EQ(facts.delays, (std::vector<int>{10, 20}));

    // A structurally broken animation never reaches the loader.
    const int loads = loader.loads;
    // The file now announces five frames but holds two.
    a.frame_count = 5;
    auto broken = np::import_cursor_file(write("broken.ani", test::ani_file(a)), loader);
    ASSERT_FALSE(broken);
    EXPECT_EQ(loader.loads, loads);
}

// One "icon" frame: a cursor directory of the given images (side, DIB or PNG bytes).
Bytes frame_of(const std::vector<std::pair<uint32_t, Bytes>>& images) {
    Bytes f;
    test::put16(f, 0);
    test::put16(f, 2);
    test::put16(f, uint32_t(images.size()));
    // Image data starts after the 6-byte header and one 16-byte entry per image: at byte 54 for
    // three images.
    uint32_t offset = uint32_t(6 + 16 * images.size());
    for (const auto& [side, image] : images) {
        f.push_back(uint8_t(side));
        f.push_back(uint8_t(side));
        // Colour count, a reserved byte and the hot spot, all zero.
        f.insert(f.end(), {0, 0, 0, 0, 0, 0});
        test::put32(f, uint32_t(image.size()));
        test::put32(f, offset);
        offset += uint32_t(image.size());
    }
    for (const auto& [side, image] : images) f.insert(f.end(), image.begin(), image.end());
    return f;
}
Bytes dib_of(const RgbaImage& image) {
    const Bytes cur = test::cur_file(image, 0, 0);
    // Drops the 6-byte header and the single 16-byte entry, leaving the bare bitmap.
    return Bytes(cur.begin() + 22, cur.end());
}
// A 32 and a 48 px BMP image and a 64 px PNG image, each its own colour.
Bytes mixed_frame() {
    return frame_of({{32, dib_of(test::arrow(32, 0xFF0000))},
                     {48, dib_of(test::arrow(48, 0x00FF00))},
                     {64, encode_png(test::arrow(64, 0x0000FF)).value()}});
}

// The colour of pixel (x, y) in each frame of a GIF, as R G B.
std::vector<uint32_t> gif_pixels(const Bytes& gif, int x, int y) {
    int* delays = nullptr;
    int w = 0, h = 0, frames = 0, comp = 0;
    uint8_t* all =
        stbi_load_gif_from_memory(gif.data(), int(gif.size()), &delays, &w, &h, &frames, &comp, 4);
    std::vector<uint32_t> out;
    // An undecodable GIF gives an empty list, which fails the caller's comparison instead of
    // reading through null.
    if (all == nullptr) return out;
    for (int i = 0; i < frames; ++i) {
        // Frames lie one after another in a single buffer, so frame i starts i * w * h pixels in.
        const uint8_t* p = all + (size_t(i) * w * h + size_t(y) * w + x) * 4;
        out.push_back(uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2]);
    }
    stbi_image_free(all);
    stbi_image_free(delays);
    return out;
}

// Wine's converter draws step 1 of such animations and fails the later ones: those frames come
// from our own decoder (the 48 px image, the smallest that covers the drawn size); when our
// decoder cannot read the frame either, the reason names the step.
TEST_F(ImportTest, AniStepsTheSystemCannotDrawComeFromOurDecoder) {
    FakeLoader loader;
    loader.images = {test::arrow(48, 0x0000FF)};
    // Step 0 is drawn in the loader's blue and later steps fail, so the colour of a GIF frame
    // tells who produced it: green can only be the 48 px image inside the file.
    loader.fail_from = 1;
    test::Ani a;
    a.frames = {mixed_frame(), mixed_frame(), mixed_frame()};
    a.seq = {{0, 2, 1}};
    a.flags = 3;
    auto ani = np::import_cursor_file(write("mixed.ani", test::ani_file(a)), loader);
    ASSERT_TRUE(ani) << ani.error();
    EXPECT_EQ(loader.asked, (std::vector<uint32_t>{0, 1, 2}));
    EXPECT_EQ(gif_pixels(ani->bytes, 2, 30), (std::vector<uint32_t>{0x0000FF, 0x00FF00, 0x00FF00}));
    // The frames carry a hot spot of 0, 0, so this value can only come from the loader, even
    // though two steps were decoded without it.
    for (auto& [role, h] : ani->hotspots) EXPECT_EQ(h, (CursorHotspot{0.5, 0.5})) << role;

    // The second step shows the third frame, whose only image has a broken compressed stream.
    Bytes png = encode_png(test::arrow(64, 0x0000FF)).value();
    png[41] = 0xFF;  // the zlib header of the first IDAT chunk
    // Byte 41 follows from 8 signature bytes, 25 for the IHDR chunk and 8 for the length and type
    // of IDAT. The sequence 0, 2, 1 puts this last frame on the second step.
    a.frames = {mixed_frame(), mixed_frame(), frame_of({{64, png}})};
    auto refused = np::import_cursor_file(write("refused.ani", test::ani_file(a)), loader);
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(
        "Animation step 2 of 3 could not be drawn: Call failed. (0x80004005); our decoder: "))
        << refused.error();
}

}  // namespace
}  // namespace system_cursor
