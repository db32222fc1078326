/*
 * Checks the JSON library by taking the same texts along two routes and comparing values and error
 * texts: one walks an already parsed nlohmann document, the other reads raw characters and adds
 * the line and column where it stopped. The Skin and Hotspot records describe the fields once, and
 * value_error and text_error run a record through either route, so the case tables hold an
 * expected text for each. Later tests cover enums, raw parser messages, nesting limits and random
 * input. The last one turns to writing and reads its numbers back through the text reader.
 */
#include "json/json.h"
#include "json/value_source.h"

#include <cmath>
#include <cstring>
#include <random>

#include <gtest/gtest.h>

namespace {

// A record with the shapes later callers need: required, optional (null as none), default maps.
struct Hotspot {
    double x = 0;
    double y = 0;
};
struct Skin {
    bool encrypted = false;
    std::string normal, left, right;
    double offset_x = 0, offset_y = 0, size = 0;
    std::optional<std::map<std::string, std::string>> native_pack;
    std::map<std::string, Hotspot> native_hotspots;
};

// The function-local static is built on the first call, so skin_record() can use it while building
// its own record. Field order matters: the array form assigns values in this order and error texts
// list names in it. Errors print the string given here, not the C++ type name.
const json::Record<Hotspot>& hotspot_record() {
    static const json::Record<Hotspot> record{"CursorHotspot",
                                              {json::field("x", &Hotspot::x, json::read_f64),
                                               json::field("y", &Hotspot::y, json::read_f64)}};
    return record;
}

// Seven required fields come first, then two that may be absent, so an array may stop after seven
// elements although its length errors speak of nine. When several fields are missing, the first in
// this order is named: an empty object reports "encrypted".
const json::Record<Skin>& skin_record() {
    static const json::Record<Skin> record{
        "SkinData",
        {json::field("encrypted", &Skin::encrypted, json::read_bool),
         json::field("normal", &Skin::normal, json::read_string),
         json::field("left", &Skin::left, json::read_string),
         json::field("right", &Skin::right, json::read_string),
         json::field("offset_x", &Skin::offset_x, json::read_f64),
         json::field("offset_y", &Skin::offset_y, json::read_f64),
         json::field("size", &Skin::size, json::read_f64),
         json::default_field("native_pack", &Skin::native_pack,
                             json::nullable(json::string_map(json::Reader<std::string>(json::read_string)))),
         json::default_field("native_hotspots", &Skin::native_hotspots,
                             json::string_map(json::record_reader(hotspot_record())))}};
    return record;
}

// The text must be valid JSON, because nlohmann::json::parse throws otherwise and the record
// reader would not run. Success collapses to "ok", so a table can hold both outcomes as plain
// strings.
std::string value_error(std::string_view text) {
    auto r = json::read_value(nlohmann::json::parse(text), skin_record());
    return r ? "ok" : r.error();
}
// Takes the text unparsed, so a syntax error comes back as an ordinary result and malformed cases
// can run here.
std::string text_error(std::string_view text) {
    auto r = json::parse_text(text, skin_record());
    return r ? "ok" : r.error();
}

// Holds just the seven required members, 93 characters in all. Columns expected in the next test
// are counted from this length, so changing a value here shifts them.
constexpr std::string_view kSeven = R"({"encrypted":false,"normal":"n","left":"l","right":"r","offset_x":0,"offset_y":256,"size":-3})";

TEST(Record, ObjectFormThroughBothReaders) {
    struct Case {
        std::string text;
        std::string value;  // value reader's text
        std::string text_;  // text reader's text
    };
    const std::string seven(kSeven);
    // Swaps the closing brace for a comma, the extra member and a new brace. The comma lands on
    // column 93 and the extra text starts at 94, so the key "size" ends at column 99, which is
    // where its duplicate is reported.
    auto with = [&](std::string extra) { return seven.substr(0, seven.size() - 1) + "," + extra + "}"; };
    // A repeated member is the one case where the routes disagree: nlohmann has already kept just
    // the last "size", so the value reader cannot see the repeat. Names are case-sensitive, so
    // "Normal" is an unknown member whose value is skipped, and a number passes there; used in
    // place of "normal" it leaves a required field missing. A missing field is reported at the
    // closing brace, hence column 2 for "{}".
    const std::vector<Case> cases = {
        {seven, "ok", "ok"},
        {"{}", "missing field `encrypted`", "missing field `encrypted` at line 1 column 2"},
        {with(R"("Normal":5)"), "ok", "ok"},
        {R"({"encrypted":false,"Normal":"n","left":"l","right":"r","offset_x":0,"offset_y":0,"size":1})",
         "missing field `normal`", "missing field `normal` at line 1 column 90"},
        {R"({"encrypted":"yes"})", "invalid type: string \"yes\", expected a boolean",
         "invalid type: string \"yes\", expected a boolean at line 1 column 18"},
        {with(R"("native_hotspots":null)"), "invalid type: null, expected a map",
         "invalid type: null, expected a map at line 1 column 115"},
        {with(R"("native_pack":null)"), "ok", "ok"},
        {with(R"("native_pack":{"Arrow":1})"), "invalid type: integer `1`, expected a string",
         "invalid type: integer `1`, expected a string at line 1 column 117"},
        {with(R"("size":4)"), "ok", "duplicate field `size` at line 1 column 99"},
        // A member name is compared once its escapes are read.
        {with(R"("si\u007ae":4)"), "ok", "duplicate field `size` at line 1 column 104"},
        {with(R"("native_hotspots":{"Arrow":{"x":1}})"), "missing field `y`",
         "missing field `y` at line 1 column 127"},
        {"5", "invalid type: integer `5`, expected struct SkinData",
         "invalid type: integer `5`, expected struct SkinData at line 1 column 1"},
        {"\"s\"", "invalid type: string \"s\", expected struct SkinData",
         "invalid type: string \"s\", expected struct SkinData at line 1 column 3"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(value_error(c.text), c.value) << c.text;
        EXPECT_EQ(text_error(c.text), c.text_) << c.text;
    }
}

TEST(Record, ValuesAndDefaults) {
    auto skin = json::parse_text(kSeven, skin_record());
    ASSERT_TRUE(skin) << skin.error();
    EXPECT_EQ(skin->offset_y, 256.0);
    EXPECT_EQ(skin->size, -3.0);
    EXPECT_FALSE(skin->native_pack);
    EXPECT_TRUE(skin->native_hotspots.empty());

    auto hs = json::parse_text(R"({"x":1,"y":2,"native_hotspots":0,"native_hotspots":{"A":[0.5,0.25],"A":{"x":3,"y":4,"z":[]}}})",
                               json::Record<Skin>{"S", {json::default_field("native_hotspots", &Skin::native_hotspots,
                                                                            json::string_map(json::record_reader(hotspot_record())))}});
    EXPECT_FALSE(hs);  // native_hotspots twice
    // Reads a map with no record around it. The array form fills a hotspot in field order, so
    // [0.5,0.25] gives x 0.5 and y 0.25, while the object form accepts y before x. Repeated keys
    // are allowed here, unlike repeated record fields, and the unknown "z" is skipped.
    auto map = json::parse_text<std::map<std::string, Hotspot>>(
        R"({"A":[0.5,0.25],"B":{"y":0.25,"x":0.5},"B":{"x":3,"y":4,"z":[]}})",
        json::string_map(json::record_reader(hotspot_record())));
    ASSERT_TRUE(map) << map.error();
    EXPECT_EQ(map->at("A").x, 0.5);
    EXPECT_EQ(map->at("A").y, 0.25);
    EXPECT_EQ(map->at("B").x, 3.0);  // the last of a repeated map key wins
}

TEST(Record, ArrayForm) {
    struct Case {
        std::string text;
        std::string value;
        std::string text_;
    };
    // Six elements leave "size" without a value, which is reported at the closing bracket in
    // column 23. A tenth element is refused differently by each route: the value reader gives the
    // whole length, 10, while the text reader stops at the extra 5 in column 34.
    const std::vector<Case> cases = {
        {R"([false,"n","l","r",0,0,1])", "ok", "ok"},
        {R"([false,"n","l","r",0,0,1,null])", "ok", "ok"},
        {R"([false,"n","l","r",0,0,1,null,{}])", "ok", "ok"},
        {R"([false,"n","l","r",0,0])", "invalid length 6, expected struct SkinData with 9 elements",
         "invalid length 6, expected struct SkinData with 9 elements at line 1 column 23"},
        {R"([false,"n","l","r",0,0,1,null,{},5])", "invalid length 10, expected fewer elements in array",
         "trailing characters at line 1 column 34"},
        {R"([false,"n","l","r",0,0,1,null,{},])", "-", "trailing comma at line 1 column 34"},
        {R"([1,"n"])", "invalid type: integer `1`, expected a boolean",
         "invalid type: integer `1`, expected a boolean at line 1 column 2"},
    };
    for (const auto& c : cases) {
        // A dash marks text that is not valid JSON; value_error would throw on it, so it goes
        // through the text reader alone.
        if (c.value != "-") {
            EXPECT_EQ(value_error(c.text), c.value) << c.text;
        }
        EXPECT_EQ(text_error(c.text), c.text_) << c.text;
    }
    auto h = json::read_value(nlohmann::json::parse("[0.5]"), hotspot_record());
    EXPECT_EQ(h.error(), "invalid length 1, expected struct CursorHotspot with 2 elements");
}

TEST(Record, UnknownMembersCanBeRefused) {
    // Works on a copy, because hotspot_record() returns the shared record that other tests rely on
    // to skip unknown members.
    json::Record<Hotspot> strict = hotspot_record();
    strict.deny_unknown = true;
    EXPECT_EQ(json::read_value(nlohmann::json::parse(R"({"x":1,"y":2,"z":3})"), strict).error(),
              "unknown field `z`, expected `x` or `y`");
    // The key is refused at its closing quote, column 4, so the absent x and y are not what gets
    // reported.
    EXPECT_EQ(json::parse_text(R"({"z":3})", strict).error(), "unknown field `z`, expected `x` or `y` at line 1 column 4");
}

TEST(Scalars, TypesRangesAndTokenKinds) {
    struct Case {
        std::string text;
        json::Reader<std::string> reader;
        std::string expected;
    };
    // Wraps a reader of any scalar into one that yields a string, so readers of different types
    // fit one table. Errors pass through unchanged, and values go through std::to_string, which is
    // why the double 1 is expected as "1.000000".
    auto as = [](auto reader) {
        return json::Reader<std::string>([reader](json::Source& s) -> json::Result<std::string> {
            auto v = reader(s);
            if (!v) return std::unexpected(v.error());
            return std::to_string(*v);
        });
    };
    // The kind of token is judged before its range: 1.0 and 5e0 are floating point and have the
    // wrong type for an integer reader, while 256 is an integer with an invalid value for u8.
    // Limits are tested on both sides, such as 4294967295 and 4294967296 for u32. One past the u64
    // maximum no longer fits an integer, so it is treated as floating point and fails by type.
    const std::vector<Case> cases = {
        {"1", as(json::read_bool), "invalid type: integer `1`, expected a boolean"},
        {"5", json::read_string, "invalid type: integer `5`, expected a string"},
        {"4294967296", as(json::read_u32), "invalid value: integer `4294967296`, expected u32"},
        {"4294967295", as(json::read_u32), "4294967295"},
        {"-1", as(json::read_u8), "invalid value: integer `-1`, expected u8"},
        {"256", as(json::read_u8), "invalid value: integer `256`, expected u8"},
        {"1.0", as(json::read_u64), "invalid type: floating point `1.0`, expected u64"},
        {"5e0", as(json::read_i32), "invalid type: floating point `5.0`, expected i32"},
        {"18446744073709551615", as(json::read_u64), "18446744073709551615"},
        {"18446744073709551616", as(json::read_u64), "invalid type: floating point `18446744073709552000.0`, expected u64"},
        {"-2147483648", as(json::read_i32), "-2147483648"},
        {"-2147483649", as(json::read_i32), "invalid value: integer `-2147483649`, expected i32"},
        {"-9223372036854775808", as(json::read_i64), "-9223372036854775808"},
        {"1", as(json::read_f64), "1.000000"},
        {"true", as(json::read_f64), "invalid type: boolean `true`, expected f64"},
        {"null", json::read_string, "invalid type: null, expected a string"},
        {"[]", json::read_string, "invalid type: sequence, expected a string"},
        {"{}", as(json::read_f32), "invalid type: map, expected f32"},
        {"\"\"", json::read_string, ""},
        {"\"a\\\"b\"", as(json::read_bool), "invalid type: string \"a\\\"b\", expected a boolean"},
    };
    for (const auto& c : cases) {
        auto doc = nlohmann::json::parse(c.text);
        auto v = json::read_value(doc, c.reader);
        EXPECT_EQ(v ? *v : v.error(), c.expected) << c.text;
        auto t = json::parse_text(c.text, c.reader);
        // The text reader says the same and adds where it stopped.
        if (v) {
            EXPECT_EQ(t ? *t : t.error(), c.expected) << c.text;
        } else {
            // ASSERT leaves the test on an unexpected success, so error() below is not called on a
            // result that holds a value.
            ASSERT_FALSE(t) << c.text;
            EXPECT_TRUE(t.error().starts_with(c.expected + " at line 1 column ")) << t.error();
        }
    }
    // Must give the float nearest to 0.1, compared exactly and without a tolerance.
    EXPECT_EQ(*json::parse_text("0.1", json::Reader<float>(json::read_f32)), 0.1f);
}

TEST(Enums, NamesAndForms) {
    const std::vector<std::string_view> names = {"circle", "square", "rectangle"};
    // The document is a named local because ValueSource keeps a pointer to it, so it has to
    // outlive the source. On success read_enum gives the index into names, so "rectangle" becomes
    // 2.
    auto value = [&](std::string_view text) {
        auto doc = nlohmann::json::parse(text);
        json::ValueSource s(doc);
        auto r = json::read_enum(s, names);
        return r ? std::to_string(*r) : r.error();
    };
    // read_enum stops after its own value, so finish() is called to accept trailing blanks and
    // refuse anything else that follows.
    auto text = [&](std::string_view t) {
        json::TextSource s(t);
        auto r = json::read_enum(s, names);
        if (r) {
            if (auto done = s.finish(); !done) return done.error();
        }
        return r ? std::to_string(*r) : r.error();
    };
    EXPECT_EQ(value(R"("rectangle")"), "2");
    EXPECT_EQ(value(R"({"square":null})"), "1");
    EXPECT_EQ(value(R"("Circle")"), "unknown variant `Circle`, expected one of `circle`, `square`, `rectangle`");
    EXPECT_EQ(value(R"({})"), "invalid value: map, expected map with a single key");
    EXPECT_EQ(value(R"({"square":null,"circle":null})"), "invalid value: map, expected map with a single key");
    EXPECT_EQ(value(R"({"square":1})"), "invalid type: integer `1`, expected unit");
    EXPECT_EQ(value("5"), "invalid type: integer `5`, expected string or map");
    EXPECT_EQ(text(R"( {"square" : null} )"), "1");
    EXPECT_EQ(text(R"("Circle")"), "unknown variant `Circle`, expected one of `circle`, `square`, `rectangle` at line 1 column 8");
    EXPECT_EQ(text("5"), "expected value at line 1 column 1");

    // With two names the message joins them by "or"; with three, as above, it says "one of" and
    // uses commas.
    const std::vector<std::string_view> two = {"desktop-brush-hotkey", "desktop-escape"};
    nlohmann::json x = "x";
    json::ValueSource s(x);
    EXPECT_EQ(json::read_enum(s, two).error(), "unknown variant `x`, expected `desktop-brush-hotkey` or `desktop-escape`");
}

TEST(TextReader, ParserMessagesWithPositions) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"", "EOF while parsing a value at line 1 column 0"},
        {"  \n ", "EOF while parsing a value at line 2 column 1"},
        {"{}{}", "trailing characters at line 1 column 3"},
        {"[1,]", "trailing comma at line 1 column 4"},
        {"{\"a\":1,}", "trailing comma at line 1 column 8"},
        {"[1 2]", "expected `,` or `]` at line 1 column 4"},
        {"{\"a\" 1}", "expected `:` at line 1 column 6"},
        {"{1:2}", "key must be a string at line 1 column 2"},
        {"[1", "EOF while parsing a list at line 1 column 2"},
        {"{\"a\":1", "EOF while parsing an object at line 1 column 6"},
        {"\"abc", "EOF while parsing a string at line 1 column 4"},
        {"nul", "EOF while parsing a value at line 1 column 3"},
        {"tru3", "expected ident at line 1 column 4"},
        {"01", "invalid number at line 1 column 2"},
        {"-", "EOF while parsing a value at line 1 column 1"},
        {"1e999", "number out of range at line 1 column 5"},
        {"\"\\x\"", "invalid escape at line 1 column 3"},
        {"\"a\nb\"", "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
        {"\"\xff\"", "invalid unicode code point at line 1 column 2"},
        {"@", "expected value at line 1 column 1"},
    };
    for (const auto& [text, expected] : cases) {
        auto r = json::parse_document(text);
        EXPECT_EQ(r ? "ok" : r.error(), expected) << text;
    }
    auto ok = json::parse_document(" {\"a\":[1,-2,3.5,\"\\u00e9\\ud83d\\ude00\",true,null],\"a\":{}} \r\n");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ((*ok)["a"], nlohmann::json::object());  // last of a repeated member
    // The two escapes d83d and de00 form a surrogate pair: 0x10000 + 0x3d * 0x400 + 0x200 is
    // 0x1F600, one code point of four UTF-8 bytes. The escape 00e9 takes two bytes.
    auto s = json::parse_document(R"(["\u00e9\ud83d\ude00"])");
    EXPECT_EQ((*s)[0].get<std::string>(), "\xc3\xa9\xf0\x9f\x98\x80");
}

TEST(TextReader, NestingIsBounded) {
    // Nesting exactly as deep as kMaxDepth is still accepted. The far deeper text below must stop
    // at column 129 instead of recursing through all its brackets.
    std::string deep(json::kMaxDepth, '[');
    deep += std::string(json::kMaxDepth, ']');
    EXPECT_TRUE(json::parse_document(deep));
    std::string deeper(100000, '[');
    auto r = json::parse_document(deeper);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "recursion limit exceeded at line 1 column 129");
    // Unknown members are skipped with the same bound.
    auto skipped = json::parse_text("{\"z\":" + deeper, hotspot_record());
    EXPECT_TRUE(skipped.error().starts_with("recursion limit exceeded")) << skipped.error();
    nlohmann::json value = nlohmann::json::array();
    // Wraps the value 300 times, giving 301 nested arrays. The explicit array() call keeps the
    // braces from being taken as a plain copy of the value. This shows the limit also holds for
    // documents that were never text, with no position in the error.
    for (int i = 0; i < 300; ++i) value = nlohmann::json::array({value});
    EXPECT_EQ(json::read_value(value, json::Reader<nlohmann::json>(json::read_any)).error(), "recursion limit exceeded");
}

// Random, truncated and mutated texts must end in a value or an error, never a crash or a hang.
TEST(TextReader, FuzzDoesNotCrash) {
    // The fixed seed makes each run produce the same texts, so a failure can be repeated.
    std::mt19937 rng(1234);
    const std::string seeds[] = {std::string(kSeven), R"([false,"n","l","r",0,0,1,null,{"A":[0.5,0.25]}])",
                                 R"({"a":[1,-2.5e3,"x\u0041\n",true,null,{"b":{}}]})"};
    const std::string alphabet = "{}[]:,\"\\ntrufalse0123456789.-+eE \n\t\x01\xff\xc3u";
    int parsed = 0, refused = 0;
    for (int round = 0; round < 20000; ++round) {
        // Taking the seed by 3 and the kind of damage by 4 pairs every seed with every kind over
        // 12 rounds, as the two numbers share no factor.
        std::string text = seeds[round % 3];
        switch (round % 4) {
            case 0: text = text.substr(0, rng() % (text.size() + 1)); break;  // truncated
            case 1:
                // Replaces up to three bytes, since a position may be drawn twice. The alphabet
                // includes control characters and bytes that are invalid alone in UTF-8, to reach
                // the string checks.
                for (int k = 0; k < 3; ++k) text[rng() % text.size()] = alphabet[rng() % alphabet.size()];
                break;
            case 2:
                text.clear();
                for (std::size_t k = rng() % 40; k > 0; --k) text += alphabet[rng() % alphabet.size()];
                break;
            default: text = std::string(rng() % 300, "[{"[rng() % 2]) + text; break;  // deep
        }
        auto doc = json::parse_document(text);
        auto skin = json::parse_text(text, skin_record());
        (doc ? parsed : refused)++;
        if (!skin) {
            EXPECT_NE(skin.error().find(" at line "), std::string::npos) << text;
        }
        // Whatever parses must agree with nlohmann about being valid JSON.
        if (doc) {
            EXPECT_TRUE(nlohmann::json::accept(text)) << text;
        }
    }
    // Guards against a run that proves nothing: both outcomes must have occurred at least once.
    EXPECT_GT(parsed, 0);
    EXPECT_GT(refused, 0);
}

TEST(Writer, NumbersAndOrder) {
    // Whole numbers keep a ".0" so they read back as floating point. The exponent form starts at
    // 1e16, so 1e15 is still written out in full. JSON has no NaN or infinity, so both become
    // null.
    const std::vector<std::pair<double, std::string>> f64 = {
        {200, "200.0"}, {0.1, "0.1"}, {1.5, "1.5"}, {-3, "-3.0"}, {1e21, "1e21"}, {1.5e-7, "1.5e-7"},
        {0.0001, "0.0001"}, {123456789012345680.0, "1.2345678901234568e17"}, {1e16, "1e16"}, {1e15, "1000000000000000.0"},
        {std::nan(""), "null"}, {INFINITY, "null"}, {0.0, "0.0"}, {5e-324, "5e-324"}};
    for (const auto& [v, text] : f64) EXPECT_EQ(json::format_f64(v), text);
    // A float gets the shortest text that identifies it as a float; widened to double first, 0.1f
    // would print many more digits. The exponent form also begins sooner than for doubles, as
    // 1e13f shows.
    EXPECT_EQ(json::format_f32(0.1f), "0.1");
    EXPECT_EQ(json::format_f32(200.0f), "200.0");
    EXPECT_EQ(json::format_f32(16777216.0f), "16777216.0");
    EXPECT_EQ(json::format_f32(1e13f), "1e13");
    // Shortest forms read back to the same value.
    std::mt19937_64 rng(7);
    // Random bit patterns cover the whole exponent range, including very small values, which
    // random decimals would seldom reach. Infinities and NaN are skipped because they are written
    // as null and cannot be read back as numbers.
    for (int i = 0; i < 2000; ++i) {
        double d;
        std::uint64_t bits = rng();
        std::memcpy(&d, &bits, sizeof d);
        if (!std::isfinite(d)) continue;
        auto back = json::parse_text(json::format_f64(d), json::Reader<double>(json::read_f64));
        ASSERT_TRUE(back) << json::format_f64(d);
        EXPECT_EQ(*back, d);
    }

    // The writer keeps the order of calls, so "z" with its quote stays ahead of "list". The
    // embedded document comes out with "a" before "b" because nlohmann::json sorts object members
    // by name.
    json::Writer w;
    w.begin_object().key("size").f32(200).key("z\"").string("a\n").key("list").begin_array().u64(1).i64(-2).null().end_array()
        .key("doc").value(nlohmann::json::parse(R"({"b":1.0,"a":[true]})")).end_object();
    EXPECT_EQ(w.text(), R"({"size":200.0,"z\"":"a\n","list":[1,-2,null],"doc":{"a":[true],"b":1.0}})");
    // The false argument turns off exceptions, so a number too large for a double yields a
    // discarded value instead of throwing; a NaN then stands in for it and is dumped as null.
    EXPECT_EQ(json::dump(nlohmann::json::parse("[1e400]", nullptr, false).is_discarded() ? nlohmann::json(NAN) : nlohmann::json()),
              "null");
}

}  // namespace
