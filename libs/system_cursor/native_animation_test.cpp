/*
 * Tests the chunk walker, header checks, timing, structure check, repair and rewrite on small
 * files built in memory. Inputs come from the shared test builders or are put together chunk by
 * chunk, and then a size, count or flag is altered so that one check decides the result. Many
 * failures are compared by their exact error text, which ties those cases to the order of the
 * checks. The last test damages a good file in many ways and runs three of the functions over each
 * result.
 */
#include "system_cursor/native_animation.h"

#include <gtest/gtest.h>

#include <chrono>

#include "system_cursor/test_fixtures.h"

namespace system_cursor::native_animation {
namespace {

using test::Bytes;

Bytes frame(uint32_t rgb = 0xFF0000) { return test::cur_file(test::arrow(32, rgb), 1, 2); }

// A 12-byte file with no chunks, whose size field claims body whether or not that is true.
Bytes header_only(uint32_t body) {
    Bytes f{'R', 'I', 'F', 'F', uint8_t(body), uint8_t(body >> 8), uint8_t(body >> 16), uint8_t(body >> 24),
            'A', 'C', 'O', 'N'};
    return f;
}

// Covers both sides of the padding rule: a last chunk may lack its pad byte, but one to seven
// spare bytes are too few for a chunk header and fail the walk.
TEST(ReadChunks, WalksWithPadsAndRefusesStrays) {
    Bytes odd;
    test::chunk(odd, "abcd", Bytes{1, 2, 3}, /*pad=*/false);  // last chunk without its pad byte
    auto ok = read_chunks(odd, 0, odd.size());
    ASSERT_TRUE(ok);
    ASSERT_EQ(ok->size(), 1u);
    EXPECT_EQ((*ok)[0].size, 3u);
    EXPECT_EQ((*ok)[0].data_pos, 8u);

    Bytes two;
    test::chunk(two, "aaaa", Bytes{1});
    test::chunk(two, "bbbb", Bytes{});
    auto both = read_chunks(two, 0, two.size());
    ASSERT_TRUE(both);
    ASSERT_EQ(both->size(), 2u);
    // The first chunk takes 8 header bytes, 1 of data and 1 pad, so the second begins at 10.
    EXPECT_EQ((*both)[1].id_pos, 10u);

    EXPECT_TRUE(read_chunks(two, 0, 0).value().empty());
    for (size_t stray : {1, 3, 7}) {
        Bytes bad = two;
        bad.insert(bad.end(), stray, 0);
        auto r = read_chunks(bad, 0, bad.size());
        ASSERT_FALSE(r) << stray;
        EXPECT_EQ(r.error(), "Truncated Windows animation chunk");
    }
    // A size near 2^32 must not wrap the walker's arithmetic.
    for (uint32_t huge : {0xFFFFFFFFu, 0xFFFFFFF8u, 0x80000000u}) {
        // Only 8 bytes of data follow, far below each claimed size. With 0xFFFFFFF8, adding 8 in
        // 32 bits would give 0 and the chunk would seem to fit.
        Bytes bad;
        test::put_id(bad, "icon");
        test::put32(bad, huge);
        bad.insert(bad.end(), 8, 0);
        EXPECT_FALSE(read_chunks(bad, 0, bad.size())) << huge;
    }
}

TEST(FinishChunk, WritesSizeAndPad) {
    Bytes out{'a', 'b', 'c', 'd', 0, 0, 0, 0, 9, 9, 9};
    ASSERT_TRUE(finish_chunk(out, 4));
    EXPECT_EQ(test::le32(&out[4]), 3u);
    ASSERT_EQ(out.size(), 12u);
    EXPECT_EQ(out.back(), 0);
}

// The "body 3" case has both identifiers right and fails on its size alone, hence the different
// message. Timing and rewrite both start with read_top_level, so they must report the same error.
TEST(AnimationHeader, ChecksInOrder) {
    struct Case {
        const char* name;
        Bytes bytes;
        const char* error;
    } cases[] = {
        {"short", Bytes{'R', 'I', 'F'}, "Invalid Windows animation"},
        {"not riff", Bytes{'R', 'I', 'F', 'X', 4, 0, 0, 0, 'A', 'C', 'O', 'N'}, "Invalid Windows animation"},
        {"no acon", Bytes{'R', 'I', 'F', 'F', 4, 0, 0, 0}, "Invalid Windows animation"},
        {"body 3", header_only(3), "Truncated Windows animation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto timing = read_animation_timing(c.bytes);
        ASSERT_FALSE(timing);
        EXPECT_EQ(timing.error(), c.error);
        auto rewrite = rewrite_animation(c.bytes, [](auto) -> base::Result<Bytes> { return Bytes{}; });
        ASSERT_FALSE(rewrite);
        EXPECT_EQ(rewrite.error(), c.error);
    }
    // A size of 4 covers just "ACON" and is valid. With no chunks, each function then fails on
    // what it needs first: a step count or a header.
    Bytes empty = header_only(4);
    EXPECT_EQ(read_animation_timing(empty).error(), "Invalid Windows animation step count");
    EXPECT_EQ(rewrite_animation(empty, [](auto) -> base::Result<Bytes> { return Bytes{}; }).error(),
              "Missing Windows animation header");
    // Bytes past the body size are not read.
    Bytes body;
    test::chunk(body, "anih", test::anih(1, 2, 6, 1));
    Bytes trailing = test::riff(body);
    // If the walk went on to these three bytes, they would be refused as a truncated chunk.
    trailing.insert(trailing.end(), {1, 2, 3});
    EXPECT_EQ(read_animation_timing(trailing).value(), (std::vector<uint32_t>{6, 6}));
}

// Writers disagree on what the RIFF size counts; Windows reads the chunks up to the end of the file.
TEST(AnimationHeader, AcceptsSizeFieldsPastTheFileAndRefusesCutChunks) {
    test::Ani a;
    a.frames = {frame(), frame(0x00FF00)};
    const Bytes good = test::ani_file(a);
    const uint32_t body = test::le32(&good[4]);
    // The walk is capped at the end of the file, so each of these sizes must give the same chunks.
    // The last one also shows that adding 8 to the size does not wrap.
    struct Case {
        const char* name;
        uint32_t size_field;
    } cases[] = {
        {"the body", body},
        {"the whole file, header counted", uint32_t(good.size())},
        {"one byte past the file", body + 1},
        {"near 2^32", 0xFFFFFFFFu},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes f = good;
        test::set_le32(&f[4], c.size_field);
        auto layout = check_animation(f);
        ASSERT_TRUE(layout) << layout.error();
        EXPECT_EQ(layout->frames, 2u);
        EXPECT_EQ(read_animation_timing(f).value(), (std::vector<uint32_t>{6, 6}));
        EXPECT_TRUE(rewrite_animation(f, [](auto) -> base::Result<Bytes> { return Bytes{1, 2}; }));
    }
    // The size field no longer hides a cut: the last frame's chunk runs past the end.
    Bytes cut(good.begin(), good.end() - 10);
    // The claim still reaches beyond the shortened file, so the header passes and a chunk's own
    // size exposes the cut.
    test::set_le32(&cut[4], uint32_t(good.size()));
    EXPECT_EQ(check_animation(cut).error(), "Truncated Windows animation chunk");
}

// Timing needs only the header and the rates, so these files have no frames at all.
TEST(AnimationTiming, RatesDefaultsAndClamps) {
    auto timing_of = [](const Bytes& body) { return read_animation_timing(test::riff(body)); };
    Bytes partial;
    test::chunk(partial, "anih", test::anih(4, 4, 6, 1));
    // Two rates for four steps: the last two steps fall back to the header's 6.
    test::chunk(partial, "rate", test::words({3, 9}));
    EXPECT_EQ(timing_of(partial).value(), (std::vector<uint32_t>{3, 9, 6, 6}));

    Bytes clamped;
    test::chunk(clamped, "anih", test::anih(2, 2, 6, 1));
    test::chunk(clamped, "rate", test::words({0, 1000}));
    EXPECT_EQ(timing_of(clamped).value(), (std::vector<uint32_t>{1, 600}));

    Bytes later;  // a short header first, then a valid one: the valid one counts
    // 32 bytes is 4 short of a usable header. Timing passes over it, while rewrite_animation
    // judges the first "anih" it meets and fails.
    test::chunk(later, "anih", Bytes(32, 0));
    test::chunk(later, "anih", test::anih(1, 3, 5, 1));
    EXPECT_EQ(timing_of(later).value(), (std::vector<uint32_t>{5, 5, 5}));
    EXPECT_EQ(rewrite_animation(test::riff(later), [](auto) -> base::Result<Bytes> { return Bytes{}; }).error(),
              "Missing Windows animation header");

    // The values just outside the allowed 1 to 1024; the upper limit itself is tried below.
    for (uint32_t steps : {0u, 1025u}) {
        Bytes b;
        test::chunk(b, "anih", test::anih(1, steps, 6, 1));
        EXPECT_EQ(timing_of(b).error(), "Invalid Windows animation step count");
    }
    Bytes most;
    test::chunk(most, "anih", test::anih(1, 1024, 6, 1));
    EXPECT_EQ(timing_of(most).value().size(), 1024u);
}

TEST(CheckAnimation, RefusesCountsWindowsWouldTrust) {
    // Applies the edit to a valid two-frame animation, so the edit alone accounts for the result.
    auto with = [](auto edit) {
        test::Ani a;
        a.frames = {frame(), frame(0x00FF00)};
        edit(a);
        return check_animation(test::ani_file(a));
    };
    EXPECT_TRUE(with([](test::Ani&) {}));
    // Four steps on two frames pass only because the sequence maps each step to frame 0 or 1.
    // Flags 3 is the icon bit 1 plus the sequence bit 2.
    EXPECT_TRUE(with([](test::Ani& a) { a.steps = 4; a.flags = 3; a.seq = {{0, 1, 1, 0}}; a.rate = {{1, 2, 3, 4}}; }));
    // The sequence flag without a "seq " chunk: the frames play in order.
    auto unbacked = with([](test::Ani& a) { a.flags = 3; });
    ASSERT_TRUE(unbacked) << unbacked.error();
    EXPECT_FALSE(unbacked->sequenced);
    EXPECT_EQ(unbacked->steps, 2u);
    // Some rows depend on the order of the checks. "no frames" claims one frame but is refused
    // before the counts are compared; the row with a missing seq loses its sequence flag first and
    // so fails on 3 steps against 2 frames. "short rate" has 4 bytes where 2 steps need 8, and
    // "seq out of range" names frame 2 when the last is 1.
    struct Case {
        const char* name;
        std::function<void(test::Ani&)> edit;
        const char* error;
    } cases[] = {
        {"frame count", [](test::Ani& a) { a.frame_count = 3; }, "Windows animation frame count does not match its frames"},
        {"no frames", [](test::Ani& a) { a.frames.clear(); a.frame_count = 1; }, "Windows animation has no frames"},
        {"steps past frames", [](test::Ani& a) { a.steps = 3; }, "Windows animation has more steps than frames"},
        {"short rate", [](test::Ani& a) { a.rate = {{6}}; }, "Windows animation rate list is shorter than its steps"},
        {"short seq", [](test::Ani& a) { a.flags = 3; a.seq = {{0}}; }, "Windows animation sequence is shorter than its steps"},
        {"missing seq, more steps than frames", [](test::Ani& a) { a.flags = 3; a.steps = 3; }, "Windows animation has more steps than frames"},
        {"seq out of range", [](test::Ani& a) { a.flags = 3; a.seq = {{0, 2}}; }, "Windows animation sequence names a missing frame"},
        {"steps 0", [](test::Ani& a) { a.frame_count = 2; a.steps = 0xFFFFFFFF; }, "Invalid Windows animation step count"},
        {"bad frame", [](test::Ani& a) { a.frames[1] = Bytes{0, 0, 2, 0, 0, 0}; }, "Invalid Windows animation frame: Cursor file has an invalid image count"},
        {"repeated rate", [](test::Ani& a) { a.rate = {{1, 1}}; Bytes c; test::chunk(c, "rate", test::words({1, 1})); a.extra_chunks.push_back(c); }, "Windows animation repeats a chunk"},
    };
    for (const Case& c : cases) {
        auto r = with(c.edit);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
    // More than 1024 frames are refused before any of them is looked at twice.
    test::Ani many;
    many.frames.assign(1025, frame());
    EXPECT_EQ(check_animation(test::ani_file(many)).error(), "Windows animation has more than 1024 frames");
    // Exactly 1024 frames pass, so the limit is inclusive.
    many.frames.resize(1024);
    EXPECT_TRUE(check_animation(test::ani_file(many)));
}

TEST(RepairForWindows, FixesTheRiffSizeAndAnUnbackedSequenceFlagOnly) {
    // Size and flags are expected separately, because the repair may change one and leave the
    // other: a missing sequence turns flags 3 into 1 while the size stays.
    struct Case {
        const char* name;
        bool with_seq;
        int64_t size_delta;  // added to the correct RIFF size
        // Unsigned, so uint32_t(-2) relies on wrapping: body + 2^32 - 2 is body - 2 in 32 bits.
        // That row shows that a size too small is left as it was.
        uint32_t flags, size_delta_after;
    } cases[] = {
        {"a well-formed file", true, 0, 3, 0},
        {"no seq chunk", false, 0, 1, 0},
        {"header counted", true, 8, 3, 0},
        {"size short of the file", true, -2, 3, uint32_t(-2)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::Ani a;
        a.frames = {frame(), frame(0x00FF00)};
        a.flags = 3;
        if (c.with_seq) a.seq = {{1, 0}};
        Bytes f = test::ani_file(a);
        const uint32_t body = test::le32(&f[4]);
        test::set_le32(&f[4], uint32_t(body + c.size_delta));
        repair_for_windows(f);
        EXPECT_EQ(test::le32(&f[12 + 8 + 32]), c.flags);  // RIFF header, anih chunk header, flags word
        EXPECT_EQ(test::le32(&f[4]), body + c.size_delta_after);
    }
}

// Looks first at what the renderer was given, then at the chunks of the result. The sequence plays
// the frames backwards, yet template i must hold frame i, because frames are rendered in file
// order.
TEST(RewriteAnimation, ReplacesFramesAndCopiesTheRest) {
    test::Ani a;
    a.frames = {frame(0x112233), frame(0x445566), frame(0x778899)};
    a.flags = 3;
    a.rate = {{5, 7, 9}};
    a.seq = {{2, 1, 0}};
    Bytes info;
    Bytes info_data;
    test::put_id(info_data, "INFO");
    test::chunk(info_data, "INAM", Bytes{'x', 0, 'y'});
    test::chunk(info, "LIST", info_data);
    a.extra_chunks.push_back(info);
    const Bytes file = test::ani_file(a);

    std::vector<Bytes> templates;
    auto out = rewrite_animation(file, [&](std::span<const uint8_t> one) -> base::Result<Bytes> {
        // Copied, because the view is of a buffer that is reused for the next frame.
        templates.emplace_back(one.begin(), one.end());
        // Gives 5 bytes of 1, 6 bytes of 2 and 5 bytes of 3, so size and value tell which call
        // made a frame.
        return Bytes(templates.size() % 2 ? 5 : 6, uint8_t(templates.size()));  // odd sizes get a pad
    });
    ASSERT_TRUE(out) << out.error();
    ASSERT_EQ(templates.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        const Bytes& t = templates[i];
        // Each template is a one-frame, one-step animation without sequence holding frame i.
        ASSERT_TRUE(read_animation_timing(t));
        EXPECT_EQ(read_animation_timing(t)->size(), 1u);
        auto top = read_top_level(t).value();
        ASSERT_EQ(top.size(), 2u);
        EXPECT_EQ(test::le32(&t[top[0].data_pos + 4]), 1u);
        // The file's flags 3 lose the sequence bit in the template, leaving 1.
        EXPECT_EQ(test::le32(&t[top[0].data_pos + 32]), 1u);
        auto frames = read_chunks(t, top[1].data_pos + 4, top[1].data_pos + top[1].size).value();
        ASSERT_EQ(frames.size(), 1u);
        EXPECT_EQ(Bytes(t.begin() + frames[0].data_pos, t.begin() + frames[0].data_pos + frames[0].size), a.frames[i]);
        EXPECT_EQ(test::le32(&t[4]), t.size() - 8);
    }
    auto top = read_top_level(*out).value();
    EXPECT_EQ(test::le32(&(*out)[4]), out->size() - 8);
    std::vector<std::string> ids;
    for (auto& c : top) ids.emplace_back(out->begin() + c.id_pos, out->begin() + c.id_pos + 4);
    EXPECT_EQ(ids, (std::vector<std::string>{"anih", "rate", "seq ", "LIST", "LIST"}));
    auto original = read_top_level(file).value();
    for (int i : {1, 2, 3}) {  // rate, seq and the INFO list byte for byte
        EXPECT_EQ(Bytes(out->begin() + top[i].id_pos, out->begin() + top[i].data_pos + top[i].size),
                  Bytes(file.begin() + original[i].id_pos, file.begin() + original[i].data_pos + original[i].size));
    }
    const uint8_t* h = out->data() + top[0].data_pos;
    EXPECT_EQ(test::le32(h + 4), 3u);   // frame and step counts kept
    EXPECT_EQ(test::le32(h + 32), 3u);  // icon flag set, sequence flag kept
    // The frame list is the last chunk, after the INFO list at index 3.
    auto frames = read_chunks(*out, top[4].data_pos + 4, top[4].data_pos + top[4].size).value();
    ASSERT_EQ(frames.size(), 3u);
    EXPECT_EQ(frames[0].size, 5u);
    EXPECT_EQ(frames[1].size, 6u);
    EXPECT_EQ((*out)[frames[1].data_pos], 2);
    EXPECT_TRUE(check_animation(*out).has_value() == false);  // fake frames are not cursor images
}

// The second of two frames fails, and the renderer's error must come back unchanged, without a
// prefix.
TEST(RewriteAnimation, FrameFailureStopsTheRewrite) {
    test::Ani a;
    a.frames = {frame(), frame()};
    int calls = 0;
    auto out = rewrite_animation(test::ani_file(a), [&](auto) -> base::Result<Bytes> {
        return ++calls == 2 ? base::fail("frame broke") : base::Result<Bytes>(Bytes{1, 2});
    });
    ASSERT_FALSE(out);
    EXPECT_EQ(out.error(), "frame broke");
}

TEST(AnimationReaders, HostileInputIsRefusedWithinBounds) {
    test::Ani a;
    a.frames = {frame(), frame(0x0000FF)};
    a.rate = {{3, 4}};
    const Bytes good = test::ani_file(a);
    ASSERT_TRUE(check_animation(good));
    auto identity = [](std::span<const uint8_t> one) -> base::Result<Bytes> { return Bytes(one.begin(), one.end()); };
    const auto start = std::chrono::steady_clock::now();
    // Results are dropped because a damaged file may still be valid; what counts is that the calls
    // return.
    auto run = [&](const Bytes& b) {
        (void)read_animation_timing(b);
        (void)check_animation(b);
        (void)rewrite_animation(b, identity);
    };
    // Every shorter prefix must be refused, down to the empty file: losing even one byte leaves
    // the last chunk shorter than it claims.
    for (size_t n = 0; n < good.size(); ++n) {
        Bytes cut(good.begin(), good.begin() + n);
        EXPECT_FALSE(check_animation(cut)) << n;
        run(cut);
    }
    // The fixed seed makes the damage the same on each run, so a failing round can be repeated.
    test::Lcg rng{42};
    for (int round = 0; round < 20000; ++round) {
        Bytes bad = good;
        const int edits = 1 + rng.next() % 4;
        for (int k = 0; k < edits; ++k) {
            const size_t at = rng.next() % bad.size();
            // Changes one byte, writes a 32-bit word that is either among the 16 highest values or
            // below 64, or cuts the file at this point. Such words put size and count fields at
            // their extremes.
            switch (rng.next() % 3) {
                case 0: bad[at] = uint8_t(rng.next()); break;
                case 1: if (at + 4 <= bad.size()) { uint32_t v = rng.next() % 2 ? 0xFFFFFFFF - rng.next() % 16 : rng.next() % 64; std::memcpy(&bad[at], &v, 4); } break;
                default: bad.resize(at); break;
            }
            // The next edit takes a remainder by the size, which must not be zero.
            if (bad.empty()) break;
        }
        run(bad);
    }
    std::printf("hostile animations refused in %lld ms\n", static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count()));
}

}  // namespace
}  // namespace system_cursor::native_animation
