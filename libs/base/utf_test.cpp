/*
 * Checks the UTF-8 and UTF-16 conversions against tables of byte sequences, and the validator
 * against the malformed ones and a list of valid ones. Well-formed text is converted in both
 * directions; malformed text in one only, since replacement loses the original bytes.
 */
#include "base/utf.h"

#include <gtest/gtest.h>

namespace {

struct Case {
    const char* name;
    std::string utf8;
    std::u16string utf16;
};

TEST(Utf, WellFormedTextRoundTrips) {
    const Case cases[] = {
        {"empty", "", u""},
        {"ascii", "tray.create", u"tray.create"},
        {"two byte", "caf\xC3\xA9", u"caf\u00E9"},
        {"chinese", "\xE5\x90\xAF\xE5\x8A\xA8\xE6\x88\x90\xE5\x8A\x9F", u"\u542F\u52A8\u6210\u529F"},
        {"astral", "\xF0\x9F\x96\xB1", u"\U0001F5B1"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::utf8_to_utf16(c.utf8), c.utf16) << c.name;
        EXPECT_EQ(base::utf16_to_utf8(c.utf16), c.utf8) << c.name;
    }
}

TEST(Utf, MalformedUtf8BecomesReplacementCharacters) {
    // Literals such as "a\x80" "b" are split because b is a hex digit and would otherwise join the
    // escape. ED narrows its second byte to 80..9F, so in ED A0 80 each byte fails separately and
    // three replacements come out.
    const Case cases[] = {
        {"lone continuation", "a\x80" "b", u"a\uFFFDb"},
        {"truncated sequence at end", "a\xE5\x90", u"a\uFFFD"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"encoded surrogate", "\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"interrupted sequence", "\xE5" "A", u"\uFFFDA"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(base::utf8_to_utf16(c.utf8), c.utf16) << c.name;
        EXPECT_FALSE(base::valid_utf8(c.utf8)) << c.name;
    }
}

TEST(Utf, WellFormedTextIncludingAnEncodedReplacementCharacterIsValid) {
    // EF BF BD is U+FFFD itself, which must not be taken for a decoding failure; F4 8F BF BF is
    // U+10FFFF, the last valid value.
    for (std::string text : {"", "tray.create", "caf\xC3\xA9", "\xF0\x9F\x96\xB1", "\xEF\xBF\xBD", "\xF4\x8F\xBF\xBF"})
        EXPECT_TRUE(base::valid_utf8(text)) << text;
}

TEST(Utf, LoneSurrogatesBecomeReplacementCharacters) {
    EXPECT_EQ(base::utf16_to_utf8(std::u16string{u'a', char16_t(0xD800), u'b'}), "a\xEF\xBF\xBD" "b");
    EXPECT_EQ(base::utf16_to_utf8(std::u16string{char16_t(0xDC00)}), "\xEF\xBF\xBD");
}

}  // namespace
