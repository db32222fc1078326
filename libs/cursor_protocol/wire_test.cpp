/*
 * Pins the byte layout of the cursor pipe messages to literal hex, so a mistake that encoder and
 * decoder share, which a round trip would miss, still shows. Skin builders are paired with
 * constants holding their bytes, and the golden table joins those constants into whole messages
 * that are encoded, measured and decoded. The malformed tables feed damaged bytes to the decoders
 * and compare the complete refusal text. Further tests cover the pipe limit, texts refused before
 * sending, trailing bytes, repeated keys and exact float bits. A layout change has to reach the
 * builders, the hex and the written-out lengths together.
 */
#include "cursor_protocol/wire.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <set>

#include "cursor_protocol/test_support.h"

namespace cursor_protocol {
namespace {

using testing::hex;
using testing::to_hex;

// Must stay in step with kPlainSkin and with the length 60 checked further down. The fields not
// set here rely on the defaults of SkinData: empty texts, no pack and no hot spots.
SkinData plain_skin() {
    SkinData s;
    s.encrypted = true;
    s.normal = "a";
    s.offset_x = 1.0;
    s.offset_y = 2.0;
    s.size = 2000.0;
    return s;
}
// encrypted, "a", "", "", 1.0, 2.0, 2000.0, no pack, no hot spots
constexpr const char* kPlainSkin =
    "01 | 01 00 00 00 00 00 00 00 \"a\" | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
    "| 00 00 00 00 00 00 F0 3F | 00 00 00 00 00 00 00 40 | 00 00 00 00 00 40 9F 40"
    "| 00 | 00 00 00 00 00 00 00 00";

SkinData pack_skin() {
    SkinData s;
    s.normal = "n";
    s.size = 256.0;
    // Inserted out of order: the wire wants ascending keys.
    s.native_pack = NativePackMap{};
    s.native_pack->emplace("Hand", "h");
    s.native_pack->emplace("Arrow", "a");
    // Out of order as well: "IBeam" goes in first, yet the expected bytes list "Arrow" first,
    // because A sorts before I.
    s.native_hotspots.emplace("IBeam", CursorHotspot{0.5, 0.25});
    s.native_hotspots.emplace("Arrow", CursorHotspot{0.0, 0.0});
    return s;
}
// 168 bytes: 50 up to the pack tag, 9 for tag and count, 22 and 21 for the two pack entries, 8 for
// the hot spot count and 29 for each hot spot.
constexpr const char* kPackSkin =
    "00 | 01 00 00 00 00 00 00 00 \"n\" | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
    "| 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 70 40"
    "| 01 02 00 00 00 00 00 00 00"
    "  05 00 00 00 00 00 00 00 \"Arrow\" 01 00 00 00 00 00 00 00 \"a\""
    "  04 00 00 00 00 00 00 00 \"Hand\" 01 00 00 00 00 00 00 00 \"h\""
    "| 02 00 00 00 00 00 00 00"
    "  05 00 00 00 00 00 00 00 \"Arrow\" 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"
    "  05 00 00 00 00 00 00 00 \"IBeam\" 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 D0 3F";

// An empty pack (present, no entries) and hot spots without a pack.
SkinData hotspot_only_skin() {
    SkinData s;
    // An assigned empty map encodes as tag 01 and a count of 0, nine bytes; leaving the field
    // unset would give the single byte 00.
    s.native_pack = NativePackMap{};
    s.native_hotspots.emplace("Hand", CursorHotspot{1.0, 0.5});
    return s;
}
constexpr const char* kHotspotOnlySkin =
    "00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
    "| 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
    "| 01 00 00 00 00 00 00 00 00"
    "| 01 00 00 00 00 00 00 00 04 00 00 00 00 00 00 00 \"Hand\""
    "  00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 E0 3F";

struct Golden {
    const char* name;
    Action action;
    std::string bytes;
};

std::vector<Golden> golden_actions() {
    // Held as std::string so that + can join them with the literals below; two plain literals
    // cannot be added.
    const std::string plain = kPlainSkin, pack = kPackSkin, hotspots = kHotspotOnlySkin;
    // Bars and spaces only group the hex, and quoted parts stand for their characters. NativeSkin
    // rows hold two indexes: 0C for the action, then after the 8-byte id the request's own, 0 for
    // Skin and 1 for Size. The id 0x0102030405060708 shows the byte order, as it is written 08
    // first. Each action variant needs at least one row, or the coverage check of the golden test
    // fails.
    return {
        {"Init without skin",
         Action::Init{std::nullopt, 167.0, 0.9, "top-left", false, false, true, true, false},
         "00 00 00 00 | 00 | 00 00 00 00 00 E0 64 40 | CD CC CC CC CC CC EC 3F"
         "| 08 00 00 00 00 00 00 00 \"top-left\" | 00 00 01 01 00"},
        {"Init with skin",
         Action::Init{plain_skin(), 48.0, 1.0, "top-right", true, true, false, false, true},
         "00 00 00 00 | 01 " + plain +
             "| 00 00 00 00 00 00 48 40 | 00 00 00 00 00 00 F0 3F"
             "| 09 00 00 00 00 00 00 00 \"top-right\" | 01 01 00 00 01"},
        {"ChangeSkin none", Action::ChangeSkin{}, "01 00 00 00 00"},
        {"ChangeSkin plain", Action::ChangeSkin{plain_skin()}, "01 00 00 00 01 " + plain},
        {"ChangeSkin pack", Action::ChangeSkin{pack_skin()}, "01 00 00 00 01 " + pack},
        {"ChangeSkin hot spots only", Action::ChangeSkin{hotspot_only_skin()},
         "01 00 00 00 01 " + hotspots},
        {"ChangeSize", Action::ChangeSize{167.0}, "02 00 00 00 00 00 00 00 00 E0 64 40"},
        {"SetOpacity", Action::SetOpacity{0.9}, "03 00 00 00 CD CC CC CC CC CC EC 3F"},
        {"SetPosition", Action::SetPosition{"top-left"},
         "04 00 00 00 08 00 00 00 00 00 00 00 74 6F 70 2D 6C 65 66 74"},
        {"SetPosition empty", Action::SetPosition{""}, "04 00 00 00 00 00 00 00 00 00 00 00"},
        {"SetAlwaysVisible", Action::SetAlwaysVisible{true}, "05 00 00 00 01"},
        {"SetThreeTap", Action::SetThreeTap{false}, "06 00 00 00 00"},
        {"SetSystemCursorVisible", Action::SetSystemCursorVisible{true}, "07 00 00 00 01"},
        {"SetContentProtected", Action::SetContentProtected{true}, "08 00 00 00 01"},
        {"SetClickEffect", Action::SetClickEffect{false}, "09 00 00 00 00"},
        {"ToggleVisible", Action::ToggleVisible{}, "0A 00 00 00"},
        {"ChangeNativeCursorMode with pack",
         Action::ChangeNativeCursorMode{true, pack_skin(), 48.0},
         "0B 00 00 00 | 01 | 01 " + pack + "| 00 00 00 00 00 00 48 40"},
        {"ChangeNativeCursorMode off", Action::ChangeNativeCursorMode{false, std::nullopt, 167.0},
         "0B 00 00 00 | 00 | 00 | 00 00 00 00 00 E0 64 40"},
        {"NativeSkin Size", Action::NativeSkin{7, NativeSkinRequest::Size{32.0}},
         "0C 00 00 00 | 07 00 00 00 00 00 00 00 | 01 00 00 00 | 00 00 00 00 00 00 40 40"},
        {"NativeSkin Skin none", Action::NativeSkin{1, NativeSkinRequest::Skin{}},
         "0C 00 00 00 | 01 00 00 00 00 00 00 00 | 00 00 00 00 | 00"},
        {"NativeSkin Skin pack",
         Action::NativeSkin{0x0102030405060708ull, NativeSkinRequest::Skin{pack_skin()}},
         "0C 00 00 00 | 08 07 06 05 04 03 02 01 | 00 00 00 00 | 01 " + pack},
    };
}

TEST(CursorWire, EveryActionMatchesItsGoldenBytes) {
    std::set<std::size_t> variants;
    for (const auto& g : golden_actions()) {
        SCOPED_TRACE(g.name);
        const Bytes expected = hex(g.bytes);
        const Bytes encoded = encode_action_bytes(g.action);
        // Compared as hex text, so a mismatch prints both messages in readable form.
        EXPECT_EQ(to_hex(encoded), to_hex(expected));
        EXPECT_EQ(cursor_message_size(g.action), expected.size());

        auto decoded = decode_action(expected);
        ASSERT_TRUE(decoded) << decoded.error();
        // == works because no golden row holds a NaN; FloatsKeepTheirBits covers that case by its
        // bits.
        EXPECT_TRUE(*decoded == g.action);
        variants.insert(g.action.index());
    }
    // Fails when kActionVariants grows without a golden row for the new variant.
    EXPECT_EQ(variants.size(), kActionVariants);
}

TEST(CursorWire, EncodedLengthsFollowTheLayout) {
    // 4 for the index, 1 for the absent skin, 8 + 8 for the two numbers, 8 + 8 for "top-left" and
    // 5 bools make 42. The bools left out of the initializer still take their bytes.
    EXPECT_EQ(cursor_message_size(Action::Init{std::nullopt, 167.0, 0.9, "top-left"}), 42u);
    EXPECT_EQ(skin_data_size(std::nullopt), 1u);
    // 1 + 1 + (8 + 1) + 8 + 8 + 24 + 1 + 8
    EXPECT_EQ(skin_data_size(plain_skin()), 60u);
    // Index 4, id 8, request index 4 and the number 8.
    EXPECT_EQ(cursor_message_size(Action::NativeSkin{0, NativeSkinRequest::Size{1.0}}), 24u);
    // The 16 bytes are action index, id and request index. skin_data_size already counts the
    // optional's tag, so adding another 1 here would be wrong: the pack gives 1 + 168, the message
    // 185.
    EXPECT_EQ(cursor_message_size(Action::NativeSkin{0, NativeSkinRequest::Skin{pack_skin()}}),
              16 + skin_data_size(pack_skin()));
    // Index 4, bool 1 and size 8 surround the skin: 13 + 60 = 73.
    EXPECT_EQ(cursor_message_size(Action::ChangeNativeCursorMode{true, plain_skin(), 1.0}),
              13 + skin_data_size(plain_skin()));
}

TEST(CursorWire, PipeMessageBoundIsInclusive) {
    // ChangeSkin with a skin whose only text is normal: 4 + 1 + 1 + (8 + L) + 16 + 24 + 1 + 8.
    auto message_of = [](std::size_t total) {
        SkinData s;
        // 63 is the sum above with L = 0, so total must be at least 63 or the subtraction wraps.
        // For 65536 the text is 65473 characters long.
        s.normal.assign(total - 63, 'x');
        return Action(Action::ChangeSkin{s});
    };
    const Action at_limit = message_of(kPipeCapacity);
    // Checks the helper's arithmetic first; otherwise a wrong 63 could make the limit test pass or
    // fail for the wrong reason.
    ASSERT_EQ(cursor_message_size(at_limit), kPipeCapacity);
    auto ok = encode_pipe_message(at_limit);
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->size(), kPipeCapacity);

    auto over = encode_pipe_message(message_of(kPipeCapacity + 1));
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error(), "Cursor message exceeds pipe capacity");

    // Many small pack entries reach the bound as well.
    SkinData big = pack_skin();
    // Each entry takes 8 + the key's length + 8 + 4 bytes. With keys "role0" to "role2999" that
    // adds 82890 bytes, past the 65536 limit although no single text is long.
    for (int i = 0; i < 3000; ++i) big.native_pack->emplace("role" + std::to_string(i), "C:\\p");
    auto refused = encode_pipe_message(Action::NativeSkin{3, NativeSkinRequest::Skin{big}});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Cursor message exceeds pipe capacity");
}

TEST(CursorWire, PipeMessageRefusesTextsTheOverlayWouldReject) {
    struct Case {
        const char* name;
        Action action;
        std::string error;
    };
    SkinData bad_role = pack_skin();
    // C3 opens a two-byte character that has no second byte. The text sits in a map key, so this
    // row proves that keys are checked and not just plain fields.
    bad_role.native_hotspots.emplace("Arr\xC3", CursorHotspot{});
    SkinData bad_path = plain_skin();
    // The index in the refusal counts from the start of the text, not of the message: "C:\ok"
    // fills 0 to 4, so the cut character starts at 5.
    bad_path.right = "C:\\ok\xE2\x82";
    const Case cases[] = {
        {"position", Action::SetPosition{"\xFF"},
         "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"hot spot role", Action::ChangeSkin{bad_role},
         "string is not valid utf8: incomplete utf-8 byte sequence from index 3"},
        {"path in a native request", Action::NativeSkin{1, NativeSkinRequest::Skin{bad_path}},
         "string is not valid utf8: incomplete utf-8 byte sequence from index 5"},
    };
    for (const auto& c : cases) {
        auto r = encode_pipe_message(c.action);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // Two complete three-byte characters: text outside ASCII must pass, and only broken sequences
    // are refused.
    auto good = encode_pipe_message(Action::SetPosition{"\xE5\xB7\xA6\xE4\xB8\x8A"});
    ASSERT_TRUE(good);
}

// Row type shared by the malformed action and malformed answer tables; error is the complete text,
// compared with ==.
struct Malformed {
    const char* name;
    std::string bytes;
    std::string error;
};

// Expected when a number, bool, tag, length or count is cut short or missing. A text whose length
// was read in full but exceeds the bytes left gives the bare "io error: " instead.
constexpr const char* kEof = "io error: unexpected end of file";

TEST(CursorWire, MalformedActionsAreRefusedWithTheirTexts) {
    // A valid skin up to its native_pack tag, to reach the later fields.
    const std::string skin_head =
        "00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
        "| 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00";
    // In the UTF-8 rows the byte count in the refusal is the part that was good before the break:
    // E2 82 41 gives 2, F0 9F 98 41 gives 3. "Incomplete" appears when the text ends inside a
    // character. Rows using skin_head add the pack tag as their next byte, so " 02" is a bad tag,
    // while " 00" followed by eight bytes skips the pack and supplies a hot spot count, here 2^60.
    const Malformed cases[] = {
        {"empty message", "", kEof},
        {"short index", "0A 00 00", kEof},
        {"index 13", "0D 00 00 00",
         "invalid value: integer `13`, expected variant index 0 <= i < 13"},
        {"largest index", "FF FF FF FF",
         "invalid value: integer `4294967295`, expected variant index 0 <= i < 13"},
        {"NativeSkin without id", "0C 00 00 00 01 02 03 04", kEof},
        {"NativeSkin without request index", "0C 00 00 00 05 00 00 00 00 00 00 00", kEof},
        {"NativeSkin request index 2", "0C 00 00 00 05 00 00 00 00 00 00 00 02 00 00 00",
         "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {"NativeSkin Size without value", "0C 00 00 00 05 00 00 00 00 00 00 00 01 00 00 00 00 00",
         kEof},
        {"text longer than the message", "04 00 00 00 0A 00 00 00 00 00 00 00 61 62 63",
         "io error: "},
        {"text length near 2^64", "04 00 00 00 FF FF FF FF FF FF FF FF 61", "io error: "},
        {"text length cut short", "04 00 00 00 08 00 00 00", kEof},
        {"text FF FE", "04 00 00 00 02 00 00 00 00 00 00 00 FF FE",
         "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"text cut inside a character", "04 00 00 00 03 00 00 00 00 00 00 00 61 E2 82",
         "string is not valid utf8: incomplete utf-8 byte sequence from index 1"},
        {"text with a surrogate", "04 00 00 00 04 00 00 00 00 00 00 00 61 ED A0 80",
         "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 1"},
        {"text with a broken three-byte character", "04 00 00 00 03 00 00 00 00 00 00 00 E2 82 41",
         "string is not valid utf8: invalid utf-8 sequence of 2 bytes from index 0"},
        {"text with a broken four-byte character",
         "04 00 00 00 05 00 00 00 00 00 00 00 61 F0 9F 98 41",
         "string is not valid utf8: invalid utf-8 sequence of 3 bytes from index 1"},
        {"text with an overlong form", "04 00 00 00 02 00 00 00 00 00 00 00 C0 AF",
         "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 0"},
        {"bool 2", "05 00 00 00 02", "invalid u8 while decoding bool, expected 0 or 1, found 2"},
        {"bool 255", "09 00 00 00 FF",
         "invalid u8 while decoding bool, expected 0 or 1, found 255"},
        {"bool missing", "07 00 00 00", kEof},
        {"option tag 7", "01 00 00 00 07", "tag for enum is not valid, found 7"},
        {"option tag missing", "01 00 00 00", kEof},
        {"float cut short", "02 00 00 00 00 00 00 00 00 E0 64", kEof},
        {"opacity missing", "03 00 00 00", kEof},
        {"skin encrypted 3", "01 00 00 00 01 03",
         "invalid u8 while decoding bool, expected 0 or 1, found 3"},
        {"skin cut after its size", "01 00 00 00 01 " + skin_head, kEof},
        {"native_pack tag 2", "01 00 00 00 01 " + skin_head + " 02",
         "tag for enum is not valid, found 2"},
        {"native_pack count beyond the entries",
         "01 00 00 00 01 " + skin_head + " 01 FF FF FF FF FF FF FF FF", kEof},
        {"native_pack value missing",
         "01 00 00 00 01 " + skin_head +
             " 01 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 \"A\"",
         kEof},
        {"hot spot count beyond the entries",
         "01 00 00 00 01 " + skin_head + " 00 00 00 00 00 00 00 00 10", kEof},
        {"hot spot without y",
         "01 00 00 00 01 " + skin_head +
             " 00 01 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 \"A\" 00 00 00 00 00 00 F0 3F",
         kEof},
        {"Init cut in its bools",
         "00 00 00 00 00 | 00 00 00 00 00 E0 64 40 | CD CC CC CC CC CC EC 3F"
         "| 08 00 00 00 00 00 00 00 \"top-left\" | 00 00 01",
         kEof},
        {"Init bool 2",
         "00 00 00 00 00 | 00 00 00 00 00 E0 64 40 | CD CC CC CC CC CC EC 3F"
         "| 08 00 00 00 00 00 00 00 \"top-left\" | 00 00 01 02 00",
         "invalid u8 while decoding bool, expected 0 or 1, found 2"},
        {"ChangeNativeCursorMode without size", "0B 00 00 00 01 00", kEof},
    };
    for (const auto& c : cases) {
        auto r = decode_action(hex(c.bytes));
        // ASSERT stops at a message that was accepted, so error() below is read only after a
        // refusal.
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST(CursorWire, DecodingStopsWhereTheActionEnds) {
    // ToggleVisible has no fields, so the action ends after its four index bytes and the other
    // four are left unread.
    auto toggle = decode_action(hex("0A 00 00 00 FF FF 01 02"));
    ASSERT_TRUE(toggle) << toggle.error();
    EXPECT_TRUE(std::holds_alternative<Action::ToggleVisible>(toggle->value));

    // The 07 would be refused as a bool, which shows that no second one is read after the 01.
    auto visible = decode_action(hex("05 00 00 00 01 07"));
    ASSERT_TRUE(visible);
    EXPECT_TRUE(*visible == Action(Action::SetAlwaysVisible{true}));
}

TEST(CursorWire, RepeatedMapKeysKeepTheLastValue) {
    // Unlike the skin_head of the malformed table, this one starts with the ChangeSkin index and
    // the tag of a present skin.
    const std::string skin_head =
        "01 00 00 00 01 | 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
        "| 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
        "| 00 00 00 00 00 00 00 00";
    // The counts of 2 are entries on the wire, not distinct keys. "H" comes with "1" then "2", and
    // "Arrow" with 1.0, 1.0 then 0.5, 0.25; both maps must take the later value.
    auto r = decode_action(hex(
        skin_head +
        "| 01 02 00 00 00 00 00 00 00 01 00 00 00 00 00 00 00 \"H\" 01 00 00 00 00 00 00 00 \"1\""
        "  01 00 00 00 00 00 00 00 \"H\" 01 00 00 00 00 00 00 00 \"2\""
        "| 02 00 00 00 00 00 00 00"
        "  05 00 00 00 00 00 00 00 \"Arrow\" 00 00 00 00 00 00 F0 3F 00 00 00 00 00 00 F0 3F"
        "  05 00 00 00 00 00 00 00 \"Arrow\" 00 00 00 00 00 00 E0 3F 00 00 00 00 00 00 D0 3F"));
    ASSERT_TRUE(r) << r.error();
    // A reference into r, so r has to outlive it. std::get throws if another action was decoded.
    const auto& skin = *std::get<Action::ChangeSkin>(r->value).skin;
    ASSERT_TRUE(skin.native_pack);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(*skin.native_pack, (NativePackMap{{"H", "2"}}));
    EXPECT_EQ(skin.native_hotspots, (NativeHotspotMap{{"Arrow", {0.5, 0.25}}}));
}

TEST(CursorWire, FloatsKeepTheirBits) {
    const double values[] = {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::infinity(), -0.0,
                             std::numeric_limits<double>::denorm_min()};
    for (double v : values) {
        const Bytes bytes = encode_action_bytes(Action::ChangeSize{v});
        auto back = decode_action(bytes);
        ASSERT_TRUE(back);
        const double got = std::get<Action::ChangeSize>(back->value).size;
        // Compares bytes because == would fail for NaN, which equals nothing, and would accept 0.0
        // in place of -0.0.
        EXPECT_EQ(std::memcmp(&got, &v, sizeof v), 0) << v;
    }
}

// The variant index after the id, not the text, marks a failure: an empty failure text still gives
// index 1 and a zero length, 20 bytes, while success stops after index 0 at 12.
TEST(NativeSkinResultWire, SuccessAndFailureMatchTheirGoldenBytes) {
    const struct {
        const char* name;
        NativeSkinResult result;
        const char* bytes;
    } cases[] = {
        {"success", {5, {}}, "05 00 00 00 00 00 00 00 00 00 00 00"},
        {"failure",
         {5, base::fail("abc")},
         "05 00 00 00 00 00 00 00 01 00 00 00 03 00 00 00 00 00 00 00 61 62 63"},
        {"failure with an empty text, large id",
         {0xFFFFFFFFFFFFFFFFull, base::fail("")},
         "FF FF FF FF FF FF FF FF 01 00 00 00 00 00 00 00 00 00 00 00"},
    };
    for (const auto& c : cases) {
        const Bytes expected = hex(c.bytes);
        EXPECT_EQ(to_hex(encode_native_skin_result(c.result)), to_hex(expected)) << c.name;
        auto decoded = decode_native_skin_result(expected);
        ASSERT_TRUE(decoded) << c.name << ": " << decoded.error();
        EXPECT_EQ(*decoded, c.result) << c.name;
    }
    const std::string text = "The Windows cursor replacement mode is inactive";
    // 20 is id 8, index 4 and text length 8; the 47 characters of this text make 67 bytes.
    EXPECT_EQ(encode_native_skin_result({1, base::fail(text)}).size(), 20 + text.size());
}

TEST(NativeSkinResultWire, MalformedAnswersAreRefusedWithTheirTexts) {
    // The rows cut the answer at successive fields: id, index, text length, then the text itself.
    // Only the last kind of cut gives the bare "io error: ".
    const Malformed cases[] = {
        {"empty", "", kEof},
        {"short id", "05 00 00 00 00 00 00", kEof},
        {"short index", "05 00 00 00 00 00 00 00 00 00", kEof},
        {"index 2", "05 00 00 00 00 00 00 00 02 00 00 00",
         "invalid value: integer `2`, expected variant index 0 <= i < 2"},
        {"text length missing", "05 00 00 00 00 00 00 00 01 00 00 00 03 00", kEof},
        {"text past the end", "05 00 00 00 00 00 00 00 01 00 00 00 03 00 00 00 00 00 00 00 61",
         "io error: "},
        {"text not UTF-8", "05 00 00 00 00 00 00 00 01 00 00 00 02 00 00 00 00 00 00 00 61 80",
         "string is not valid utf8: invalid utf-8 sequence of 1 bytes from index 1"},
    };
    for (const auto& c : cases) {
        auto r = decode_native_skin_result(hex(c.bytes));
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // Bytes after the record are ignored.
    auto trailing = decode_native_skin_result(hex("09 00 00 00 00 00 00 00 00 00 00 00 EE EE"));
    ASSERT_TRUE(trailing);
    EXPECT_EQ(*trailing, (NativeSkinResult{9, {}}));
}

TEST(CursorHotspotCheck, BoundsAreInclusiveAndNaNIsInvalid) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        double x, y;
        bool valid;
    } cases[] = {{0, 0, true},      {1, 1, true},          {0.5, 0.25, true}, {-0.0, 1, true},
                 {-1e-9, 0, false}, {0, 1.0000001, false}, {nan, 0.5, false}, {0.5, nan, false}};
    // -0.0 passes because it compares equal to 0. NaN must fail in either coordinate, so a check
    // that only rejects values below 0 or above 1 would let it through, as both comparisons are
    // false for NaN.
    for (const auto& c : cases) {
        EXPECT_EQ(CursorHotspot::is_valid(c.x, c.y), c.valid) << c.x << "," << c.y;
        // The static check and the member must agree on each pair.
        EXPECT_EQ((CursorHotspot{c.x, c.y}.is_valid()), c.valid);
    }
}

}  // namespace
}  // namespace cursor_protocol
