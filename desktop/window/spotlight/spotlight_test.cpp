// The spotlight's portable half: slot rules, animation, the tick's decisions, the close's
// bookkeeping and the Alt+wheel resize.

#include "desktop/window/spotlight/spotlight.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::spotlight {
namespace {

using std::chrono::milliseconds;

TEST(SpotlightAnimation, FactorsFollowTheCurves) {
    struct Case {
        std::uint64_t ms;
        float opening, closing;
    };
    // The values follow cubic curves. Opening is 1 - (1 - t/340)^3, so 170 ms gives 1 - 0.5^3 =
    // 0.875; closing is (1 - t/280)^3, so 140 ms gives 0.5^3 = 0.125. Past their ends the factors
    // stay at 1 and 0.
    const Case cases[] = {
        {0, 0.0f, 1.0f},         {170, 0.875f, 0.0606323f}, {140, 0.7964584f, 0.125f},
        {280, 0.9945044f, 0.0f}, {340, 1.0f, 0.0f},         {5000, 1.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_NEAR(open_factor(c.ms), c.opening, 1e-5f) << c.ms;
        EXPECT_NEAR(close_factor(c.ms), c.closing, 1e-5f) << c.ms;
    }
    // Parts of a millisecond are cut off, not rounded: 170.999 ms counts as 170.
    EXPECT_EQ(whole_ms(milliseconds(170) + std::chrono::microseconds(999)), 170u);
}

// Drives one WindowLogic with made-up times, given in milliseconds after its opening at t0. The
// logic reads params through a callback, so a test can change a setting between two ticks, and it
// shares the request flag through which a close is asked for from outside. Members are initialised
// in declaration order, so t0 and request must stay above logic.
struct Ticks {
    Clock::time_point t0 = Clock::time_point{} + std::chrono::hours(1);
    std::shared_ptr<std::atomic<bool>> request = std::make_shared<std::atomic<bool>>(false);
    WindowLogic logic{t0, request};
    Params params{200, 0.5f, LensShape::Circle};
    TickResult at(std::uint64_t ms, std::optional<Point> p = Point{10, 10}, bool escape = false) {
        return logic.tick(t0 + milliseconds(ms), p, escape, [this] { return params; });
    }
};

TEST(SpotlightTick, GrowsInThenDrawsOnlyWhenThePointerMoves) {
    Ticks t;
    auto first = t.at(170);
    ASSERT_TRUE(first.draw);
    // Size and opacity are both scaled by the opening factor at 170 ms: 200 x 0.875 = 175 and 0.5
    // x 0.875 = 0.4375.
    EXPECT_NEAR(first.draw->radius, 175.0f, 1e-3f);
    EXPECT_NEAR(first.draw->alpha, 0.4375f, 1e-5f);
    EXPECT_FLOAT_EQ(first.draw->cx, 10.0f);
    // The grow-in ends at full size, drawn once; then, the pointer still, nothing more.
    auto grown = t.at(340);
    ASSERT_TRUE(grown.draw);
    EXPECT_FLOAT_EQ(grown.draw->radius, 200.0f);
    EXPECT_FALSE(t.at(348).draw);
    auto moved = t.at(356, Point{-5, 700});
    ASSERT_TRUE(moved.draw);
    EXPECT_FLOAT_EQ(moved.draw->radius, 200.0f);
    EXPECT_FLOAT_EQ(moved.draw->alpha, 0.5f);
    EXPECT_FLOAT_EQ(moved.draw->cy, 700.0f);
    EXPECT_FALSE(t.at(372, Point{-5, 700}).draw);
    // A pointer that cannot be read draws nothing and keeps the last position.
    EXPECT_FALSE(t.at(388, std::nullopt).draw);
    EXPECT_EQ(t.logic.last_pointer(), (Point{-5, 700}));
    // The shape is read when drawing.
    t.params.shape = LensShape::Rectangle;
    auto shaped = t.at(404, Point{1, 1});
    ASSERT_TRUE(shaped.draw);
    EXPECT_EQ(shaped.draw->shape, LensShape::Rectangle);
}

TEST(SpotlightTick, EscapeShrinksItAndTheFirstTickAt280MsFinishesOnce) {
    Ticks t;
    // Past the 340 ms grow-in, so the shrink below starts from full size.
    t.at(400);
    EXPECT_FALSE(t.at(1000, Point{10, 10}, true).finish_close);  // closing starts at 1000
    EXPECT_TRUE(t.logic.closing());
    auto half = t.at(1140);
    ASSERT_TRUE(half.draw);
    EXPECT_NEAR(half.draw->radius, 25.0f, 1e-3f);  // 200 x 0.125
    // 279 ms into the close is 1 ms short of its end. The next tick, at 296 ms, is the first one
    // past it and reports the finish.
    EXPECT_FALSE(t.at(1279).finish_close);
    auto done = t.at(1296);
    EXPECT_TRUE(done.finish_close);
    // Ticks that still arrive before the destroy ask for nothing.
    auto after = t.at(1312, Point{99, 99});
    EXPECT_FALSE(after.finish_close);
    EXPECT_FALSE(after.draw);
}

TEST(SpotlightTick, ARequestIsTakenOnceAndEscapeWhileClosingChangesNothing) {
    Ticks t;
    t.request->store(true);
    t.at(50);
    // Taking the request clears the shared flag, so one request cannot start two closes.
    EXPECT_FALSE(t.request->load());
    EXPECT_TRUE(t.logic.closing());
    // A second request or Escape during the close does not restart it.
    t.request->store(true);
    t.at(200, Point{10, 10}, true);
    // Had the close restarted at 200 it would end at 480, so a finish at 330 shows that the first
    // start was kept.
    EXPECT_TRUE(t.at(330).finish_close);  // 280 ms after 50
}

// The timer runs while a tick has work and stops at rest: the tick says which.
TEST(SpotlightTick, BusyWhileItAnimatesMovesOrClosesAndIdleAtRest) {
    Ticks t;
    struct Step {
        std::uint64_t ms;
        Point pointer;
        bool busy;
        bool draws;
        const char* what;
    };
    // At 330 the grow-in still lacks 10 ms, so the tick at 346 is the first to see full size and
    // has to draw it. Only the tick after that finds nothing to do. A new pointer position makes a
    // single tick busy, and the same position again is rest.
    const Step steps[] = {
        {16, {10, 10}, true, true, "growing in"},
        {330, {10, 10}, true, true, "still growing in"},
        {346, {10, 10}, true, true, "the last, full-size frame"},
        {362, {10, 10}, false, false, "at rest"},
        {378, {40, 10}, true, true, "moved"},
        {394, {40, 10}, false, false, "at rest again"},
    };
    for (const auto& step : steps) {
        const auto out = t.at(step.ms, step.pointer);
        EXPECT_EQ(out.busy, step.busy) << step.what;
        EXPECT_EQ(out.draw.has_value(), step.draws) << step.what;
    }
    // A close request on a tick after a long rest: busy through the shrink, finished at the end.
    t.request->store(true);
    // The shrink is timed from the tick that takes the request, not from the last activity, so it
    // runs from 5000 to exactly 5280.
    EXPECT_TRUE(t.at(5000).busy);
    EXPECT_TRUE(t.at(5100).busy);
    const auto done = t.at(5280);
    EXPECT_TRUE(done.finish_close);
    EXPECT_FALSE(t.at(5296).busy);
}

TEST(SpotlightTick, ASettingChangedAtRestIsDrawnWithoutAMove) {
    Ticks t;
    t.at(400);
    ASSERT_FALSE(t.at(416).draw);
    struct Change {
        const char* what;
        void (*apply)(Params&);
    };
    // Each change is drawn once on the next tick although the pointer stays put, and the tick
    // after it draws nothing. The changes add up because params is not reset between them, which
    // is why the radius is still 300 at the move that follows the loop.
    const Change changes[] = {
        {"size", [](Params& p) { p.size = 300; }},
        {"opacity", [](Params& p) { p.alpha = 0.8f; }},
        {"shape", [](Params& p) { p.shape = LensShape::Rectangle; }},
    };
    std::uint64_t ms = 432;
    for (const auto& c : changes) {
        c.apply(t.params);
        const auto out = t.at(ms += 16);
        ASSERT_TRUE(out.draw) << c.what;
        EXPECT_TRUE(out.busy) << c.what;
        EXPECT_FALSE(t.at(ms += 16).draw) << c.what;
    }
    EXPECT_FLOAT_EQ(t.at(ms += 16, Point{0, 0}).draw->radius, 300.0f);
    // A frame that did not reach the window is drawn again on the next tick.
    t.logic.redraw();
    EXPECT_TRUE(t.at(ms += 16, Point{0, 0}).draw);
}

// A global because record_wake is a plain function with nowhere else to keep its record; the test
// that reads it empties it first.
std::vector<Handle> g_woken;
void record_wake(Handle h) {
    g_woken.push_back(h);
}

TEST(SpotlightSlot, RequestsWakeTheOpenWindowButNeverAClaimOrAnEmptySlot) {
    g_woken.clear();
    State s;
    s.waker.store(&record_wake);
    wake(s);  // empty slot
    EXPECT_EQ(claim_or_request_close(s), Toggle::opening);
    wake(s);
    EXPECT_EQ(claim_or_request_close(s), Toggle::closing);  // asked while still opening
    EXPECT_TRUE(g_woken.empty());
    ASSERT_TRUE(store_opened(s, 0x40));
    wake(s);
    EXPECT_EQ(claim_or_request_close(s), Toggle::closing);
    EXPECT_EQ(close_spotlight_if_open(s), base::Result<bool>(true));
    // One wake each from the direct call, the toggle that asks for a close and the close-if-open.
    // The earlier calls, on the empty slot and on the bare claim, had no handle to wake.
    EXPECT_EQ(g_woken, (std::vector<Handle>{0x40, 0x40, 0x40}));
}

TEST(SpotlightSlot, ToggleClaimsOnceAndAsksAnOpenOneToClose) {
    State s;
    s.close_requested->store(true);
    EXPECT_EQ(claim_or_request_close(s), Toggle::opening);
    EXPECT_FALSE(s.close_requested->load());  // an old request does not close the new window
    EXPECT_EQ(claim_or_request_close(s), Toggle::closing);  // still opening: asked to close
    EXPECT_TRUE(s.close_requested->load());
    EXPECT_TRUE(store_opened(s, 0x1234));
    EXPECT_EQ(s.window, Handle{0x1234});
    // The slot holds a window now and no longer a claim, so a second handle is refused and the
    // first one stays.
    EXPECT_FALSE(store_opened(s, 0x5678));
    release_claim(s);  // not a claim any more: the handle stays
    EXPECT_EQ(s.window, Handle{0x1234});
    // Clearing needs the matching handle, so news of another window cannot empty this slot.
    EXPECT_FALSE(clear_if_holds(s, 0x9999));
    EXPECT_TRUE(clear_if_holds(s, 0x1234));
    EXPECT_FALSE(s.window);
    EXPECT_EQ(claim_or_request_close(s), Toggle::opening);
    release_claim(s);  // a failed opening leaves the slot empty
    EXPECT_FALSE(s.window);
}

// Eight threads race for one empty slot. Looking at the slot and claiming it must be one step, or
// two threads could both find it empty and both open a window. Twenty rounds give such a race more
// chances to show.
TEST(SpotlightSlot, TogglersOnManyThreadsOpenExactlyOne) {
    for (int round = 0; round < 20; ++round) {
        State s;
        std::atomic<int> opened{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i)
            threads.emplace_back([&] { opened += claim_or_request_close(s) == Toggle::opening; });
        for (auto& th : threads) th.join();
        ASSERT_EQ(opened.load(), 1);
    }
}

TEST(SpotlightSlot, CloseIfOpenAnswersAndSetsTheFlagsOnlyWhenOpen) {
    State s;
    auto none = close_spotlight_if_open(s);
    // The result itself says that the call worked; the bool inside it says whether a window was
    // open.
    ASSERT_TRUE(none);
    EXPECT_FALSE(*none);
    EXPECT_FALSE(s.return_focus_to_settings.load());
    EXPECT_FALSE(s.close_requested->load());
    // Puts a handle straight into the slot, which stands for an open window without going through
    // a claim.
    s.window = Handle{42};
    auto open = close_spotlight_if_open(s);
    ASSERT_TRUE(open);
    EXPECT_TRUE(*open);
    EXPECT_TRUE(s.return_focus_to_settings.load());
    EXPECT_TRUE(s.close_requested->load());
}

// Writes each effect down as text in call order, so a test can compare which effects ran, with
// which handle and in what sequence, without a real window.
struct RecordingEffects final : Effects {
    std::vector<std::string> calls;
    void hide(Handle h) override { calls.push_back("hide " + std::to_string(h)); }
    void destroy(Handle h) override { calls.push_back("destroy " + std::to_string(h)); }
    void schedule_restore_guide_focus() override { calls.push_back("focus"); }
    void end_trial(std::uint64_t trial) override {
        calls.push_back("end trial " + std::to_string(trial));
    }
};

TEST(SpotlightClose, FinishClearsOnlyItsOwnSlotAndGivesFocusBackOnce) {
    base::log::Capture quiet;
    State s;
    s.window = Handle{7};
    s.return_focus_to_settings = true;
    RecordingEffects fx;
    finish_close(s, 7, 3, fx);
    EXPECT_FALSE(s.window);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"hide 7", "destroy 7", "end trial 3", "focus"}))
        << "the try-out the window was opened for";
    // The teardown that follows only logs.
    on_spotlight_destroyed(s, 7, fx);
    // The finish has emptied the slot, so the teardown of 7 matches nothing and the focus is not
    // given back a second time.
    EXPECT_EQ(fx.calls.size(), 4u);

    // A slot that already holds a newer window is left alone, by the finish and by the teardown.
    State other;
    other.window = Handle{8};
    other.return_focus_to_settings = true;
    RecordingEffects fx2;
    // The slot holds 8, so finishing 7 must not clear it, yet window 7 is still hidden and
    // destroyed and the focus still goes back. With trial 0 no end of a trial is recorded.
    finish_close(other, 7, 0, fx2);
    EXPECT_EQ(other.window, Handle{8});
    on_spotlight_destroyed(other, 7, fx2);
    EXPECT_EQ(other.window, Handle{8});
    EXPECT_EQ(fx2.calls, (std::vector<std::string>{"hide 7", "destroy 7", "focus"}));
}

TEST(SpotlightClose, ATeardownOfAnOpenWindowDoesTheBookkeeping) {
    base::log::Capture log;
    State s;
    s.window = Handle{9};
    s.return_focus_to_settings = true;
    RecordingEffects fx;
    // No finish ran first, so the slot still holds 9 and the teardown itself has to clear it and
    // give the focus back. It asks for no hide or destroy, since the window is already going away.
    on_spotlight_destroyed(s, 9, fx);
    EXPECT_FALSE(s.window);
    EXPECT_EQ(fx.calls, (std::vector<std::string>{"focus"}));
    EXPECT_TRUE(log.contains("drop app"));
}

// Gives each test its own settings directory, named after the random seed and the test so that two
// tests do not share a stored record.
class SpotlightWheel : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("spotlight_wheel_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Leftovers of an earlier run with the same name would otherwise look like a stored
        // record.
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
        stores = std::make_unique<shell::StoreCollection>(dir);
    }
    void TearDown() override {
        // The collection works on files in the directory, so it is released before the directory
        // is deleted.
        stores.reset();
        std::filesystem::remove_all(dir);
    }
    // Reads back what the wheel handler saved. The record is text held in a JSON string, so it is
    // parsed in a second step; nullopt means that no such string was stored.
    std::optional<config::SpotlightConfig> stored() {
        auto store = stores->open(config::kFileName);
        auto value = (*store)->get("spotlight");
        if (!value || !value->is_string()) return std::nullopt;
        return config::spotlight_from_text(value->get<std::string>());
    }
    std::filesystem::path dir;
    std::unique_ptr<shell::StoreCollection> stores;
};

TEST_F(SpotlightWheel, AltWithANotchResizesWithinBoundsAndStoresSizeAndOpacity) {
    struct Case {
        float from;
        std::int16_t delta;
        float want;
    };
    // The size changes by 24 for each 120 of delta, in proportion: 60 adds 12, and -240 takes 48
    // off 400. The result is then held within 100 to 800, so 790 + 24 = 814 becomes 800 and 110 -
    // 24 = 86 becomes 100.
    const Case cases[] = {
        {200, 120, 224}, {790, 120, 800}, {110, -120, 100}, {200, 60, 212}, {400, -240, 352}};
    for (const auto& c : cases) {
        State s;
        s.size.set(c.from);
        s.opacity.set(65);
        auto got = handle_wheel(s, *stores, c.delta, true);
        ASSERT_TRUE(got) << c.from;
        EXPECT_FLOAT_EQ(*got, c.want);
        EXPECT_FLOAT_EQ(s.size.get(), c.want);
        auto record = stored();
        ASSERT_TRUE(record);
        EXPECT_FLOAT_EQ(record->size, c.want);
        // The opacity was set only in the state, so finding it in the record shows that a resize
        // saves it together with the size.
        EXPECT_FLOAT_EQ(record->opacity, 65.0f);
    }
}

TEST_F(SpotlightWheel, WithoutAltOrWithShortcutsOffNothingChanges) {
    State s;
    s.size.set(200);
    EXPECT_FALSE(handle_wheel(s, *stores, 120, false));
    EXPECT_FLOAT_EQ(s.size.get(), 200.0f);
    EXPECT_FALSE(stored());
    // The stored size is made to differ from the state's 200, so a handler that copied either
    // value over the other would be noticed.
    config::update_spotlight_config(*stores, [](config::SpotlightConfig& c) {
        c.wheel_shortcuts = false;
        c.size = 300;
    });
    EXPECT_FALSE(handle_wheel(s, *stores, 120, true));
    EXPECT_FLOAT_EQ(s.size.get(), 200.0f);
    EXPECT_FLOAT_EQ(stored()->size, 300.0f);
}

TEST(SpotlightWindow, AttributesCoverTheMonitorWithoutFrameOrTaskbarEntry) {
    // The values are width, height, x and y. A monitor to the left of the primary one has a
    // negative x, which must keep its sign.
    const auto a = window_attributes({1920, 1080, -1920, 0});
    EXPECT_EQ(a.label, "spotlight");
    EXPECT_EQ(a.title, "Tamberlo鼠标助手");
    EXPECT_EQ(a.width, 1920u);
    EXPECT_EQ(a.height, 1080u);
    EXPECT_EQ(a.x, -1920);
    EXPECT_EQ(a.y, 0);
    EXPECT_TRUE(a.visible && a.transparent && a.always_on_top && a.skip_taskbar && a.focus);
    EXPECT_FALSE(a.decorations || a.shadow || a.resizable);
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::spotlight
