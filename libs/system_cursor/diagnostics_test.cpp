// The watchdog's stall rules, the hook guard and when a status record is written.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/log.h"
#include "system_cursor/diagnostics.h"

namespace system_cursor::diagnostics {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

// A fixed base ten hours past a default-constructed Instant. The tests pass their times as offsets
// from it, so no result depends on the real clock.
const Instant t0 = Instant() + std::chrono::hours(10);

// Keeps the lines logged under the diagnostics target, so output from other modules caught by the
// same capture can't upset the counts and indexes the tests check.
std::vector<base::log::Capture::Line> diagnostics_lines(const base::log::Capture& capture) {
    std::vector<base::log::Capture::Line> out;
    for (auto& line : capture.lines())
        if (line.target == "system_cursor::diagnostics") out.push_back(line);
    return out;
}

// The gap runs from the last sample that saw progress change, here the one at 3 s. At 4 s it is
// 1000 ms and silent, at 5 s it reaches 2000 ms and warns, and 6 s and 7 s add nothing because
// this stall is already reported. The change seen at 8 s logs the resume and arms the warning
// again, so 10 s warns a second time, again with 2000 ms.
TEST(Watchdog, LoopStallIsReportedOncePerStallWithItsStage) {
    MonitorShared shared(t0);
    Watchdog watchdog(t0, 42);
    base::log::Capture capture;
    // Ticking for 3 s, then stuck drawing for 4 s, then ticking again, then stuck once more.
    for (int s = 1; s <= 3; ++s) {
        // The size of the step doesn't matter: 10 here and 1 further down both count as progress,
        // since a sample looks for a changed value.
        shared.progress += 10;
        watchdog.sample(shared, t0 + seconds(s));
    }
    // The stage is kept as a raw number, hence the cast. It stays at Draw for the rest of the
    // test, so both warnings name it.
    shared.stage = static_cast<std::uint8_t>(OverlayStage::Draw);
    for (int s = 4; s <= 7; ++s) watchdog.sample(shared, t0 + seconds(s));
    shared.progress += 1;
    watchdog.sample(shared, t0 + seconds(8));
    for (int s = 9; s <= 10; ++s) watchdog.sample(shared, t0 + seconds(s));

    const auto lines = diagnostics_lines(capture);
    // ASSERT rather than EXPECT, because a wrong count must end the test before the indexing below
    // reads past the vector.
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].level, base::log::Level::Warn);
    EXPECT_EQ(lines[0].message, "[cursor] Event loop has stopped making progress pid=42 stage=Draw gap_ms=2000");
    EXPECT_EQ(lines[1].level, base::log::Level::Info);
    EXPECT_EQ(lines[1].message, "[cursor] Event loop resumed pid=42");
    EXPECT_EQ(lines[2].message, "[cursor] Event loop has stopped making progress pid=42 stage=Draw gap_ms=2000");
}

// With no tick at all the gap is counted from the instant given at construction. The limit is
// inclusive: 1999 ms is silent and exactly 2000 ms warns.
TEST(Watchdog, LoopThatNeverTicksIsReportedAfterTwoSecondsAsWaiting) {
    MonitorShared shared(t0);
    Watchdog watchdog(t0, 1);
    base::log::Capture capture;
    watchdog.sample(shared, t0 + milliseconds(1999));
    EXPECT_TRUE(diagnostics_lines(capture).empty());
    shared.stage = 9;  // out of range reads as Waiting
    watchdog.sample(shared, t0 + milliseconds(2000));
    const auto lines = diagnostics_lines(capture);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, "[cursor] Event loop has stopped making progress pid=1 stage=Waiting gap_ms=2000");
}

// The guard marks a callback as running from 1000 ms until finish, and each sample measures the
// time since that start. The warning carries the duration at the sample that noticed it, 300 ms,
// while the recorded maximum is the full 1450 - 1000 = 450 ms, kept in microseconds.
TEST(Watchdog, HookCallbackThatDoesNotReturnWarnsOnceThenResumes) {
    MonitorShared shared(t0);
    Watchdog watchdog(t0, 7);
    base::log::Capture capture;
    {
        // The false says that this callback is not a mouse move, so it adds to hook_callbacks but
        // leaves hook_moves at 0.
        HookCallbackGuard guard(shared, false, t0 + milliseconds(1000));
        // Progress changes before each sample so that the event loop rule stays silent and the
        // captured lines come from the hook rule alone.
        shared.progress = 1;
        watchdog.sample(shared, t0 + milliseconds(1100));  // 100 ms: fine
        shared.progress = 2;
        watchdog.sample(shared, t0 + milliseconds(1300));  // 300 ms
        shared.progress = 3;
        watchdog.sample(shared, t0 + milliseconds(1400));  // still stuck: no second warning
        // The end time is passed in, so the recorded duration comes from the test and not from
        // when the scope happens to close.
        guard.finish(t0 + milliseconds(1450));
    }
    shared.progress = 4;
    watchdog.sample(shared, t0 + milliseconds(2000));
    const auto lines = diagnostics_lines(capture);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, base::log::Level::Warn);
    EXPECT_EQ(lines[0].message, "[cursor] Mouse hook callback has not returned pid=7 duration_ms=300");
    EXPECT_EQ(lines[1].message, "[cursor] Mouse hook callback resumed pid=7");
    EXPECT_EQ(shared.max_hook_us.load(), 450'000u);
    EXPECT_EQ(shared.hook_callbacks.load(), 1u);
    EXPECT_EQ(shared.hook_moves.load(), 0u);
}

// The callback starts and ends before the first sample, so the watchdog never sees it running and
// has nothing to warn about. Its 600 ms survive only in max_hook_us, which is how a status record
// can still show it.
TEST(Watchdog, LongCallbackBetweenSamplesOnlyRaisesTheMaximum) {
    MonitorShared shared(t0);
    Watchdog watchdog(t0, 7);
    base::log::Capture capture;
    {
        HookCallbackGuard guard(shared, true, t0 + milliseconds(100));
        guard.finish(t0 + milliseconds(700));
    }
    shared.progress = 1;
    watchdog.sample(shared, t0 + seconds(1));
    EXPECT_TRUE(diagnostics_lines(capture).empty());
    EXPECT_EQ(shared.max_hook_us.load(), 600'000u);
    EXPECT_EQ(shared.hook_moves.load(), 1u);
}

// Window facts a test sets by hand. The rectangle starts out empty, which stands for a window
// whose position can't be read.
struct FakeWindow : WindowProbe {
    bool visible = false;
    std::optional<WindowRect> window_rect;
    bool is_visible() const override { return visible; }
    std::optional<WindowRect> rect() const override { return window_rect; }
    std::uint32_t dpi() const override { return 96; }
};

// One overlay with its window, status and log capture. What earlier checks logged and when is
// remembered in d, so calls to check_at build on each other and are made in rising time order. The
// result tells whether a record was written.
struct StatusFixture {
    OverlayDiagnostics d{t0, 3};
    FakeWindow window;
    OverlayStatus status;
    base::log::Capture capture;
    bool check_at(seconds at) { return log_overlay_status(d, window, status, t0 + at); }
};

// The first check writes even though nothing has happened, and has no interval to show yet, hence
// None. From then on a check must be both due, 30 s after the last one, and have something to
// report.
TEST(OverlayStatusCheck, QuietHiddenOverlayIsLoggedOnceThenNotAgain) {
    StatusFixture f;
    EXPECT_TRUE(f.check_at(seconds(0)));
    const auto first = diagnostics_lines(f.capture);
    ASSERT_EQ(first.size(), 1u);
    // rfind with position 0 can match only at the start, which makes this a prefix test. The rest
    // of the record is left open.
    EXPECT_EQ(first[0].message.rfind("[cursor] Overlay diagnostics pid=3 interval_ms=None status=OverlayStatus { ", 0),
              0u)
        << first[0].message;
    // No frame has been drawn yet, so there is no opacity to show.
    EXPECT_NE(first[0].message.find(" opacity_percent=None "), std::string::npos);
    EXPECT_FALSE(f.check_at(seconds(29))) << "not due yet";
    EXPECT_FALSE(f.check_at(seconds(30))) << "due, but nothing to say";
    EXPECT_FALSE(f.check_at(seconds(600)));
    EXPECT_EQ(diagnostics_lines(f.capture).size(), 1u);
}

// A failed draw brings the next check forward from 30 s to 5 s: 4 s is still too early and 5 s
// writes. That record reports the failure, and with no new one the wait returns to 30 s, so the
// following check falls at 5 + 30 = 35 s.
TEST(OverlayStatusCheck, FailureShortensTheIntervalAndShowsItsCode) {
    StatusFixture f;
    f.check_at(seconds(0));
    record_draw(f.d, -2147467259, milliseconds(3), 1.0);  // E_FAIL
    EXPECT_FALSE(f.check_at(seconds(4)));
    EXPECT_TRUE(f.check_at(seconds(5)));
    const auto lines = diagnostics_lines(f.capture);
    const std::string& record = lines.back().message;
    EXPECT_NE(record.find(" interval_ms=Some(5000) "), std::string::npos) << record;
    EXPECT_NE(record.find("draw_failures: 1, max_draw_ms: 3, "), std::string::npos) << record;
    EXPECT_NE(record.find("last_win32_error: Some(-2147467259) }"), std::string::npos) << record;
    // No new problem: the next check waits 30 s again.
    record_pointer_read(f.d, Point{1, 1});
    record_pointer_read(f.d, Point{2, 1});  // a move, so the quiet rule would write
    // Five seconds after the last record would be enough under the short interval. The refusal
    // shows that the old failure no longer counts, even with a pointer move waiting to be
    // reported.
    EXPECT_FALSE(f.check_at(seconds(10)));
    EXPECT_TRUE(f.check_at(seconds(35)));
}

// The checks at 30 s and 90 s are due but find nothing new, so they stay silent. At 120 s the time
// since the last written record is long enough to write one anyway, which a hidden overlay doesn't
// get even after 600 s.
TEST(OverlayStatusCheck, ShownOverlayWithNothingNewIsLoggedEveryTwoMinutes) {
    StatusFixture f;
    f.status.overlay_visible = true;
    f.window.visible = true;
    EXPECT_TRUE(f.check_at(seconds(0)));
    EXPECT_FALSE(f.check_at(seconds(30)));
    EXPECT_FALSE(f.check_at(seconds(90)));
    EXPECT_TRUE(f.check_at(seconds(120)));
}

// Each row changes one thing after a first record and tells whether that alone makes the next
// check write. The first row changes nothing and is the control.
TEST(OverlayStatusCheck, WhatMakesAQuietCheckWrite) {
    struct Case {
        const char* name;
        std::function<void(StatusFixture&)> arrange;
        bool writes;
    };
    const std::vector<Case> cases = {
        {"nothing", [](StatusFixture&) {}, false},
        {"hook callbacks", [](StatusFixture& f) { f.d.shared->hook_callbacks = 4; }, true},
        {"frames", [](StatusFixture& f) { record_draw(f.d, std::nullopt, milliseconds(1), 0.5); }, true},
        {"a changed status", [](StatusFixture& f) { f.status.manual_visible = true; }, true},
        {"window shown while the overlay counts as hidden", [](StatusFixture& f) { f.window.visible = true; }, true},
        {"slow hook", [](StatusFixture& f) { f.d.shared->max_hook_us = 250'000; }, true},
        {"long tick gap",
         [](StatusFixture& f) {
             // A gap needs two ticks, and these lie 250 ms apart.
             tick_started(f.d, t0 + seconds(31));
             tick_started(f.d, t0 + seconds(31) + milliseconds(250));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StatusFixture f;
        // The first check writes whatever the state, so it must be used up here or every row would
        // pass as writing. The one at 40 s is then past the 30 s interval.
        f.check_at(seconds(0));
        c.arrange(f);
        EXPECT_EQ(f.check_at(seconds(40)), c.writes);
    }
}

TEST(OverlayStatusCheck, WindowAwayFromWhereTheTickPutItIsReported) {
    StatusFixture f;
    f.status.overlay_visible = true;
    f.window.visible = true;
    f.check_at(seconds(0));
    // Stores (100, 200) as the expected corner. The window reports (103, 195), off by 3 px across
    // and 5 px down the axes, and the record shows 5 rather than the sum 8.
    record_window_move(f.d, Point{100, 200}, std::nullopt);
    f.d.activity = {};  // no move counted, only the expected position
    f.window.window_rect = WindowRect{103, 195, 131, 223};
    EXPECT_TRUE(f.check_at(seconds(30)));
    EXPECT_NE(diagnostics_lines(f.capture).back().message.find(" window_offset_px=Some(5) "), std::string::npos);
}

// Halves round up, so 0.555 gives 56 and 0.005 gives 1. The result is limited by the range of a
// byte and not by 100: 2.56 would be 256 and becomes 255, while negative values become 0.
TEST(OverlayDiagnostics, OpacityPercent) {
    struct Case {
        double opacity;
        std::uint8_t percent;
    };
    const std::vector<Case> cases = {{0.555, 56}, {0.005, 1}, {1.0, 100}, {2.56, 255}, {-1.0, 0}, {0.0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opacity);
        EXPECT_EQ(opacity_to_percent(c.opacity), c.percent);
    }
}

// Four ticks make three gaps of 3, 17 and 1 ms. The longest is kept, so the short one at the end
// doesn't replace it.
TEST(OverlayDiagnostics, TickStartCountsProgressAndLongestGap) {
    OverlayDiagnostics d(t0, 1);
    tick_started(d, t0);
    tick_started(d, t0 + milliseconds(3));
    tick_started(d, t0 + milliseconds(20));
    tick_started(d, t0 + milliseconds(21));
    EXPECT_EQ(d.shared->progress.load(), 4u);
    EXPECT_EQ(d.activity.max_tick_gap_ms, 17u);
    EXPECT_EQ(d.shared->current_stage(), OverlayStage::Tick);
}

TEST(OverlayDiagnostics, FrameSampleRecord) {
    OverlayDiagnostics d(t0, 5);
    FakeWindow window;
    window.visible = true;
    window.window_rect = WindowRect{10, 20, 42, 52};
    record_draw(d, std::nullopt, milliseconds(2), 0.9);
    base::log::Capture capture;
    // The skin path is cut down to its file name in the record. The opacity of 90 comes from the
    // draw recorded above, and the size is worked out from the rectangle: 42 - 10 by 52 - 20.
    log_frame_sample(d, window, "C:\\skins\\pack\\normal.png", "LeftPress", true, false, "LayeredFrameSample { }");
    const auto lines = diagnostics_lines(capture);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message,
              "[cursor] Layered frame sample pid=5 skin=Some(\"normal.png\") mouse_event=LeftPress click_effect=true "
              "returned_from_native=false opacity_percent=Some(90) sample=LayeredFrameSample { } "
              "window_rect_px=Some((10, 20, 42, 52)) window_size_px=Some((32, 32)) window_dpi=96 hwnd_visible=true");
    EXPECT_EQ(d.shared->current_stage(), OverlayStage::SampleWindow);
}

}  // namespace
}  // namespace system_cursor::diagnostics
