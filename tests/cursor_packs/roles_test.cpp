/*
 * Checks how cursor files are given their roles, from single characters up to whole packs. The
 * lowest tests cover text decoding, lower-casing and word characters; on these rest the matching
 * of file names against aliases and the reading of INF text. The last tests join both sources:
 * candidates and INF files go in, and a map from role to candidate id and source comes out. INF
 * entries come first, file names fill roles the INF leaves open, and a role with conflicting
 * claims stays unassigned. Most tests are tables of cases whose title or input is printed on
 * failure.
 */
#include "desktop/native_cursor_pack/roles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "base/utf.h"
#include "desktop/native_cursor_pack/text.h"
#include "tests/cursor_packs/test_support.h"

namespace tamberlo_desktop_lib::native_cursor_pack {
namespace {

using testing::bytes_of;

// Builds a UTF-16 file image for decode_inf: the byte order mark FF FE, then each unit with its
// low byte first. For example, 中 is U+4E2D and becomes 2D 4E.
std::vector<std::uint8_t> utf16le_with_bom(std::string_view utf8) {
    std::vector<std::uint8_t> out = {0xFF, 0xFE};
    for (char16_t u : base::utf8_to_utf16(utf8)) {
        // The cast keeps the low eight bits; the shift in the next line brings down the high ones.
        out.push_back(std::uint8_t(u));
        out.push_back(std::uint8_t(u >> 8));
    }
    return out;
}

TEST(TextTables, DecodersAndCharacterClasses) {
    // GBK: Chinese text and the strict refusal of bytes GBK does not define.
    EXPECT_EQ(text::decode_gbk_strict(bytes_of("\xD6\xD0\xCE\xC4.cur")), "中文.cur");
    EXPECT_EQ(text::decode_gbk_strict(bytes_of("\xD5\xFD\xB3\xA3\xD1\xA1\xD4\xF1")), "正常选择");
    EXPECT_EQ(text::decode_gbk_strict(bytes_of("\xA2\xE3")), std::nullopt);
    EXPECT_EQ(text::decode_gbk_strict(bytes_of("ab\xD6")), std::nullopt);  // a cut-off pair
    // The literal is split because a hex escape takes every hex digit after it, so D6 and 0
    // written together would be one escape. Since 0 cannot be the second byte of a pair, only D6
    // is replaced and 0 is read again by itself.
    EXPECT_EQ(text::decode_gbk_lossy(bytes_of("\xD6"
                                              "0")),
              "\uFFFD"
              "0");  // the ASCII byte survives
    EXPECT_EQ(text::decode_gbk_lossy(bytes_of("a\xD6")), "a\uFFFD");
    // CP437 and UTF-16 with a lone surrogate.
    EXPECT_EQ(text::decode_cp437(bytes_of("\x80\x81\xE1")), "Çüß");
    // The bytes are low byte first, so 00 D8 is D800, half of a surrogate pair. The unit after it
    // is B, not the other half, so only the lone half is replaced and B is kept.
    EXPECT_EQ(
        text::decode_utf16_lossy(std::vector<std::uint8_t>{0x41, 0, 0x00, 0xD8, 0x42, 0}, false),
        "A\uFFFDB");
    // C3 announces a two-byte character, but the bracket cannot continue it. Only C3 is replaced,
    // and the bracket stays.
    EXPECT_EQ(text::decode_utf8_lossy(bytes_of("a\xC3(b")), "a\uFFFD(b");

    struct Lower {
        std::string in, out;
    };
    // Lower-casing goes beyond ASCII and may change the length: U+0130 becomes an i followed by a
    // combining dot. Code must therefore not carry positions over from the original text to the
    // lower-cased one. Text without case, such as Chinese, passes through unchanged.
    for (const auto& c : std::vector<Lower>{{"ARROW.CUR", "arrow.cur"},
                                            {"ÄÖÜ", "äöü"},
                                            {"\u0130", "i\u0307"},
                                            {"ΣΑ", "σα"},
                                            {"Ⅷ", "ⅷ"},
                                            {"ＡＢ", "ａｂ"},
                                            {"中文", "中文"}}) {
        EXPECT_EQ(text::to_lower(c.in), c.out) << c.in;
    }
    struct Class {
        char32_t cp;
        bool alnum;
    };
    // This decides where a word ends when aliases are matched. Letter numbers and fractions count
    // as part of a word, while the underscore, dashes and the Chinese full stop end one. So _busy_
    // contains the word busy, but Ⅷarrow does not contain the word arrow.
    for (const auto& c : std::vector<Class>{{U'a', true},
                                            {U'Z', true},
                                            {U'7', true},
                                            {U'中', true},
                                            {U'Ⅷ', true},
                                            {U'½', true},
                                            {U'é', true},
                                            {U'_', false},
                                            {U'-', false},
                                            {U' ', false},
                                            {U'\u2013', false},
                                            {U'。', false}}) {
        EXPECT_EQ(text::is_alphanumeric(c.cp), c.alnum) << std::hex << std::uint32_t(c.cp);
    }
    // Trimming covers Unicode spaces too: the ideographic space in front and the tab and no-break
    // space behind all go.
    EXPECT_EQ(text::trim("\u3000 name\t\u00A0"), "name");
}

TEST(RoleNames, AliasTableIsComplete) {
    // The table word for word, in role order: the en dash of the diagonal Chinese names included.
    const std::vector<std::pair<std::string_view, std::vector<std::string_view>>> expected = {
        {"Arrow", {"arrow", "normal", "default", "正常选择", "普通选择", "指针"}},
        {"Help", {"help", "question", "帮助选择"}},
        {"AppStarting",
         {"appstarting", "app-starting", "app_starting", "working", "background", "progress", "work", "后台运行"}},
        {"Wait", {"wait", "busy", "loading", "忙", "忙碌"}},
        {"Crosshair", {"crosshair", "cross", "precision", "precise", "精确选择"}},
        {"IBeam", {"ibeam", "text", "beam", "文本选择"}},
        {"NWPen", {"nwpen", "pen", "handwriting", "手写"}},
        {"No", {"no", "unavailable", "forbidden", "disabled", "not-allowed", "不可用"}},
        {"SizeNS", {"sizens", "ns", "resize-vertical", "size-vertical", "size_ver", "vertical", "垂直调整"}},
        {"SizeWE", {"sizewe", "we", "resize-horizontal", "size-horizontal", "size_hor", "horizontal", "水平调整"}},
        {"SizeNWSE", {"sizenwse", "nwse", "resize-nwse", "diagonal1", "dgn1", "size_fdiag", "左上\u2013右下调整"}},
        {"SizeNESW", {"sizenesw", "nesw", "resize-nesw", "diagonal2", "dgn2", "size_bdiag", "右上\u2013左下调整"}},
        {"SizeAll", {"sizeall", "move", "all-scroll", "移动"}},
        {"UpArrow", {"uparrow", "up", "alternate", "候选选择", "备用选择"}},
        {"Hand", {"hand", "link", "hyperlink", "pointer", "链接选择"}},
        {"Pin", {"pin", "location", "位置选择"}},
        {"Person", {"person", "people", "人员选择"}},
    };
    // Stops the test here on a different length, because the loop below indexes both tables with
    // the same i.
    ASSERT_EQ(ROLE_NAME_ALIASES().size(), expected.size());
    std::size_t count = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(ROLE_NAME_ALIASES()[i].role, expected[i].first);
        // The alias table must keep the order of kCursorRoles, entry by entry, not just hold the
        // same roles.
        EXPECT_EQ(ROLE_NAME_ALIASES()[i].role, kCursorRoles[i].name);
        EXPECT_EQ(ROLE_NAME_ALIASES()[i].aliases, expected[i].second) << expected[i].first;
        count += expected[i].second.size();
    }
    // Counts the aliases in the list above, so one that is dropped from both the list and the
    // table still shows up.
    EXPECT_EQ(count, 89u);
}

// Names from packs of other authors that the table alone leaves unassigned, and names where the
// extra names must not change what the table decides.
TEST(RoleNames, NamesOtherPacksUse) {
    struct Case {
        std::string name;
        std::optional<std::string_view> role;
    };
    // The extra names only get a say when the alias table finds nothing. In "hand move vert" the
    // table ties between Hand and SizeAll at four letters each, and vert may not break that tie;
    // in "text vert" the table's text decides. The extra names follow a tie rule too, so "vert
    // horz" gives no role. Numbers select a diagonal: 1 is SizeNWSE, 2 is SizeNESW, and 3 matches
    // nothing.
    const std::vector<Case> cases = {
        {"Diagonal Resize 1.cur", "SizeNWSE"},
        {"Diagonal Resize 2.cur", "SizeNESW"},
        {"diagonal 1.cur", "SizeNWSE"},
        {"dgn 2.ani", "SizeNESW"},
        {"Vertical Resize.cur", "SizeNS"},  // "vertical" of the table already
        {"rever.cur", "SizeNS"},
        {"revert.cur", "SizeNS"},
        {"rehorz.cur", "SizeWE"},
        {"rehor.cur", "SizeWE"},
        {"redgn1.cur", "SizeNWSE"},
        {"resizediag2.cur", "SizeNESW"},
        {"pack/re_vert.cur", "SizeNS"},
        {"horz.cur", "SizeWE"},
        {"垂直调整大小.cur", "SizeNS"},
        {"水平调整大小.ani", "SizeWE"},
        {"左上\u2013右下调整大小.cur", "SizeNWSE"},
        {"右上\u2013左下调整大小 2.cur", "SizeNESW"},
        // Windows' own Chinese names.
        {"沿对角线调整大小 1.cur", "SizeNWSE"},
        {"沿对角线调整大小 2.ani", "SizeNESW"},
        {"沿对角线调整大小2.cur", "SizeNESW"},
        {"候选.cur", "UpArrow"},
        {"个人选择.cur", "Person"},
        // Abbreviations after a prefix and a separator.
        {"resize_ver.cur", "SizeNS"},
        {"resize_hor.cur", "SizeWE"},
        {"resize_di_1.cur", "SizeNWSE"},
        {"resize-di-2.cur", "SizeNESW"},
        {"horiz.cur", "SizeWE"},
        {"resizens.cur", "SizeNS"},
        {"size_we.cur", "SizeWE"},
        {"resize_di_3.cur", std::nullopt},
        // The table decides wherever something of it occurs.
        {"hand move vert.cur", std::nullopt},  // the table's tie stays a tie
        {"text vert.cur", "IBeam"},
        {"arrow1.cur", std::nullopt},
        {"up2.cur", std::nullopt},
        {"reverse.cur", std::nullopt},  // not an abbreviation after the prefix
        {"diagonal 3.cur", std::nullopt},
        {"x垂直调整大小.cur", std::nullopt},  // the Chinese name must start a word
        {"vert horz.cur", std::nullopt},      // a tie among the extra names too
        // Windows' own file names.
        {"aero_helpsel.cur", "Help"},
        {"aero_unavail.cur", "No"},
        {"aero_ew.cur", "SizeWE"},
        {"new.cur", std::nullopt},  // "ew" only as a whole word
        {"alternative.cur", "UpArrow"},
        // Words of a multi-word name joined by "_", "-" or nothing.
        {"diagonal_resize1.cur", "SizeNWSE"},
        {"Diagonal-Resize-2.cur", "SizeNESW"},
        {"diagonalresize1.cur", "SizeNWSE"},
        {"horizontal_resize.cur", "SizeWE"},
        {"notallowed.cur", "No"},
        {"all_scroll.cur", "SizeAll"},
        {"diagonal_resize3.cur", std::nullopt},
    };
    for (const auto& c : cases) {
        // The name goes through normalize_path first, as the matcher expects. Together the two
        // calls ignore letter case, so "Diagonal Resize 1.cur" matches.
        EXPECT_EQ(match_role_by_name(normalize_path(c.name)), c.role) << c.name;
    }
}

TEST(RoleNames, FileNameRule) {
    struct Case {
        std::string name;
        std::optional<std::string_view> role;
    };
    // An alias counts only as a whole word, and its score is its length in characters. The role
    // with the highest score wins and a tie gives none: "text pen" is IBeam by 4 to 3, while "hand
    // move" ties at 4. Only the last path component is matched, and it must have a cursor
    // extension, which is why a bare arrow gets no role.
    const std::vector<Case> cases = {
        {"Normal Select.cur", "Arrow"},
        {"arrow1.cur", std::nullopt},     // "arrow" runs into a digit
        {"hand move.ani", std::nullopt},  // Hand and SizeAll both score 4
        {"text pen.cur", "IBeam"},        // 4 beats 3
        {"pointer.cur", "Hand"},
        {"_busy_.ani", "Wait"},
        {"arrow", std::nullopt},  // no extension
        {"pack/sub/help.cur", "Help"},
        {"pack.d/working in background.ani", "AppStarting"},  // 10 beats 7
        {"左上\u2013右下调整.cur", "SizeNWSE"},
        {"忙.ani", "Wait"},
        {"my 链接选择 cursor.cur", "Hand"},
        {"not-allowed.cur", "No"},
        {"size_ver.cur", "SizeNS"},
        {"up2.cur", std::nullopt},
        {"Ⅷarrow.cur", std::nullopt},  // a letter number is alphanumeric
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_role_by_name(normalize_path(c.name)), c.role) << c.name;
    }
    // The first arrow, at position 0, is followed by the digit 1 and fails; the search must go on
    // to the one at position 7, which ends the text. The start and the end of the text count as
    // word borders.
    EXPECT_TRUE(alias_occurs_as_word("arrow1 arrow", "arrow"));  // every occurrence is tried
    EXPECT_FALSE(alias_occurs_as_word("arrows", "arrow"));
    EXPECT_TRUE(alias_occurs_as_word("正常选择", "正常选择"));
}

TEST(InfText, FieldsStringsAndDecoding) {
    struct Split {
        std::string line;
        char sep;
        std::vector<std::string> fields;
    };
    // Quotes protect separators and semicolons and are then removed, and a doubled quote stands
    // for one. Outside quotes a semicolon starts a comment, and spaces around a field are dropped.
    // Empty fields are kept, since later code reads fields by position: "a,," gives three fields
    // and an empty line gives one. Percent references are left for a later step.
    for (const auto& c : std::vector<Split>{
             {R"(a = "b;c" ; comment)", '=', {"a", "b;c"}},
             {R"("say ""hi""", x)", ',', {"say \"hi\"", "x"}},
             {"a,,", ',', {"a", "", ""}},
             {"", ',', {""}},
             {R"(HKCU,"Control Panel\Cursors\Schemes","My, Scheme",,"%a%")",
              ',',
              {"HKCU", R"(Control Panel\Cursors\Schemes)", "My, Scheme", "", "%a%"}},
         }) {
        EXPECT_EQ(split_inf_fields(c.line, c.sep), c.fields) << c.line;
    }

    // The table holds a chain, a key that is missing, a value that contains itself and a very long
    // value, one for each way that expansion can end.
    StringsTable strings{{"dir", "%base%\\cur"},
                         {"base", "%10%"},
                         {"self", "x%self%"},
                         {"big", std::string(5000, 'b')}};
    // Keys match in any letter case. The first pass turns %DIR% into %base%\cur, the second turns
    // %base% into %10%, and 10 is not in the table, so it stays as written.
    EXPECT_EQ(expand_inf_strings("%DIR%\\a.cur", strings),
              "%10%\\cur\\a.cur");  // two levels, unknown key kept
    EXPECT_EQ(expand_inf_strings("50% off", strings), "50% off");
    // Each pass puts one more x in front and leaves %self% behind. The fixed number of passes is
    // what ends a reference to itself.
    EXPECT_EQ(expand_inf_strings("%self%", strings), "xxxx%self%");  // four passes, then stop
    // One pass would turn this short text into 10000 characters. It is given back as it was before
    // that pass, not cut off in the middle.
    EXPECT_EQ(expand_inf_strings("%big%%big%", strings),
              "%big%%big%");  // the growing pass is dropped

    // A backslash at the end of a line joins it to the next one, with either kind of line ending,
    // and both the backslash and the break vanish.
    EXPECT_EQ(decode_inf(bytes_of("a\\\r\nb\\\nc")), "abc");
    // A byte order mark selects the encoding and is not part of the text. FE FF in the next check
    // means high byte first, so 00 and y make one character.
    EXPECT_EQ(decode_inf(std::vector<std::uint8_t>{0xEF, 0xBB, 0xBF, 'x'}), "x");
    EXPECT_EQ(decode_inf(std::vector<std::uint8_t>{0xFE, 0xFF, 0, 'y'}), "y");
}

// One scheme installer in the three encodings found in the wild gives the same entries.
TEST(InfText, EncodingsGiveTheSameEntries) {
    // The scheme line gives roles by position: its first value is the Arrow and its second is
    // Help. The string keys named pointer and help are only labels for file names and do not
    // choose a role. The last line instead names its role, Hand, in the value name. The keys are
    // spelled in mixed case, so the lookup of strings is exercised as well.
    const std::string inf =
        "[Version]\r\nsignature=\"$CHICAGO$\"\r\n\r\n"
        "[Strings]\r\nCUR_DIR = \"Cursors\\蓝色\"\r\nSCHEME_NAME = \"蓝色\"\r\npointer = "
        "\"正常.ani\"\r\nhelp = \"帮助.cur\"\r\n\r\n"
        "[Scheme.Reg]\r\n"
        "HKCU,\"Control "
        "Panel\\Cursors\\Schemes\",\"%SCHEME_NAME%\",,\"%10%\\%CUR_DIR%\\%pointer%,%10%\\%CUR_DIR%"
        "\\%help%\"\r\n"
        "HKCU,\"Control Panel\\Cursors\",Hand,0x00020000,\"%10%\\%CUR_DIR%\\手.cur\"\r\n";
    const auto utf8 = scan_inf(decode_inf(bytes_of(inf)));
    const auto gbk_bytes = [&] {
        // The same text in GBK, by the table's inverse for the characters used.
        std::string out;
        // The loop has no step of its own: next_code_point moves pos past the character it reads.
        // That is why start is saved first, to cut out the same bytes for the comparison below.
        for (std::size_t pos = 0; pos < inf.size();) {
            const std::size_t start = pos;
            const char32_t cp = text::next_code_point(inf, pos);
            // ASCII is the same single byte in GBK, so it is copied and the search is skipped.
            if (cp < 0x80) {
                out.push_back(char(cp));
                continue;
            }
            bool found = false;
            // Tries the two-byte codes until one decodes to the wanted character, at most 126
            // times 191 pairs. Both loop conditions test found, so a hit ends the inner and the
            // outer loop together.
            for (unsigned lead = 0x81; lead <= 0xFE && !found; ++lead) {
                for (unsigned trail = 0x40; trail <= 0xFE && !found; ++trail) {
                    const std::string pair{char(lead), char(trail)};
                    // For an undefined pair the decoder returns no value, which never equals a
                    // string, so such pairs are passed over without a separate check.
                    if (text::decode_gbk_strict(bytes_of(pair)) == inf.substr(start, pos - start)) {
                        out += pair;
                        found = true;
                    }
                }
            }
            // A character with no pair in GBK would otherwise be left out silently and make the
            // later comparison fail for a confusing reason.
            EXPECT_TRUE(found);
        }
        return out;
    }();
    // These bytes carry no byte order mark, so decode_inf has to recognise GBK from the content
    // alone.
    const auto gbk = scan_inf(decode_inf(bytes_of(gbk_bytes)));
    const auto utf16 = scan_inf(decode_inf(utf16le_with_bom(inf)));
    // Stops the test if the count is wrong, because the lines below index the entries directly.
    ASSERT_EQ(utf8.size(), 3u);  // two scheme values, then Hand
    EXPECT_EQ(utf8[0].role, "Arrow");
    // The strings are filled in but %10% is kept, because it is not a key in the [Strings]
    // section. Backslashes also stay as they were; turning a reference into a candidate comes
    // later.
    EXPECT_EQ(utf8[0].reference, "%10%\\Cursors\\蓝色\\正常.ani");
    EXPECT_EQ(utf8[1].role, "Help");
    EXPECT_EQ(utf8[2].role, "Hand");
    EXPECT_EQ(utf8[2].reference, "%10%\\Cursors\\蓝色\\手.cur");
    // Compares role and reference in order. The UTF-8 result is checked against written-out values
    // above, so equality with it is enough for the other two encodings.
    auto same = [](const std::vector<InfEntry>& a, const std::vector<InfEntry>& b) {
        if (a.size() != b.size()) return false;
        for (std::size_t i = 0; i < a.size(); ++i)
            if (a[i].role != b[i].role || a[i].reference != b[i].reference) return false;
        return true;
    };
    EXPECT_TRUE(same(utf8, gbk));
    EXPECT_TRUE(same(utf8, utf16));
}

// One case for assign_cursor_roles, with at most one INF file in the table below. In expected,
// each role maps to a candidate id and to the source that decided it, inf or name; a role that is
// not listed must stay unassigned.
struct Scenario {
    std::string title;
    std::vector<std::string> names;                         // candidate names; ids are c0, c1, ...
    std::vector<std::pair<std::string, std::string>> infs;  // name, UTF-8 text
    std::map<std::string, RoleMatch> expected;
};

TEST(AssignRoles, Scenarios) {
    // Builds one quoted scheme value, f0.cur,f1.cur and so on up to f14.cur. None of these names
    // contains an alias, so only their position in the line can give them a role.
    const std::string scheme15 = [] {
        std::string values;
        for (int i = 0; i < 15; ++i)
            values += (i ? "," : "") + std::string("f") + std::to_string(i) + ".cur";
        return "[x]\nHKCU,\"Control Panel\\Cursors\\Schemes\",\"S\",,\"" + values + "\"\n";
    }();
    std::vector<std::string> fifteen;
    for (int i = 0; i < 15; ++i) fifteen.push_back("f" + std::to_string(i) + ".cur");
    // These two become c15 and c16. The scheme line does not mention them, so their roles must
    // come from the names.
    fifteen.push_back("pin.cur");
    fifteen.push_back("people.cur");
    // The value at position i belongs to kCursorRoles[i], so the 15 values cover Arrow through
    // Hand and stop just before Pin and Person.
    std::map<std::string, RoleMatch> fifteen_expected;
    for (int i = 0; i < 15; ++i)
        fifteen_expected[std::string(kCursorRoles[i].name)] = {"c" + std::to_string(i), "inf"};
    fifteen_expected["Pin"] = {"c15", "name"};
    fifteen_expected["Person"] = {"c16", "name"};

    // Two claims on one role cancel out: help.cur and question.cur leave Help empty. A conflict
    // inside the INF also blocks the names, so arrow.cur does not rescue Arrow when the section
    // and the scheme line disagree. A reference that is dropped, such as a.txt, leaves the role
    // open to names. The word pointer means Hand, except beside a link file with no arrow, where
    // it becomes the Arrow.
    const std::vector<Scenario> scenarios = {
        {"names only",
         {"arrow.cur", "help.cur", "busy.ani"},
         {},
         {{"Arrow", {"c0", "name"}}, {"Help", {"c1", "name"}}, {"Wait", {"c2", "name"}}}},
        {"two names for one role",
         {"help.cur", "question.cur", "arrow.cur"},
         {},
         {{"Arrow", {"c2", "name"}}}},
        {"a scheme line of 15 values leaves Pin and Person to names",
         fifteen,
         {{"install.inf", scheme15}},
         fifteen_expected},
        {"cursors section and scheme line disagree",
         {"a.cur", "b.cur", "arrow.cur"},
         {{"i.inf",
           "[Cursors]\nArrow = a.cur\n[s]\nHKCU,Control Panel\\Cursors\\Schemes,S,,b.cur\n"}},
         {}},
        {"an unknown %10% falls back to the last component",
         {"pack/arrow.cur"},
         {{"pack/i.inf", "[Cursors]\narrow=%10%\\Cursors\\arrow.cur\n"}},
         {{"Arrow", {"c0", "inf"}}}},
        {"references are joined to the INF file's folder",
         {"pack/a/b.cur", "other/a/b.cur"},
         {{"pack/install.inf", "[control panel\\cursors]\nHelp=a\\b.cur\n"}},
         {{"Help", {"c0", "inf"}}}},
        {"a registry value line",
         {"x/hand1.cur"},
         {{"i.inf", "[Reg]\nHKR,\"Control Panel\\Cursors\",\"hand\",0,\"x\\hand1.cur\"\n"}},
         {{"Hand", {"c0", "inf"}}}},
        {"a reference without a cursor extension is dropped",
         {"arrow.cur", "a.txt.cur"},
         {{"i.inf", "[Cursors]\nArrow=a.txt\n"}},
         {{"Arrow", {"c0", "name"}}}},
        {"a header with a comment is not the section",
         {"z.cur"},
         {{"i.inf", "[Cursors] ; c\nArrow=z.cur\n"}},
         {}},
        {"a pointer beside a link file is the Arrow",
         {"pointer.cur", "link.cur", "busy.ani"},
         {},
         {{"Arrow", {"c0", "name"}}, {"Hand", {"c1", "name"}}, {"Wait", {"c2", "name"}}}},
        {"a pointer beside a hand file and an arrow stays the Hand",
         {"pointer.cur", "hand.cur", "arrow.cur"},
         {},
         {{"Arrow", {"c2", "name"}}}},
        {"a pointer beside an arrow is the Hand",
         {"Pointer.cur", "arrow.cur"},
         {},
         {{"Arrow", {"c1", "name"}}, {"Hand", {"c0", "name"}}}},
        {"a pointer alone is the Hand", {"pointer.cur"}, {}, {{"Hand", {"c0", "name"}}}},
        {"INF may propose one file for several roles",
         {"one.cur"},
         {{"i.inf", "[Cursors]\nPin=one.cur\nPerson=ONE.CUR\n"}},
         {{"Person", {"c0", "inf"}}, {"Pin", {"c0", "inf"}}}},
    };
    for (const auto& s : scenarios) {
        std::vector<DraftCandidate> candidates;
        // Ids follow the position in names, which is what c0, c1 and so on in the expected maps
        // refer to. Preview and hotspots stay empty, as the cases depend on names and INF text
        // only.
        for (std::size_t i = 0; i < s.names.size(); ++i)
            candidates.push_back({"c" + std::to_string(i), s.names[i], "", {}});
        std::vector<InfFile> infs;
        for (const auto& [name, body] : s.infs) infs.push_back({name, bytes_of(body)});
        EXPECT_EQ(assign_cursor_roles(candidates, infs), s.expected) << s.title;
    }
}

// Packs with several INF files (editions side by side, a spare INF, nested copies) and same-named
// files: the proposals come from one INF, resolved against its own folder, and it is named.
TEST(AssignRoles, SeveralInfFilesProposeFromOne) {
    // Each of the three editions gets this same text, so only the folder of the chosen INF decides
    // which arrow1.cur is meant.
    const std::string edition = "[Cursors]\nArrow=arrow1.cur\nWait=wait1.ani\n";
    struct Case {
        std::string title;
        std::vector<std::string> names;  // candidate names; ids are c0, c1, ...
        std::vector<std::pair<std::string, std::string>> infs;
        std::map<std::string, RoleMatch> expected;
        // The path of the INF that the proposals must name as their source. In the last case it is
        // named although its only reference stays ambiguous.
        std::optional<std::string> inf;
    };
    // One INF is chosen and the others are ignored, not merged: p/a.inf and p/b.inf disagree on
    // SizeNS, yet SizeNS still gets c1. An INF whose references are all found goes before one with
    // gaps, then the shallower path wins, then the first by path. When only the last component of
    // a reference fits, a file in the INF's own folder is preferred, then the shallowest one below
    // it; two files elsewhere cancel out.
    const std::vector<Case> cases = {
        {"three editions, each with its own INF: the first by path",
         {"p/A/arrow1.cur", "p/A/wait1.ani", "p/B/arrow1.cur", "p/B/wait1.ani", "p/C/arrow1.cur",
          "p/C/wait1.ani"},
         {{"p/A/install.inf", edition}, {"p/B/install.inf", edition}, {"p/C/install.inf", edition}},
         {{"Arrow", {"c0", "inf"}}, {"Wait", {"c1", "inf"}}},
         "p/A/install.inf"},
        {"the shallowest INF, whatever the order",
         {"main/alt/x.cur", "main/x.cur"},
         {{"main/alt/install.inf", "[Cursors]\nArrow=x.cur\n"},
          {"main/install.inf", "[Cursors]\nArrow=x.cur\n"}},
         {{"Arrow", {"c1", "inf"}}},
         "main/install.inf"},
        {"an INF whose references all resolve beats a shallower one",
         {"full/a.cur", "full/h.cur"},
         {{"setup.inf", "[Cursors]\nArrow=gone.cur\nHelp=h.cur\n"},
          {"full/install.inf", "[Cursors]\nArrow=a.cur\nHelp=h.cur\n"}},
         {{"Arrow", {"c0", "inf"}}, {"Help", {"c1", "inf"}}},
         "full/install.inf"},
        {"an INF that finds no file is not the one",
         {"y/a.cur", "y/help.cur"},
         {{"driver.inf", "[Version]\nSignature=x\n"}, {"y/i.inf", "[Cursors]\nArrow=a.cur\n"}},
         {{"Arrow", {"c0", "inf"}}, {"Help", {"c1", "name"}}},
         "y/i.inf"},
        {"two INF files in one folder keep the size roles",
         {"p/a1.cur", "p/ns1.cur", "p/ns2.cur", "p/we.cur"},
         {{"p/a.inf", "[Cursors]\nArrow=a1.cur\nSizeNS=ns1.cur\nSizeWE=we.cur\n"},
          {"p/b.inf", "[Cursors]\nArrow=a1.cur\nSizeNS=ns2.cur\nSizeWE=we.cur\n"}},
         {{"Arrow", {"c0", "inf"}}, {"SizeNS", {"c1", "inf"}}, {"SizeWE", {"c3", "inf"}}},
         "p/a.inf"},
        {"a same-named spare in a subfolder: the INF's own folder wins",
         {"ed/Optional/loading.ani", "ed/loading.ani"},
         {{"ed/scheme.inf", "[Cursors]\nWait=%10%\\Cursors\\loading.ani\n"}},
         {{"Wait", {"c1", "inf"}}},
         "ed/scheme.inf"},
        {"below the INF's folder, the shallowest",
         {"ed/x/y/loading.ani", "ed/x/loading.ani", "other/loading.ani"},
         {{"ed/scheme.inf", "[Cursors]\nWait=%10%\\loading.ani\n"}},
         {{"Wait", {"c1", "inf"}}},
         "ed/scheme.inf"},
        {"an INF at the root prefers the file at the root",
         {"Optional/loading.ani", "loading.ani"},
         {{"scheme.inf", "[Cursors]\nWait=%10%\\Cursors\\loading.ani\n"}},
         {{"Wait", {"c1", "inf"}}},
         "scheme.inf"},
        {"two copies outside the INF's folder stay ambiguous",
         {"a/loading.ani", "b/loading.ani"},
         {{"c/scheme.inf", "[Cursors]\nWait=%10%\\loading.ani\n"}},
         {},
         "c/scheme.inf"},
    };
    for (const auto& c : cases) {
        std::vector<DraftCandidate> candidates;
        // The id is tied to the name before the lists are turned around, so the same expected ids
        // hold for both runs.
        for (std::size_t i = 0; i < c.names.size(); ++i)
            candidates.push_back({"c" + std::to_string(i), c.names[i], "", {}});
        std::vector<InfFile> infs;
        for (const auto& [name, body] : c.infs) infs.push_back({name, bytes_of(body)});
        const auto proposals = propose_cursor_roles(candidates, infs);
        // Names still fill the gaps here: in the case with y/i.inf, Help comes from help.cur with
        // the source name, while Arrow comes from the INF.
        EXPECT_EQ(proposals.matches, c.expected) << c.title;
        EXPECT_EQ(proposals.inf, c.inf) << c.title;
        // Another tool writes the entries in another order: the same INF and the same files.
        std::reverse(candidates.begin(), candidates.end());
        // Both lists are reversed, since either order could leak into the result: candidates when
        // files share a name, INF files when several are equally good.
        std::reverse(infs.begin(), infs.end());
        const auto reversed = propose_cursor_roles(candidates, infs);
        EXPECT_EQ(reversed.inf, c.inf) << c.title << " (reversed)";
        EXPECT_EQ(reversed.matches, c.expected) << c.title << " (reversed)";
    }
}

}  // namespace
}  // namespace tamberlo_desktop_lib::native_cursor_pack
