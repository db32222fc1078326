/*
 * Pins the exact text that the debug and display forms produce for skins, strings and numbers. The
 * skin tests compare whole records, so field order, separators and nesting are all fixed. The
 * escape and float tests run tables of input and expected text, and the float table feeds each
 * value to both number forms to show where they part. Log lines are meant to stay comparable, so a
 * changed expectation here means a changed log format.
 */
#include "cursor_protocol/debug.h"

#include <gtest/gtest.h>

#include <limits>

namespace cursor_protocol {
namespace {

TEST(CursorDebugForm, EmptySkin) {
    EXPECT_EQ(debug_form(SkinData{}),
              "SkinData { encrypted: false, normal: \"\", left: \"\", right: \"\", offset_x: 0.0, "
              "offset_y: 0.0, size: 0.0, native_pack: None, native_hotspots: {} }");
    EXPECT_EQ(debug_form(std::optional<SkinData>()), "None");
}

// Both maps are filled out of key order ("Hand" before "Arrow", "IBeam" before "Arrow"), while the
// expected text lists "Arrow" first: entries come out in the sorted order of std::map, not in
// insertion order.
TEST(CursorDebugForm, PackSkinWithHotspots) {
    SkinData s;
    s.encrypted = true;
    s.normal = "C:\\skins\\a.png";
    s.size = 256.0;
    s.offset_x = 12.5;
    s.native_pack = NativePackMap{{"Hand", "C:\\p\\hand.cur"}, {"Arrow", "C:\\p\\arrow.ani"}};
    s.native_hotspots = {{"IBeam", {0.5, 1.0}}, {"Arrow", {0.0, 0.25}}};
    EXPECT_EQ(debug_form(std::optional<SkinData>(s)),
              "Some(SkinData { encrypted: true, normal: \"C:\\\\skins\\\\a.png\", left: \"\", "
              "right: \"\", offset_x: 12.5, offset_y: 0.0, size: 256.0, native_pack: "
              "Some({\"Arrow\": \"C:\\\\p\\\\arrow.ani\", \"Hand\": \"C:\\\\p\\\\hand.cur\"}), "
              "native_hotspots: {\"Arrow\": CursorHotspot { x: 0.0, y: 0.25 }, "
              "\"IBeam\": CursorHotspot { x: 0.5, y: 1.0 }} })");

    // A pack that is present but has no entries must show as Some({}), distinct from the None of
    // an absent pack.
    s.native_pack = NativePackMap{};
    EXPECT_NE(debug_form(s).find("native_pack: Some({}), "), std::string::npos);
}

TEST(CursorDebugForm, TextEscapes) {
    // The text is a std::string rather than a const char* because one case holds a NUL: its
    // explicit length of 7 counts "nul", the NUL and "end", where a plain literal would stop after
    // three characters.
    const struct {
        std::string text;
        const char* form;
    } cases[] = {
        {"plain", "\"plain\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"a\tb\rc\nd", "\"a\\tb\\rc\\nd\""},
        {std::string("nul\0end", 7), "\"nul\\0end\""},
        {"esc\x1b", "\"esc\\u{1b}\""},
        {"del\x7f", "\"del\\u{7f}\""},
        {"it's", "\"it's\""},
        {"\xE7\x9A\xAE\xE8\x82\xA4", "\"\xE7\x9A\xAE\xE8\x82\xA4\""},  // Chinese stays as it is
        {"\xF0\x9F\x96\xB1", "\"\xF0\x9F\x96\xB1\""},
        {"nb\xC2\xA0sp", "\"nb\\u{a0}sp\""},
        {"zw\xE2\x80\x8Bsp", "\"zw\\u{200b}sp\""},
        {"bom\xEF\xBB\xBF", "\"bom\\u{feff}\""},
    };
    for (const auto& c : cases) EXPECT_EQ(debug_text(c.text), c.form) << c.form;
}

// The debug form switches to an exponent below 0.0001 and from 1e16 up, so 9999999999999998.0, the
// last double before 1e16, is still written out in full. The display form never switches.
TEST(CursorDebugForm, Floats) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double value;
        const char* debug;
        const char* display;
    } cases[] = {
        {0.0, "0.0", "0"},
        {-0.0, "-0.0", "-0"},
        {256.0, "256.0", "256"},
        {167.0, "167.0", "167"},
        {0.5, "0.5", "0.5"},
        {0.9, "0.9", "0.9"},
        {0.1 + 0.2, "0.30000000000000004", "0.30000000000000004"},
        {-12.75, "-12.75", "-12.75"},
        {1.0 / 3.0, "0.3333333333333333", "0.3333333333333333"},
        {0.0001, "0.0001", "0.0001"},
        {0.00001, "1e-5", "0.00001"},
        {0.000012345, "1.2345e-5", "0.000012345"},
        {-2.5e-7, "-2.5e-7", "-0.00000025"},
        {9999999999999998.0, "9999999999999998.0", "9999999999999998"},
        {1e16, "1e16", "10000000000000000"},
        {1.5e16, "1.5e16", "15000000000000000"},
        {1e20, "1e20", "100000000000000000000"},
        {123456789.125, "123456789.125", "123456789.125"},
        {std::numeric_limits<double>::max(), "1.7976931348623157e308", nullptr},
        {std::numeric_limits<double>::denorm_min(), "5e-324", nullptr},
        {std::numeric_limits<double>::quiet_NaN(), "NaN", "NaN"},
        {inf, "inf", "inf"},
        {-inf, "-inf", "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(debug_float(c.value), c.debug);
        // A null display skips that check, used for the largest and smallest doubles, whose plain
        // form would run to hundreds of digits.
        if (c.display) {
            EXPECT_EQ(display_float(c.value), c.display) << c.debug;
        }
    }
}

}  // namespace
}  // namespace cursor_protocol
