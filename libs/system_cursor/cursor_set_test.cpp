/*
 * Exercises building a cursor set from a skin without touching real Windows handles or disk files.
 * The fake factory logs what it is asked to make and returns handles tracked by a fake desktop,
 * while the fake reader serves bytes from maps and logs the paths asked for. Tests on the fixture
 * go through prepare_cursor_set, so they can check the order of roles, the arguments reaching the
 * factory and which files were opened. The remaining tests call the pixel conversion and the image
 * decoder directly. After each fixture test the desktop must hold no live handle, which turns a
 * leak into a failure.
 */
#include "system_cursor/cursor_set.h"

#include <gtest/gtest.h>

#include <stb/stb_image_write.h>

#include <cmath>
#include <limits>

#include "system_cursor/fake_cursor_api.h"
#include "system_cursor/test_fixtures.h"

namespace system_cursor {
namespace {

using cursor_protocol::SkinData;
using test::Bytes;

// Record of one request to the factory. Fields that the kind of request has no value for keep an
// empty or zero value.
struct MadeCursor {
    std::string kind;  // "pixels", "cur", "ani"
    std::string path;
    // For "cur" and "ani" this is the size asked for; for "pixels" it is the canvas side, so a 48
    // px skin is recorded as 257.
    uint32_t size = 0;
    // Fractions of the image, as passed by the caller; nullopt means that no override was given.
    std::optional<std::pair<double, double>> hotspot;
    CursorPixels pixels;
    size_t ani_bytes = 0;
};

// Stands in for the Windows factory. The three overrides differ just in what they record; make()
// decides on success or failure for them all.
class FakeFactory final : public CursorFactory {
public:
    explicit FakeFactory(test::FakeDesktop& d) : d_(d) {}
    std::vector<MadeCursor> made;
    // Counted from 1; 0 turns the failure off.
    int fail_at = 0;  // the n-th cursor made fails

    base::Result<OwnedCursor> from_pixels(const CursorPixels& pixels) override {
        return make({"pixels", "", pixels.side, std::nullopt, pixels, 0});
    }
    base::Result<OwnedCursor> from_cur_file(
        const std::filesystem::path& path, uint32_t size,
        std::optional<std::pair<double, double>> hotspot) override {
        return make({"cur", path.generic_string(), size, hotspot, {}, 0});
    }
    base::Result<OwnedCursor> from_ani_bytes(
        std::span<const uint8_t> bytes, uint32_t size,
        std::optional<std::pair<double, double>> hotspot) override {
        return make({"ani", "", size, hotspot, {}, bytes.size()});
    }

private:
    base::Result<OwnedCursor> make(MadeCursor m) {
        // The count includes the request at hand: with fail_at 10 and nine cursors recorded, 9 + 1
        // == 10 fails. A failed request is not recorded, so later requests keep failing until made
        // is cleared or fail_at changes.
        if (fail_at > 0 && int(made.size()) + 1 == fail_at)
            return base::fail("The system is out of handles. (0x80070004)");
        // m is moved from here, so the next line has to take the kind from the stored record.
        made.push_back(std::move(m));
        return test::make_fake(d_, made.back().kind);
    }
    test::FakeDesktop& d_;
};

// Skin files held in memory. A path absent from the map gives the error text that the tests expect
// to see passed on unchanged.
class FakeFiles final : public SkinFileReader {
public:
    // Keys are compared exactly, including case, and use forward slashes, because read() looks up
    // the generic form of the path.
    std::map<std::string, Bytes> plain, encrypted;
    std::vector<std::string> reads;

    base::Result<std::vector<uint8_t>> read(const std::filesystem::path& path) override {
        // Logged before the lookup, so an attempt on a missing file counts as a read too.
        reads.push_back("read " + path.generic_string());
        auto it = plain.find(path.generic_string());
        if (it == plain.end()) return base::fail("No such file or directory (os error 2)");
        return it->second;
    }
    base::Result<std::vector<uint8_t>> decrypt(const std::string& path) override {
        reads.push_back("decrypt " + path);
        auto it = encrypted.find(path);
        if (it == encrypted.end()) return base::fail("skin file could not be decrypted");
        return it->second;
    }
};

// The result is dereferenced without a check, so img must be an image that can be encoded.
Bytes png(const RgbaImage& img) {
    return *encode_png(img);
}

RgbaImage solid(uint32_t side, std::array<uint8_t, 4> rgba) {
    return test::image(side, side, [&](uint32_t, uint32_t, uint8_t* p) {
        std::copy(rgba.begin(), rgba.end(), p);
    });
}

// Rows run from the top with no padding, four bytes to a pixel in the order blue, green, red,
// alpha. Coordinates are not checked against the side.
const uint8_t* bgra_at(const CursorPixels& p, uint32_t x, uint32_t y) {
    return &p.bgra[(size_t(y) * p.side + x) * 4];
}
// The leftmost pixel is the highest bit of its byte: x = 10 is byte 1, bit 0x80 >> 2 = 0x20. Rows
// are mask_stride bytes apart, which is more than side / 8 because of padding.
bool mask_bit(const CursorPixels& p, uint32_t x, uint32_t y) {
    return p.mask[size_t(y) * p.mask_stride + x / 8] & (0x80 >> (x % 8));
}

class CursorSetTest : public ::testing::Test {
protected:
    // Runs after the locals of the test body are gone, so sets held there have already given back
    // their handles and whatever is still live was leaked.
    void TearDown() override { EXPECT_TRUE(desktop.live.empty()); }
    base::Result<CursorSet> prepare(const SkinData& skin, uint32_t size) {
        return prepare_cursor_set(skin, size, factory, files);
    }
    // Declared before factory, which keeps a reference to it.
    test::FakeDesktop desktop;
    FakeFactory factory{desktop};
    FakeFiles files;
};

// Keeps the order of the set, so comparisons with it also check the order of roles.
std::vector<uint32_t> ids(const CursorSet& set) {
    std::vector<uint32_t> out;
    for (auto& e : set) out.push_back(e.id);
    return out;
}

// The mask stride is one bit per pixel rounded up to four bytes: 257 bits need nine 32-bit words,
// 36 bytes; 300 bits need ten, 40 bytes; 500 bits need sixteen, 64 bytes.
TEST(CursorPixels, CanvasIsAtLeast257WithTheSkinTopLeft) {
    const struct {
        uint32_t size, side, stride;
    } cases[] = {{24, 257, 36},  {48, 257, 36},  {256, 257, 36},
                 {257, 257, 36}, {300, 300, 40}, {500, 500, 64}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.size);
        // The 64 px source is scaled to k.size, so the opaque square is k.size wide whatever the
        // source measures.
        auto p = cursor_pixels_from_rgba(solid(64, {200, 100, 50, 255}), 0, 0, 1.0, k.size);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->side, k.side);
        EXPECT_EQ(p->mask_stride, k.stride);
        ASSERT_EQ(p->bgra.size(), size_t(k.side) * k.side * 4);
        ASSERT_EQ(p->mask.size(), size_t(k.stride) * k.side);
        // Inside the skin square opaque with its mask bit cleared; outside transparent and set.
        for (auto [x, y] : {std::pair{0u, 0u}, {k.size - 1, k.size - 1}}) {
            EXPECT_EQ(bgra_at(*p, x, y)[3], 255);
            EXPECT_FALSE(mask_bit(*p, x, y));
        }
        // Samples just right of the skin, then the bottom left and bottom right corners of the
        // canvas.
        for (auto [x, y] : {std::pair{k.size, 0u}, {0u, k.side - 1}, {k.side - 1, k.side - 1}}) {
            // From 257 px up the skin fills the canvas and nothing is left outside it, so these
            // points are skipped. At 256 px the single spare column and row are still checked.
            if (x >= k.side || (y < k.size && x < k.size)) continue;
            EXPECT_EQ(bgra_at(*p, x, y)[3], 0) << x << "," << y;
            EXPECT_TRUE(mask_bit(*p, x, y)) << x << "," << y;
        }
    }
}

// At 200 px the boost is zero, so the change from 200 to 199 is rounding alone: 200 * 128 / 255 =
// 100.4 is kept as 100, and 100 * 255 / 128 = 199.2 gives 199. The expected bytes also show that
// the result holds straight, not premultiplied, colour.
TEST(CursorPixels, PremultipliedRoundTripAndNoBoostFrom181) {
    // 128-alpha red 200 -> premultiplied 100 -> back to 199; green 100 -> 50 -> 100; blue 50 -> 25
    // -> 50.
    auto p = cursor_pixels_from_rgba(solid(200, {200, 100, 50, 128}), 0, 0, 1.0, 200);
    ASSERT_TRUE(p);
    const uint8_t* px = bgra_at(*p, 10, 10);
    EXPECT_EQ((std::array<uint8_t, 4>{px[0], px[1], px[2], px[3]}),
              (std::array<uint8_t, 4>{50, 100, 199, 128}));
}

// The strength is full up to 24 px and gone from 181 px. The loop between them demands that it
// never rises with size, without fixing the shape of the curve.
TEST(CursorPixels, SmallSizesAreBoostedAndGreyStaysGrey) {
    EXPECT_FLOAT_EQ(boost_strength(10), 1.0f);
    EXPECT_FLOAT_EQ(boost_strength(24), 1.0f);
    EXPECT_FLOAT_EQ(boost_strength(181), 0.0f);
    EXPECT_FLOAT_EQ(boost_strength(300), 0.0f);
    // The value at 24 px, against which the first step of the loop is compared.
    float last = 1.0f;
    for (uint32_t s = 25; s <= 181; ++s) {
        EXPECT_LE(boost_strength(s), last) << s;
        last = boost_strength(s);
    }

    // Grey 100 at full strength: lightness 100 moves away from the middle to about 95.28.
    auto grey = cursor_pixels_from_rgba(solid(24, {100, 100, 100, 255}), 0, 0, 1.0, 24);
    ASSERT_TRUE(grey);
    // In grey each channel equals the lightness, so the contrast gain has nothing to multiply and
    // just the shift of lightness shows: 95.28 is stored as 95 in all three channels.
    const uint8_t* g = bgra_at(*grey, 5, 5);
    EXPECT_EQ(g[0], 95);
    EXPECT_EQ(g[1], 95);
    EXPECT_EQ(g[2], 95);

    // A colour gains contrast at 24 px and is untouched at 200 px.
    auto small = cursor_pixels_from_rgba(solid(24, {160, 100, 100, 255}), 0, 0, 1.0, 24);
    auto large = cursor_pixels_from_rgba(solid(200, {160, 100, 100, 255}), 0, 0, 1.0, 200);
    // Index 2 is red and index 0 is blue. The lightness of this colour is the middle of its
    // largest and smallest channel, (160 + 100) / 2 = 130.
    const uint8_t* s = bgra_at(*small, 3, 3);
    const uint8_t* l = bgra_at(*large, 3, 3);
    EXPECT_EQ(l[2], 160);
    EXPECT_EQ(l[1], 100);
    // At 24 px the strength is 1, so the gain is its most, 1.25; lightness 130 becomes
    // 130 + 0.99962 * 0.45 = 130.4498. Red: (160 - 130) * 1.25 + 130.4498 = 167.95 -> 168;
    // green and blue: (100 - 130) * 1.25 + 130.4498 = 92.95 -> 93.
    EXPECT_EQ(s[2], 168);
    EXPECT_EQ(s[1], 93);
    EXPECT_EQ(s[0], 93);
}

// The position is x / base * size, rounded: 128 / 256 * 100 = 50. The upper limit is the last
// pixel of the skin, not of the canvas, so 2000 / 2000 * 48 = 48 becomes 47 although the canvas is
// 257 wide. NaN and negative values end at 0, positive infinity at the last pixel.
TEST(CursorPixels, HotspotIsRoundedAndClampedToTheSkinSquare) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double x, y, base;
        uint32_t size, hx, hy;
    } cases[] = {
        {1000, 1000, 2000, 48, 24, 24},   {2000, 2000, 2000, 48, 47, 47},
        {1.0, 1.0, 1.0, 48, 47, 47},      {0.5, 0.25, 1.0, 300, 150, 75},
        {nan, -3, 1.0, 48, 0, 0},         {inf, -inf, 1.0, 48, 47, 0},
        {0.0105, 0.0095, 1.0, 100, 1, 1},  // 1.05 and 0.95 both round to 1
        {128, 64, 256, 100, 50, 25},
    };
    for (auto& k : cases) {
        auto p = cursor_pixels_from_rgba(solid(32, {0, 0, 0, 255}), k.x, k.y, k.base, k.size);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->hotspot_x, k.hx) << k.x;
        EXPECT_EQ(p->hotspot_y, k.hy) << k.y;
    }
}

// The source is white with zero alpha, so colour without alpha does not count as visible. Size 0
// must give the same error.
TEST(CursorPixels, NothingVisibleFails) {
    for (uint32_t size : {0u, 24u, 48u}) {
        auto p = cursor_pixels_from_rgba(solid(32, {255, 255, 255, 0}), 0, 0, 1.0, size);
        ASSERT_FALSE(p);
        EXPECT_EQ(p.error(), "The skin has no visible pixels");
    }
}

TEST_F(CursorSetTest, PackNeedsArrowAndKeepsRoleOrder) {
    SkinData skin;
    // A pack with valid role names but no Arrow.
    skin.native_pack =
        cursor_protocol::NativePackMap{{"Help", "h.png"}, {"Wait", "w.png"}, {"Hand", "x.png"}};
    auto missing = prepare(skin, 48);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Missing the normal cursor");
    // The check for an Arrow comes before any file is opened; none of these three files exist in
    // the fake reader, and a read would have changed the error.
    EXPECT_TRUE(files.reads.empty());
    // An empty pack still counts as a pack and is refused, instead of being taken for a plain
    // skin.
    skin.native_pack = cursor_protocol::NativePackMap{};
    EXPECT_EQ(prepare(skin, 48).error(), "Missing the normal cursor");

    files.plain["p/a.png"] = png(test::arrow(32, 0xFF0000));
    files.plain["p/s.png"] = png(test::arrow(32, 0x00FF00));
    // The map sorts AppStarting before Arrow; the set follows the role table.
    skin.native_pack = cursor_protocol::NativePackMap{
        {"AppStarting", "p/s.png"}, {"Arrow", "p/a.png"}, {"NotARole", "p/nothing.png"}};
    auto set = prepare(skin, 48);
    ASSERT_TRUE(set) << set.error();
    // 32512 is the normal arrow and 32650 the arrow with the busy sign. NotARole is skipped
    // without being read, since its file does not exist and would have failed the whole set.
    EXPECT_EQ(ids(*set), (std::vector<uint32_t>{32512, 32650}));
    // Each role has a handle of its own.
    EXPECT_EQ(set->at(0).cursor.get() == set->at(1).cursor.get(), false);
}

// The extension is lower-cased just to choose the route; the path itself keeps its case, or the
// lookup of "p/ARROW.PNG" would miss.
TEST_F(CursorSetTest, PackAssetsGoByTheirLowerCasedExtension) {
    files.plain["p/ARROW.PNG"] = png(test::arrow(32, 0xFF0000));
    // These bytes are no animation, yet they pass: for a role other than Arrow the content is left
    // to the factory, which is a fake here.
    files.plain["p/wait.ani"] = Bytes(100, 1);
    files.plain["p/beam.Cur"] = test::cur_file(test::arrow(32, 0x00FF00), 1, 1);
    SkinData skin;
    skin.native_pack = cursor_protocol::NativePackMap{
        {"Arrow", "p/ARROW.PNG"}, {"IBeam", "p/beam.Cur"}, {"Wait", "p/wait.ani"}};
    auto set = prepare(skin, 64);
    ASSERT_TRUE(set) << set.error();
    // The role table puts Wait (32514) before IBeam (32513), so the order is neither that of the
    // map nor that of the ids. The indexes into made below rely on it.
    EXPECT_EQ(ids(*set), (std::vector<uint32_t>{32512, 32514, 32513}));
    ASSERT_EQ(factory.made.size(), 3u);
    EXPECT_EQ(factory.made[0].kind, "pixels");
    EXPECT_EQ(factory.made[1].kind, "ani");
    EXPECT_EQ(factory.made[1].ani_bytes, 100u);
    EXPECT_EQ(factory.made[1].size, 64u);
    EXPECT_EQ(factory.made[2].kind, "cur");
    EXPECT_EQ(factory.made[2].path, "p/beam.Cur");
    EXPECT_EQ(factory.made[2].size, 64u);
    set->clear();

    // Just the last extension counts, and ".cur" alone is a file name without one. None of these
    // files exist, so the error also shows that the extension is judged before reading.
    for (const char* bad : {"p/arrow.png.bak", "p/arrow", "p/.cur", "p/arrow.gif"}) {
        SkinData s;
        s.native_pack = cursor_protocol::NativePackMap{{"Arrow", bad}};
        auto r = prepare(s, 48);
        ASSERT_FALSE(r) << bad;
        EXPECT_EQ(r.error(), "Unsupported cursor asset") << bad;
    }
}

// An override is accepted or dropped as a whole: with (1.2, 0.5) the valid 0.5 is not used either.
// Accepted fractions scale with the size, so 0.5 * 48 = 24 and 0.25 * 48 = 12, while 1.0 gives 48
// and is clamped to 47.
TEST_F(CursorSetTest, HotspotOverridesCountOnlyInsideTheImage) {
    // The arrow's only opaque pixel nearest the top-left corner is (0, 0): default hot spot (0, 0).
    files.plain["p/a.png"] = png(test::arrow(32, 0xFF0000));
    files.plain["p/h.cur"] = test::cur_file(test::arrow(32, 0x00FF00), 3, 4);
    const struct {
        cursor_protocol::CursorHotspot given;
        uint32_t png_x, png_y;
        bool cur_gets_it;
    } cases[] = {{{1.0, 1.0}, 47, 47, true},
                 {{0.5, 0.25}, 24, 12, true},
                 {{1.2, 0.5}, 0, 0, false},
                 {{std::nan(""), 0.5}, 0, 0, false},
                 {{0.5, -0.1}, 0, 0, false}};
    for (auto& k : cases) {
        SCOPED_TRACE(k.given.x);
        // Keeps index 0 for the Arrow and index 1 for Help in every round.
        factory.made.clear();
        SkinData skin;
        skin.native_pack =
            cursor_protocol::NativePackMap{{"Arrow", "p/a.png"}, {"Help", "p/h.cur"}};
        skin.native_hotspots = {{"Arrow", k.given}, {"Help", k.given}};
        auto set = prepare(skin, 48);
        ASSERT_TRUE(set) << set.error();
        EXPECT_EQ(factory.made[0].pixels.hotspot_x, k.png_x);
        EXPECT_EQ(factory.made[0].pixels.hotspot_y, k.png_y);
        // For a dropped override the factory gets nullopt, not a clamped value.
        EXPECT_EQ(factory.made[1].hotspot.has_value(), k.cur_gets_it);
        if (k.cur_gets_it) {
            // A cursor file gets the fractions as given; turning them into pixels is left to the
            // factory.
            EXPECT_EQ(*factory.made[1].hotspot, (std::pair{k.given.x, k.given.y}));
        }
    }
}

TEST_F(CursorSetTest, AFailureHalfWayDestroysEverythingBuilt) {
    SkinData skin;
    skin.native_pack.emplace();
    // Gives every role a working file, so that the failure set below can come from nowhere but the
    // factory.
    for (auto& role : kCursorRoleIds) {
        (*skin.native_pack)[std::string(role.name)] = "p/" + std::string(role.name) + ".cur";
        files.plain["p/" + std::string(role.name) + ".cur"] = test::cur_file(test::arrow(32, 0x2060E0), 0, 0);
    }
    // Nine cursors are built before the tenth is refused, and all nine must be destroyed by the
    // time the error is returned.
    factory.fail_at = 10;
    auto r = prepare(skin, 48);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "The system is out of handles. (0x80070004)");
    EXPECT_EQ(desktop.destroyed, 9);
    EXPECT_TRUE(desktop.live.empty());

    // Errors of reading and of the PNG check come through unchanged.
    files.plain["p/clear.png"] = png(solid(32, {0, 0, 0, 0}));
    const struct {
        const char* path;
        const char* error;
    } cases[] = {{"p/missing.png", "No such file or directory (os error 2)"},
                 {"p/clear.png", "PNG must have visible pixels"},
                 {"p/missing.ani", "No such file or directory (os error 2)"}};
    // Nine records are still in made, so fail_at is still met and any request to the factory would
    // report missing handles. Getting these errors instead shows that the factory was not reached.
    for (auto& k : cases) {
        SkinData s;
        s.native_pack = cursor_protocol::NativePackMap{{"Arrow", k.path}};
        auto e = prepare(s, 48);
        ASSERT_FALSE(e);
        EXPECT_EQ(e.error(), k.error);
    }
}

// Every .cur role file is read by our reader before Windows loads it: a broken file never reaches
// the factory, a blank Arrow is refused (it would hide the pointer), and an icon file gets the
// role's default hot spot instead of its planes and bit count. An animated Arrow is refused only
// when no frame shows anything.
TEST_F(CursorSetTest, RoleFilesAreCheckedBeforeWindowsLoadsThem) {
    const RgbaImage arrow = test::arrow(32, 0x2060E0);
    files.plain["p/a.png"] = png(arrow);
    const Bytes blank = test::cur_file(test::image(32, 32), 0, 0);
    files.plain["p/blank.cur"] = blank;
    // Just as long as the header of a cursor file, so there is no image entry to read.
    files.plain["p/broken.cur"] = Bytes{0, 0, 2, 0, 9, 0};
    // An icon file keeps planes and bit count where a cursor file keeps its hot spot. Taken at
    // face value, 1 and 32 would put the hot spot at (1, 32), below a 32 px image.
    files.plain["p/icon.cur"] = test::cur_file(arrow, 1, 32, 1);
    files.plain["p/cursor.cur"] = test::cur_file(arrow, 5, 6);
    test::Ani all_blank, last_shown;
    all_blank.frames = {blank, blank, blank};
    // The visible frame comes last, so a check that stopped at the first frame would wrongly
    // refuse this Arrow.
    last_shown.frames = {blank, blank, test::cur_file(arrow, 0, 0)};
    files.plain["p/blank.ani"] = test::ani_file(all_blank);
    files.plain["p/blinks.ani"] = test::ani_file(last_shown);
    files.plain["p/broken.ani"] = Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'C', 'O', 'N'};
    // Taken from the function itself: the test checks that the default is passed on, not what its
    // value is.
    const auto help_default = default_hotspot(arrow, "Help");
    const struct {
        const char* role;
        const char* path;
        std::optional<cursor_protocol::CursorHotspot> given;
        // "?" stands for a failure whose wording is left open.
        std::string error;  // empty: built
        // What the factory must receive. nullopt for a real cursor file means that the hot spot
        // stored in it stays in force.
        std::optional<std::pair<double, double>> hotspot;
    } cases[] = {
        {"Arrow", "p/blank.cur", std::nullopt, "Cursor must have visible pixels", std::nullopt},
        {"Help", "p/blank.cur", std::nullopt, "", std::nullopt},
        {"Help", "p/broken.cur", std::nullopt, "?", std::nullopt},
        {"Help", "p/missing.cur", std::nullopt, "No such file or directory (os error 2)", std::nullopt},
        {"Help", "p/icon.cur", std::nullopt, "", help_default},
        {"Help", "p/icon.cur", cursor_protocol::CursorHotspot{0.5, 0.5}, "", std::pair{0.5, 0.5}},
        {"Help", "p/cursor.cur", std::nullopt, "", std::nullopt},
        {"Arrow", "p/blank.ani", std::nullopt, "Cursor must have visible pixels", std::nullopt},
        {"Arrow", "p/blinks.ani", std::nullopt, "", std::nullopt},
        {"Arrow", "p/broken.ani", std::nullopt, "Missing Windows animation header", std::nullopt},
        {"Wait", "p/blank.ani", std::nullopt, "", std::nullopt},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(std::string(k.role) + " " + k.path);
        factory.made.clear();
        SkinData skin;
        // A pack without an Arrow would be refused, so a good one is always there; a case for
        // Arrow itself replaces it in the next line.
        skin.native_pack = cursor_protocol::NativePackMap{{"Arrow", "p/a.png"}};
        (*skin.native_pack)[k.role] = k.path;
        if (k.given) skin.native_hotspots = {{k.role, *k.given}};
        auto set = prepare(skin, 48);
        if (!k.error.empty()) {
            ASSERT_FALSE(set);
            if (k.error != "?") {
                EXPECT_EQ(set.error(), k.error);
            }
            // The good Arrow may have been made before the failing role was reached, so made need
            // not be empty; it just must not contain the refused path.
            for (const auto& m : factory.made) EXPECT_NE(m.path, k.path) << "Windows must not see it";
            continue;
        }
        ASSERT_TRUE(set) << set.error();
        // One cursor when the case replaces the Arrow, otherwise two. The Arrow is built first, so
        // back() is the role under test.
        ASSERT_EQ(factory.made.size(), std::string_view(k.role) == "Arrow" ? 1u : 2u);
        EXPECT_EQ(factory.made.back().kind, lowercase_extension(k.path));
        EXPECT_EQ(factory.made.back().hotspot, k.hotspot);
    }
}

TEST_F(CursorSetTest, PlainSkinBecomesThreeCursorsOfOneImage) {
    files.plain["skins/a.webp"] =
        png(solid(100, {10, 20, 30, 255}));  // named .webp, recognised by content
    SkinData skin;
    skin.normal = "skins/a.webp";
    // The length that the offsets are measured against: 50 / 100 * 48 = 24 and 25 / 100 * 48 = 12.
    skin.size = 100;
    skin.offset_x = 50;
    skin.offset_y = 25;
    auto set = prepare(skin, 48);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(ids(*set), (std::vector<uint32_t>{32512, 32649, 32650}));
    // One read serves all three cursors.
    EXPECT_EQ(files.reads, (std::vector<std::string>{"read skins/a.webp"}));
    ASSERT_EQ(factory.made.size(), 3u);
    std::set<OwnedCursor::Handle> handles;
    for (auto& e : *set) handles.insert(e.cursor.get());
    // The image is shared but the handles are not: three distinct ones, so each entry can be
    // destroyed on its own.
    EXPECT_EQ(handles.size(), 3u);
    for (auto& m : factory.made) {
        EXPECT_EQ(m.pixels.bgra, factory.made[0].pixels.bgra);
        EXPECT_EQ(m.pixels.hotspot_x, 24u);
        EXPECT_EQ(m.pixels.hotspot_y, 12u);
    }
}

// The skin names .webp, while the encrypted file is stored under .png. The replacement applies to
// the folder part as well as to the file name, and the plain read is never tried.
TEST_F(CursorSetTest, EncryptedSkinIsReadFromItsPngName) {
    files.encrypted["skins/folder.png.d/a.png"] = png(solid(40, {1, 2, 3, 255}));
    SkinData skin;
    skin.encrypted = true;
    skin.normal = "skins/folder.webp.d/a.webp";
    skin.size = 40;
    auto set = prepare(skin, 32);
    ASSERT_TRUE(set) << set.error();
    EXPECT_EQ(files.reads, (std::vector<std::string>{"decrypt skins/folder.png.d/a.png"}));
}

// A size that is zero, negative, NaN or infinite is refused before the file is opened, as the read
// column shows. Missing files and images without visible pixels are found only after an attempt to
// read.
TEST_F(CursorSetTest, PlainSkinRefusals) {
    files.plain["s.png"] = png(solid(40, {1, 2, 3, 255}));
    files.plain["clear.png"] = png(solid(40, {1, 2, 3, 0}));
    files.plain["junk.png"] = Bytes{'n', 'o', 't', ' ', 'a', 'n', ' ', 'i', 'm', 'a', 'g', 'e'};
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    const struct {
        const char* path;
        double size;
        std::string error;
        bool read;
    } cases[] = {
        {"s.png", 0.0, "Invalid skin dimensions", false},
        {"s.png", -0.0, "Invalid skin dimensions", false},
        {"s.png", -5, "Invalid skin dimensions", false},
        {"s.png", nan, "Invalid skin dimensions", false},
        {"s.png", inf, "Invalid skin dimensions", false},
        {"clear.png", 40, "The skin has no visible pixels", true},
        {"gone.png", 40, "No such file or directory (os error 2)", true},
    };
    for (auto& k : cases) {
        SCOPED_TRACE(std::string(k.path) + " " + std::to_string(k.size));
        // The log has to start empty for each case, or reads of an earlier one would count.
        files.reads.clear();
        SkinData skin;
        skin.normal = k.path;
        skin.size = k.size;
        auto r = prepare(skin, 48);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), k.error);
        EXPECT_EQ(files.reads.empty(), !k.read);
    }
    SkinData junk;
    junk.normal = "junk.png";
    junk.size = 40;
    auto r = prepare(junk, 48);
    ASSERT_FALSE(r);
    // Just the start of the message is compared, leaving the decoder's own reason open.
    EXPECT_TRUE(r.error().starts_with("Image decoding failed")) << r.error();

    // The second of the three cursors fails: the first is destroyed.
    SkinData ok;
    ok.normal = "s.png";
    ok.size = 40;
    // The refusals above never reached the factory, so made is still empty: the first cursor
    // succeeds and the second meets the limit.
    factory.fail_at = 2;
    EXPECT_FALSE(prepare(ok, 48));
    EXPECT_EQ(desktop.destroyed, 1);
}

TEST(DecodeImage, RecognisesTheFormatFromTheContent) {
    // The gradients stay within a byte, 19 * 12 = 228 and 9 * 25 = 225, so no value wraps.
    // Different values in x and y would reveal swapped axes or flipped rows.
    const RgbaImage img = test::image(20, 10, [](uint32_t x, uint32_t y, uint8_t* p) {
        p[0] = uint8_t(x * 12);
        p[1] = uint8_t(y * 25);
        p[2] = 90;
        p[3] = 255;
    });
    // The writer may call this many times with pieces of the file, so each piece is appended.
    auto sink = [](void* context, void* data, int length) {
        auto* out = static_cast<Bytes*>(context);
        out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + length);
    };
    Bytes bmp, jpg;
    ASSERT_TRUE(stbi_write_bmp_to_func(sink, &bmp, 20, 10, 4, img.pixels.data()));
    ASSERT_TRUE(stbi_write_jpg_to_func(sink, &jpg, 20, 10, 4, img.pixels.data(), 95));
    for (const Bytes* bytes : {&bmp, &jpg}) {
        auto decoded = decode_image(*bytes);
        ASSERT_TRUE(decoded) << decoded.error();
        EXPECT_EQ(decoded->width, 20u);
        EXPECT_EQ(decoded->height, 10u);
        // JPEG is lossy, so its pixels are not compared; the BMP must come back byte for byte.
        if (bytes == &bmp) {
            EXPECT_EQ(decoded->pixels, img.pixels);
        }
    }
    auto png_bytes = encode_png(img);
    EXPECT_EQ(decode_image(*png_bytes)->pixels, img.pixels);

    EXPECT_FALSE(decode_image(Bytes{}));
    // A BMP header claiming 5000 x 5000 is refused before decoding.
    Bytes huge = bmp;
    // A BMP stores its width at offset 18 and its height at 22, low byte first: 0x88, 0x13 is
    // 0x1388 = 5000. The two higher bytes of each are already zero, as the image measures 20 x 10.
    huge[18] = 0x88, huge[19] = 0x13, huge[22] = 0x88, huge[23] = 0x13;
    EXPECT_EQ(decode_image(huge).error(), "Image dimensions exceed the limit of 4096 x 4096 px");
}

}  // namespace
}  // namespace system_cursor
