// Round trips over random values and a bounded decoder fuzz loop.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <set>

#include "cursor_protocol/allocation_probe.h"
#include "cursor_protocol/test_support.h"
#include "cursor_protocol/wire.h"

namespace cursor_protocol {
namespace {

using testing::g_largest;
using testing::g_tracking;

// One seeded engine feeds each draw, so a test's values follow from its seed and from the order of
// the calls: a draw added in one builder shifts all that come after it.
class Random {
public:
    explicit Random(std::uint64_t seed) : engine_(seed) {}

    // Uniform over 0 to n - 1. n must be at least 1: with 0 the upper bound wraps round to the
    // largest 64-bit number.
    std::uint64_t below(std::uint64_t n) {
        return std::uniform_int_distribution<std::uint64_t>(0, n - 1)(engine_);
    }
    bool coin() { return below(2) == 1; }

    // Any bit pattern now and then (NaN, infinities, subnormals), ordinary values otherwise.
    double number() {
        // Case 0 gives raw bits and case 1 a whole number from 0 to 4999; 2 and 3 share the
        // default, so half the draws are ordinary fractions.
        switch (below(4)) {
            case 0: {
                const std::uint64_t bits = engine_();
                double d;
                std::memcpy(&d, &bits, sizeof d);
                return d;
            }
            case 1:
                return static_cast<double>(below(5000));
            default:
                return std::uniform_real_distribution<double>(-1e6, 1e6)(engine_);
        }
    }

    // Valid UTF-8 of 0 to 3 characters of every width, or a cursor role name.
    std::string text() {
        // Each piece is whole UTF-8, so a chain of them stays valid and the decoder has no reason
        // to refuse it. The bounds 10 and 5 below must match the lengths of the two tables.
        static const char* pieces[] = {
            "a",           "\\",    "\"", "\t", "\xC3\xA9", "\xE5\xB7\xA6", "\xF0\x9F\x96\xB1",
            "C:\\skins\\", ".webp", ""};
        static const char* roles[] = {"Arrow", "Hand", "IBeam", "SizeNWSE", "Person"};
        if (coin()) return roles[below(5)];
        std::string out;
        for (auto n = below(4); n > 0; --n) out += pieces[below(10)];
        return out;
    }

    SkinData skin() {
        SkinData s;
        s.encrypted = coin();
        s.normal = text();
        s.left = text();
        s.right = text();
        s.offset_x = number();
        s.offset_y = number();
        s.size = number();
        if (coin()) {
            // Sets the pack before drawing entries: with a count of 0 it stays present but empty,
            // which the wire tells apart from an absent one.
            s.native_pack = NativePackMap{};
            for (auto n = below(5); n > 0; --n) (*s.native_pack)[text()] = text();
        }
        for (auto n = below(5); n > 0; --n) s.native_hotspots[text()] = {number(), number()};
        return s;
    }
    std::optional<SkinData> maybe_skin() {
        return coin() ? std::optional<SkinData>(skin()) : std::nullopt;
    }

    // The case numbers follow the variant order on the wire, with the default standing for the
    // last one, NativeSkin. A variant added to kActionVariants without its own case here would be
    // drawn as NativeSkin, and the count at the end of the round trip test would then fall short.
    Action action() {
        switch (below(kActionVariants)) {
            case 0:
                return Action::Init{maybe_skin(), number(), number(), text(), coin(),
                                    coin(),       coin(),   coin(),   coin()};
            case 1:
                return Action::ChangeSkin{maybe_skin()};
            case 2:
                return Action::ChangeSize{number()};
            case 3:
                return Action::SetOpacity{number()};
            case 4:
                return Action::SetPosition{text()};
            case 5:
                return Action::SetAlwaysVisible{coin()};
            case 6:
                return Action::SetThreeTap{coin()};
            case 7:
                return Action::SetSystemCursorVisible{coin()};
            case 8:
                return Action::SetContentProtected{coin()};
            case 9:
                return Action::SetClickEffect{coin()};
            case 10:
                return Action::ToggleVisible{};
            case 11:
                return Action::ChangeNativeCursorMode{coin(), maybe_skin(), number()};
            default:
                if (coin()) return Action::NativeSkin{engine_(), NativeSkinRequest::Size{number()}};
                return Action::NativeSkin{engine_(), NativeSkinRequest::Skin{maybe_skin()}};
        }
    }

    std::mt19937_64& engine() { return engine_; }

private:
    std::mt19937_64 engine_;
};

TEST(CursorWireProperty, RandomActionsSurviveTheRoundTrip) {
    Random random(20261215);
    std::set<std::size_t> variants;
    for (int i = 0; i < 5000; ++i) {
        const Action action = random.action();
        variants.insert(action.index());
        const Bytes bytes = encode_action_bytes(action);
        ASSERT_EQ(bytes.size(), cursor_message_size(action)) << "case " << i;

        auto decoded = decode_action(bytes);
        ASSERT_TRUE(decoded) << "case " << i << ": " << decoded.error();
        // Bit for bit, which also covers NaN, where == cannot.
        ASSERT_EQ(encode_action_bytes(*decoded), bytes) << "case " << i;

        // With trailing bytes the same action comes back.
        Bytes padded = bytes;
        padded.push_back(0xAB);
        auto again = decode_action(padded);
        ASSERT_TRUE(again);
        ASSERT_EQ(encode_action_bytes(*again), bytes);
    }
    EXPECT_EQ(variants.size(), kActionVariants);
}

TEST(CursorWireProperty, RandomResultsSurviveTheRoundTrip) {
    Random random(7);
    for (int i = 0; i < 2000; ++i) {
        NativeSkinResult result{random.engine()(), {}};
        if (random.coin()) result.result = base::fail(random.text());
        auto decoded = decode_native_skin_result(encode_native_skin_result(result));
        ASSERT_TRUE(decoded) << decoded.error();
        // Plain == is enough here: these results hold an id and perhaps a text, with no
        // floating-point value that could be NaN.
        ASSERT_EQ(*decoded, result);
    }
}

// Compares prefixes because the tails vary with the input, such as the number found. The bare "io
// error: " form covers both a text longer than its message and the unexpected end of file.
bool known_refusal(const std::string& text) {
    static const char* forms[] = {"io error: ", "invalid value: integer `",
                                  "invalid u8 while decoding bool, expected 0 or 1, found ",
                                  "tag for enum is not valid, found ",
                                  "string is not valid utf8: "};
    for (const char* f : forms) {
        if (text.starts_with(f)) return true;
    }
    return false;
}

// Random bytes and damaged real messages: every outcome is a value or one of the known refusals,
// quickly, and no allocation is larger than the message itself allows.
TEST(CursorWireProperty, DecoderFuzzLoop) {
    Random random(99);
    std::vector<Bytes> seeds;
    for (int i = 0; i < 200; ++i) seeds.push_back(encode_action_bytes(random.action()));

    const auto start = std::chrono::steady_clock::now();
    std::size_t decoded = 0, refused = 0, largest_input = 0;
    // Zeroed once for the whole loop, so the final check sets the largest allocation of all rounds
    // against the largest input of all rounds.
    g_largest = 0;
    for (int i = 0; i < 100000; ++i) {
        Bytes input;
        if (random.below(3) == 0) {
            input.resize(random.below(64));
            for (auto& b : input) b = static_cast<std::uint8_t>(random.below(256));
            // With bytes 1 to 3 cleared below, the first u32 becomes an index from 0 to 13: the 13
            // real variants and one just past them. Fully random indexes would nearly all be
            // refused before a field is read.
            if (!input.empty()) input[0] = static_cast<std::uint8_t>(random.below(14));
            for (std::size_t k = 1; k < input.size() && k < 4; ++k) input[k] = 0;
        } else {
            input = seeds[random.below(seeds.size())];
            // Zero to three damages, so about a quarter of these inputs stay intact. The emptiness
            // test matters because a cut at 0 leaves nothing, and below(0) has no valid range.
            for (auto n = random.below(4); n > 0 && !input.empty(); --n) {
                const auto at = random.below(input.size());
                switch (random.below(4)) {
                    case 0:
                        input[at] = static_cast<std::uint8_t>(random.below(256));
                        break;
                    case 1:
                        input.resize(at);
                        break;
                    case 2:
                        input[at] = 0xFF;
                        break;
                    default:  // a hostile length or count
                        // Seven FF bytes and a 7F read as the little-endian number 2^63 - 1 when
                        // they line up with a u64; near the end only the bytes that fit are
                        // written.
                        for (std::size_t k = at; k < input.size() && k < at + 8; ++k)
                            input[k] = k + 1 == at + 8 ? 0x7F : 0xFF;
                }
            }
        }
        largest_input = std::max(largest_input, input.size());

        // Tracking covers just the two decodes, so copying a seed or building a failure message
        // stays outside the measurement.
        g_tracking = true;
        auto action = decode_action(input);
        auto result = decode_native_skin_result(input);
        g_tracking = false;

        if (action) {
            ++decoded;
            // A decoded action cannot need more bytes than it was read from. It may need fewer,
            // when bytes trail it or repeated map keys collapsed into one.
            ASSERT_LE(cursor_message_size(*action), input.size());
        } else {
            ++refused;
            ASSERT_TRUE(known_refusal(action.error())) << action.error();
        }
        if (!result) {
            ASSERT_TRUE(known_refusal(result.error())) << result.error();
        }
    }
    const auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GT(decoded, 1000u);
    EXPECT_GT(refused, 1000u);
    // Texts copy at most what the message holds; map nodes are small and fixed.
    EXPECT_LE(g_largest.load(), largest_input + 64);
    std::printf(
        "fuzz: %zu decoded, %zu refused, largest allocation %zu bytes (largest input %zu) in %lld ms\n",
        decoded, refused, g_largest.load(), largest_input,
        static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()));
}

// Each message announces far more than it holds. The pack case carries one full entry, "A" to "B",
// so the decoder gets through it and then runs out of bytes at the second of 2^64 - 1.
TEST(CursorWireProperty, HostileCountsAllocateNothingLarge) {
    const struct {
        const char* name;
        bool answer;  // decoded as a NativeSkinResult rather than an Action
        const char* bytes;
        const char* error;
    } cases[] = {
        {"text of 2^63 bytes", false, "04 00 00 00 00 00 00 00 00 00 00 80 61 62", "io error: "},
        {"hot spot map of 2^62 entries", false,
         "01 00 00 00 01 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
         "| 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
         "| 00 00 00 00 00 00 00 00 | 00 | 00 00 00 00 00 00 00 40",
         "io error: unexpected end of file"},
        {"pack of 2^64 - 1 entries", false,
         "0B 00 00 00 01 01 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
         "| 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00 | 00 00 00 00 00 00 00 00"
         "| 00 00 00 00 00 00 00 00 | 01 FF FF FF FF FF FF FF FF"
         "  01 00 00 00 00 00 00 00 \"A\" 01 00 00 00 00 00 00 00 \"B\"",
         "io error: unexpected end of file"},
        {"answer text of 2^64 - 1 bytes", true,
         "01 00 00 00 00 00 00 00 01 00 00 00 FF FF FF FF FF FF FF FF", "io error: "},
    };
    for (const auto& c : cases) {
        const Bytes input = testing::hex(c.bytes);
        // Reset per case, unlike in the fuzz loop, so a failure names the message that caused it.
        g_largest = 0;
        g_tracking = true;
        std::string error =
            c.answer ? decode_native_skin_result(input).error() : decode_action(input).error();
        g_tracking = false;
        EXPECT_EQ(error, c.error) << c.name;
        // The limit leaves room for the error text and one small map entry, while reserving for
        // the announced sizes would pass it by far.
        EXPECT_LT(g_largest.load(), 256u) << c.name;
    }
}

}  // namespace
}  // namespace cursor_protocol
