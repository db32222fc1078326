// The full-screen zoom's portable half: session starts, the settings, the preview's decisions and
// maths, the opening handshake and the close with its restore wait, against a fake environment
// whose clock answers every wait at once.

#include "desktop/window/screenzoom/screenzoom.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "desktop/window/overlay/overlay_port.h"
#include "desktop/window/screenzoom/screenzoom_test_support.h"
#include "desktop/window/screenzoom/screenzoom_tools.h"
#include "shell/app.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

using shell::RecvTimeoutError;
using std::chrono::milliseconds;
using test_support::FakeEnv;
using test_support::Zoom;

// ---- sessions

TEST(ScreenZoomSession, StartsGiveIdsFromOneAndRefusalsTakeNone) {
    // Walks one zoom through a pending id, an installed preview window and a canvas link that
    // outlives the window. Each of the three alone makes is_active true and refuses a new start.
    Zoom z;
    EXPECT_FALSE(is_active(z.state));
    auto first = begin_session(z.state);
    ASSERT_EQ(first, 1u);
    EXPECT_TRUE(is_active(z.state));  // pending alone counts
    EXPECT_FALSE(begin_session(z.state)) << "a pending session blocks a second start";

    setup_finished(z.state);
    preview_installed(z.state, 77, 1);
    EXPECT_FALSE(begin_session(z.state)) << "a live session blocks a start";
    EXPECT_TRUE(is_active(z.state));
    preview_released(z.state);
    EXPECT_FALSE(is_active(z.state));

    z.link(1, 2, false);
    EXPECT_TRUE(is_active(z.state)) << "an unacknowledged restore keeps the zoom active";
    EXPECT_FALSE(begin_session(z.state));
    z.state.canvas_link.reset();

    // Three starts were refused above, yet the next id is 2. The flag is set by hand to show that
    // a start resets it; left set, it would cancel the new session's handshake.
    z.state.closing = true;
    EXPECT_EQ(begin_session(z.state), 2u) << "refused starts consumed no id";
    EXPECT_FALSE(z.state.closing.load()) << "a start clears the close of the last session";
}

TEST(ScreenZoomSession, SchedulingFailureLeavesTheZoomIdleWithAWarning) {
    Zoom z;
    base::log::Capture log;
    z.env->schedule_fails = true;
    start_from_tutorial(z.state);
    EXPECT_EQ(z.state.pending_session.load(), 0u);
    EXPECT_FALSE(is_active(z.state));
    EXPECT_TRUE(log.contains(
        "[screenzoom] could not schedule preview: session=1, error=the main loop has ended"));

    z.env->schedule_fails = false;
    start_from_tutorial(z.state);
    // The failed start had already used id 1, so unlike a refused start it costs a number.
    EXPECT_EQ(z.env->scheduled, std::vector<std::uint64_t>{2})
        << "the tutorial's start skips the handshake";
    EXPECT_TRUE(z.env->emitted.empty());
}

// ---- settings

class ScreenZoomSettings : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("screenzoom_settings_" +
               std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir);
    }
    void TearDown() override { std::filesystem::remove_all(dir); }
    Settings read(const std::string& text) {
        // The previous case's file goes first, so an empty text means no store file at all. The
        // temporary stream closes with its statement, before the StoreCollection opens the file.
        std::filesystem::remove(dir / kStoreFile);
        if (!text.empty()) std::ofstream(dir / kStoreFile) << text;
        shell::StoreCollection stores(dir);
        return read_settings(&stores);
    }
    std::filesystem::path dir;
};

TEST_F(ScreenZoomSettings, StoreValuesAreReadWithDefaultsAndBounds) {
    using M = ScreenZoomMode;
    struct Case {
        const char* text;
        Settings want;
    };
    // A wrong type, an unknown mode name or unreadable text gives the defaults. Finite scales are
    // held between 1 and 5, so 0.5 gives 1 and 12 gives 5. 1e400 does not fit a double and gives
    // the default 2 instead of the upper bound.
    const Case cases[] = {
        {"", {M::Normal, 2.0, true}},
        {R"({"mode":"realtime","scale":3,"smooth":false})", {M::Realtime, 3.0, false}},
        {R"({"mode":"Realtime"})", {M::Normal, 2.0, true}},
        {R"({"mode":"normal","scale":2.75})", {M::Normal, 2.75, true}},
        {R"({"smooth":"true","scale":"3"})", {M::Normal, 2.0, true}},
        {R"({"scale":0.5})", {M::Normal, 1.0, true}},
        {R"({"scale":12})", {M::Normal, 5.0, true}},
        {R"({"scale":1e400})", {M::Normal, 2.0, true}},
        {"not json at all", {M::Normal, 2.0, true}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.want) << c.text;
    EXPECT_EQ(read_settings(nullptr), Settings{});
}

TEST(ScreenZoomSettingsScale, NonFiniteScalesGiveTwo) {
    // Must be caught before any clamp: comparisons with NaN are false, so a plain clamp would let
    // it through into the view's arithmetic.
    EXPECT_EQ(clamp_scale(std::numeric_limits<double>::quiet_NaN()), 2.0);
    EXPECT_EQ(clamp_scale(-std::numeric_limits<double>::infinity()), 2.0);
    EXPECT_EQ(clamp_scale(4.5), 4.5);
}

// ---- the preview's decisions

struct Preview {
    Clock::time_point t = Clock::time_point{} + std::chrono::hours(1);
    PreviewLogic logic;
    // Session 7 on a monitor whose origin is (-1920, 0), left of the primary one. The pointer is
    // counted from the monitor's own corner, so a result that mixes up the two origins shows at
    // once.
    explicit Preview(Settings s = {}, PointF p = {960, 540})
        : logic(7, s, p, 1920, 1080, -1920, 0, 1920, 1080) {}
    // Time moves on by 16 ms before the logic sees it; the throttle counts in the tests below rest
    // on that step.
    TickOutput tick(bool escape = false, std::optional<PointF> pointer = std::nullopt,
                    bool closing = false) {
        t += milliseconds(16);
        return logic.tick(closing, escape, pointer, t);
    }
};

TEST(ScreenZoomPreview, OpeningRunsTenEqualStepsOrJumpsWithoutSmoothing) {
    Preview p;
    auto first = p.tick();
    EXPECT_TRUE(first.show) << "the frozen preview is shown as the opening begins";
    EXPECT_FALSE(first.opened);
    std::vector<double> zooms{p.logic.zoom()};
    std::vector<int> opened_at;
    for (int i = 0; i < 12; ++i) {
        auto out = p.tick();
        EXPECT_FALSE(out.show);
        zooms.push_back(p.logic.zoom());
        if (out.opened) opened_at.push_back(i + 1);
    }
    // Opening from 1 to 2 takes (2 - 1) / 10 = 0.1 a tick, so entry 0 is 1.1 and entry 9, the
    // tenth tick in all, is 2.0. Sums of 0.1 are not exact, hence the tolerance.
    for (int i = 0; i < 10; ++i) EXPECT_NEAR(zooms[i], 1.1 + 0.1 * i, 1e-9) << i;
    EXPECT_DOUBLE_EQ(zooms[12], 2.0);
    EXPECT_EQ(p.logic.animation_target(), 1.0) << "reached: no opening pending";
    EXPECT_EQ(opened_at, std::vector<int>{9}) << "said once, on the tick that reaches 2";

    Preview jump({ScreenZoomMode::Normal, 2.0, false});
    EXPECT_TRUE(jump.tick().opened);
    EXPECT_EQ(jump.logic.zoom(), 2.0);
    EXPECT_FALSE(jump.tick().opened);

    Preview none({ScreenZoomMode::Normal, 1.0, true});
    auto out = none.tick();
    EXPECT_FALSE(out.show);
    EXPECT_FALSE(out.opened) << "no opening ran";
    EXPECT_EQ(none.logic.zoom(), 1.0) << "nothing to open to: the zoom stays at 1";
}

TEST(ScreenZoomPreview, FramesAreDrawnOnlyWhenSomethingChanged) {
    Preview p({ScreenZoomMode::Normal, 2.0, false});
    auto opened = p.tick();
    ASSERT_TRUE(opened.draw);
    // Left, top, right and bottom of the part shown. At zoom 2 it is 1920 / 2 = 960 wide and 540
    // high around the pointer: 960 - 480 = 480 to 1440, and 540 - 270 = 270 to 810.
    EXPECT_EQ(*opened.draw, (SourceRectF{480, 270, 1440, 810}));
    for (int i = 0; i < 5; ++i) EXPECT_FALSE(p.tick().draw) << "pointer still: nothing drawn";
    p.logic.on_mouse_move({960, 540});
    EXPECT_FALSE(p.tick().draw) << "a move to where the pointer already is draws nothing";
    p.logic.on_mouse_move({0, 0});
    auto moved = p.tick();
    ASSERT_TRUE(moved.draw);
    EXPECT_EQ(*moved.draw, (SourceRectF{0, 0, 960, 540}));
}

TEST(ScreenZoomPreview, WheelRoundsAndClampsAndEndsTheOpening) {
    struct Case {
        double from;
        std::int32_t delta;
        double want;
    };
    // A delta of 120 is one wheel notch and changes the zoom by 0.1, so 60 gives 0.05. The result
    // is rounded to three decimals (a delta of 1 gives 2.00083, kept as 2.001) and held between 1
    // and 5: 4.98 + 1.0 ends at 5, and 1.2 - 0.4 ends at 1.
    const Case cases[] = {{1.95, 120, 2.05}, {4.98, 1200, 5.0}, {1.2, -480, 1.0},
                          {2.0, 60, 2.05},   {2.0, -120, 1.9},  {2.0, 1, 2.001}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(wheel_zoom(c.from, c.delta), c.want) << c.from << " " << c.delta;

    Preview p;
    p.tick();
    p.tick();  // 1.2, opening to 2
    ASSERT_TRUE(p.logic.on_wheel(120));
    EXPECT_DOUBLE_EQ(p.logic.zoom(), 1.3);
    EXPECT_EQ(p.logic.animation_target(), 1.0);
    // The step for the way back is set anew from the wheel's value: (1.3 - 1) / 10 = 0.03.
    EXPECT_DOUBLE_EQ(p.logic.zoom_step(), 0.03);
    EXPECT_FALSE(p.tick().opened) << "an opening the wheel ended never reaches its zoom";
    EXPECT_DOUBLE_EQ(p.logic.zoom(), 1.3) << "the wheel's value ends the opening";

    Preview realtime({ScreenZoomMode::Realtime, 2.0, true});
    EXPECT_FALSE(realtime.logic.on_wheel(120));
    EXPECT_EQ(realtime.logic.zoom(), 1.0);
}

TEST(ScreenZoomPreview, EscapeAndRightClickZoomOutThenClose) {
    struct Case {
        const char* name;
        bool escape;  // else a right click
        bool by_key;  // the key message rather than the tick's key poll
        bool want_clear;
    };
    // All three ways out share the same zoom-out and differ in what happens to the ink at the end:
    // Escape clears it, a right click keeps it.
    const Case cases[] = {
        {"escape key message", true, true, true},
        {"escape seen by the tick", true, false, true},
        {"right click", false, true, false},
    };
    for (const auto& c : cases) {
        Preview p;
        for (int i = 0; i < 4; ++i) p.tick();  // 1.4 during the opening
        ASSERT_NEAR(p.logic.zoom(), 1.4, 1e-9);
        // An empty answer means no close yet: the request is noted and later ticks do the zooming
        // out.
        if (c.escape && c.by_key) EXPECT_FALSE(p.logic.on_escape());
        if (!c.escape) EXPECT_FALSE(p.logic.on_right_click());
        int ticks = 0;
        // Takes the first step, 1.4 to 1.3, before the count starts. The loop then sees 1.2, 1.1
        // and 1.0, and its fourth tick closes. An Escape passed in here already steps in this same
        // tick, so all cases give 4.
        TickOutput out = p.tick(c.escape && !c.by_key);
        while (!out.close && ticks < 50) {
            ++ticks;
            out = p.tick();
        }
        EXPECT_TRUE(out.close) << c.name;
        EXPECT_EQ(out.close_clear_ink, c.want_clear) << c.name;
        EXPECT_EQ(ticks, 4) << c.name
                            << ": from 1.4 down in steps of 0.1, closing on the tick after 1.0";
        EXPECT_FALSE(p.tick(false, std::nullopt, true).close)
            << "a closing zoom's tick does nothing";
    }

    Preview waiting;
    waiting.logic.set_waiting_for_canvas(true);
    EXPECT_EQ(waiting.logic.on_escape().value().clear_ink, true)
        << "waiting for the canvas: closes at once";
    EXPECT_EQ(waiting.logic.on_right_click().value().clear_ink, false);

    Preview realtime({ScreenZoomMode::Realtime, 2.0, true});
    EXPECT_FALSE(realtime.logic.on_right_click());
    EXPECT_FALSE(realtime.logic.close_requested()) << "a right click in realtime mode does nothing";
}

TEST(ScreenZoomPreview, RealtimeTransformFollowsThePointerAndStopsAtEdges) {
    struct Case {
        double zoom;
        PointF pointer;
        Transform want;
    };
    // The pointer is counted from the monitor's corner, the result from the desktop's origin. For
    // zoom 2 and (960, 540) the view is 960 by 540 with its corner at 960 - 480 = 480 and 540 -
    // 270 = 270, and -1920 + 480 = -1440. At (1919, 1079) the corner stops at 1920 - 960 = 960, so
    // x is -960.
    const Case cases[] = {
        {2.0, {960, 540}, {2.0f, -1440, 270}},
        {2.0, {0, 0}, {2.0f, -1920, 0}},
        {2.0, {1919, 1079}, {2.0f, -960, 540}},
        {1.0, {500, 500}, {1.0f, -1920, 0}},
        {3.0, {960.9, 540.9}, {3.0f, -1920 + 960 - 320, 540 - 180}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(realtime_transform(c.zoom, -1920, 0, 1920, 1080, c.pointer), c.want)
            << c.pointer.x;
    // A zoom far beyond any stored value keeps a view of one pixel, inside the monitor.
    const auto tiny = realtime_transform(1e12, 0, 0, 1920, 1080, {5000, -5});
    // 1920 / 1e12 would leave a view of no width; with one pixel the last corner is 1920 - 1 =
    // 1919. The pointer's 5000 stops there, and its -5 stops at 0.
    EXPECT_EQ(tiny.x, 1919);
    EXPECT_EQ(tiny.y, 0);

    Preview p({ScreenZoomMode::Realtime, 2.0, false}, {0, 0});
    auto first = p.tick(false, PointF{960, 540});
    EXPECT_FALSE(first.show) << "the realtime window is never shown";
    ASSERT_TRUE(first.transform);
    EXPECT_EQ(*first.transform, (Transform{2.0f, -1440, 270}));
    auto still = p.tick(false, std::nullopt);
    ASSERT_TRUE(still.transform) << "applied on every tick, changed or not";
    EXPECT_FALSE(still.draw);
}

TEST(ScreenZoomPreview, PrewarmIsThrottledAndStopsForAnnotationAndClosing) {
    Preview p;
    int prewarms = 0;
    // The throttle counts from the tick that last sent a view: after 48 ms the next one is still
    // held, after 64 ms it goes. Ticks 0, 4, 8 and 12 therefore send, which gives 4.
    for (int i = 0; i < 13; ++i) {  // 13 ticks of 16 ms, each after a move: at 0, 64, 128, 192 ms
        p.logic.on_mouse_move({double(900 + i), 540});
        if (auto out = p.tick(); out.prewarm_zoom) {
            ++prewarms;
            // While the zoom opens, up to i = 9, the view sent is already the one at 2, not the
            // one in between, such as 1.1 on the first tick.
            EXPECT_EQ(*out.prewarm_zoom, i < 10 ? 2.0 : p.logic.zoom())
                << "the view the zoom heads for";
        }
    }
    EXPECT_EQ(prewarms, 4);
    // A view held back by the throttle stays due (the tick is busy) until it is sent; then the
    // canvas has it and nothing more is sent.
    p.logic.on_mouse_move({950, 540});
    int held = 0;
    // The last view went out on the final tick of the loop above, so this one is held at 16, 32
    // and 48 ms and sent at 64.
    for (auto out = p.tick(); !out.prewarm_zoom; out = p.tick()) {
        ASSERT_TRUE(out.busy);
        ASSERT_LT(++held, 10);
    }
    EXPECT_EQ(held, 3);
    for (int i = 0; i < 4; ++i) {
        const auto out = p.tick();
        EXPECT_FALSE(out.prewarm_zoom) << "the canvas has this view";
        EXPECT_FALSE(out.busy);
    }
    p.logic.set_annotating(true);
    for (int i = 0; i < 8; ++i) EXPECT_FALSE(p.tick().prewarm_zoom);
}

// The timer runs while a tick has work and stops at rest: the tick says which.
TEST(ScreenZoomPreview, BusyWhileItZoomsDrawsOrOwesTheCanvasAViewAndIdleAtRest) {
    Preview p;
    for (int i = 0; i < 10; ++i) EXPECT_TRUE(p.tick().busy) << "zooming in, tick " << i;
    // The zoom has arrived, but the throttle may still hold a view back. The bound of ten turns a
    // tick that stays busy for good into a failure instead of an endless loop.
    int ticks = 0;
    while (p.tick().busy) ASSERT_LT(++ticks, 10) << "the last view reaches the canvas, then rest";
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(p.tick().busy) << "at rest";
    struct Wake {
        const char* what;
        void (*input)(PreviewLogic&);
    };
    // At rest the timer is stopped, so the tick after an input must report work as well as draw. A
    // false answer there would stop the timer while the canvas is still owed the new view.
    const Wake wakes[] = {
        {"move", [](PreviewLogic& l) { l.on_mouse_move({100, 100}); }},
        {"wheel", [](PreviewLogic& l) { (void)l.on_wheel(120); }},
    };
    for (const auto& w : wakes) {
        w.input(p.logic);
        const auto out = p.tick();
        EXPECT_TRUE(out.draw && out.busy) << w.what;
        ticks = 0;
        while (p.tick().busy) ASSERT_LT(++ticks, 10) << w.what;
        EXPECT_FALSE(p.tick().busy) << w.what;
    }
    // Escape (a key message, or raw input handed to the tick) keeps it busy until it closes.
    ASSERT_FALSE(p.logic.on_escape());
    // The wheel above left the zoom at 2.1, so several ticks pass before the close. One that did
    // not report busy would stop the timer half-way, and the close would not come.
    ticks = 0;
    for (auto out = p.tick(); !out.close; out = p.tick()) {
        ASSERT_TRUE(out.busy) << "zooming out, tick " << ticks;
        ASSERT_LT(++ticks, 100);
    }
    // The realtime view follows a pointer it must read: always busy.
    Preview realtime({ScreenZoomMode::Realtime, 2.0, false});
    for (int i = 0; i < 20; ++i) EXPECT_TRUE(realtime.tick(false, PointF{5, 5}).busy);
}

TEST(ScreenZoomPreview, StaleAcknowledgementsAreDropped) {
    Preview p;
    command::ScreenZoomCanvasState link;
    link.session_id = 7;
    link.revision = 3;
    link.view = command::ScreenZoomView{2, 480, 270, 0, 0, -1920, 0, 1};
    auto without_view = link;
    without_view.view.reset();
    auto other_session = link;
    other_session.session_id = 8;
    struct Case {
        const char* name;
        std::uint64_t wparam;
        std::int64_t lparam;
        std::optional<command::ScreenZoomCanvasState> link;
    };
    // Each row differs from the accepted call below. In the second, message and link agree on
    // session 8, so it is the preview's own id, 7, that refuses them.
    const Case stale[] = {
        {"old revision", 7, 2, link},
        {"other session in wParam", 8, 3, other_session},
        {"link of another session", 7, 3, other_session},
        {"link without a view", 7, 3, without_view},
        {"no link", 7, 3, std::nullopt},
        {"negative revision", 7, -1, link},
    };
    for (const auto& c : stale) {
        EXPECT_FALSE(p.logic.accept_ack(c.wparam, c.lparam, c.link)) << c.name;
        EXPECT_FALSE(p.logic.acknowledged_revision()) << c.name;
    }
    EXPECT_TRUE(p.logic.accept_ack(7, 3, link));
    EXPECT_EQ(p.logic.acknowledged_revision(), 3u);
}

// ---- the opening handshake

TEST(ScreenZoomHandshake, DecisionTableSchedulesAsksOrStops) {
    struct Case {
        const char* name;
        bool connected, end_screen, current_page, canvas_visible, trial, answer, answer_empty;
        bool want_scheduled;
        bool want_asked;
        bool want_page;
    };
    // The canvas is asked when it may hold ink in view: it is visible without a show, or it shows
    // the current slide. Otherwise it is not asked, and the open goes ahead or, for a slide the
    // canvas does not show and for the try-out, stops.
    const Case cases[] = {
        {"no show, canvas hidden", false, false, false, false, false, false, false, true, false,
         false},
        {"no show, canvas visible and empty", false, false, false, true, false, true, true, true,
         true, false},
        {"no show, canvas visible with ink", false, false, false, true, false, true, false, false,
         true, false},
        {"show on a slide the canvas shows", true, false, true, false, false, true, true, true,
         true, true},
        {"show on a slide the canvas does not show", true, false, false, true, false, true, true,
         false, false, false},
        {"show on its end screen, canvas hidden", true, true, false, false, false, false, false,
         true, false, false},
        {"tutorial try-out of a canvas tool", false, false, false, false, true, false, false, false,
         false, false},
    };
    for (const auto& c : cases) {
        Zoom z;
        base::log::Capture log;
        z.env->snapshot.connected = c.connected;
        z.env->snapshot.end_screen = c.end_screen;
        z.env->snapshot.session_id = "show-1";
        z.env->snapshot.slide_id = 256;
        z.env->snapshot.page_epoch = 9;
        z.env->current_page = c.current_page;
        z.env->canvas_visible = c.canvas_visible;
        z.env->trial_canvas = c.trial;
        if (c.answer)
            z.env->answer_open = [&, empty = c.answer_empty](const nlohmann::json& request) {
                open_prepared(z.state, "canvas", request["requestId"].get<std::uint64_t>(), empty);
            };
        const auto session = begin_session(z.state).value();
        open_prepared_session(z.state, session);
        EXPECT_EQ(!z.env->scheduled.empty(), c.want_scheduled) << c.name;
        EXPECT_EQ(!z.env->emitted.empty(), c.want_asked) << c.name;
        if (c.want_asked) {
            const auto& request = z.env->emitted.front().second;
            EXPECT_EQ(request["requestId"], 1u) << c.name;
            if (c.want_page)
                EXPECT_EQ(
                    request["page"],
                    (nlohmann::json{{"sessionId", "show-1"}, {"slideId", 256}, {"pageEpoch", 9}}))
                    << c.name;
            else
                EXPECT_TRUE(request["page"].is_null()) << c.name;
            EXPECT_EQ(z.env->waits, std::vector<milliseconds>{kOpenWait}) << c.name;
            EXPECT_FALSE(z.state.pending_open) << c.name << ": the request is gone after the wait";
        }
        // A scheduled open keeps its pending id until the setup ends, so no second start can slip
        // in between. A stopped one has no setup to follow and must clear the id itself, or later
        // starts would be refused.
        if (c.want_scheduled) {
            EXPECT_EQ(z.state.pending_session.load(), session) << c.name << ": the setup clears it";
        } else {
            EXPECT_EQ(z.state.pending_session.load(), 0u) << c.name;
            EXPECT_TRUE(log.contains(
                "[screenzoom] open stopped during preparation: session=1, cancelled=false"))
                << c.name;
        }
    }
}

TEST(ScreenZoomHandshake, UnansweredRequestsTimeOutAndAClosedOneStopsSilently) {
    {
        // Nobody answers, and the fake clock lets the wait run out at once. The log says
        // empty=false: silence is taken as ink being present, so the open stops rather than go
        // ahead over it.
        Zoom z;
        base::log::Capture log;
        z.env->canvas_visible = true;
        open_prepared_session(z.state, begin_session(z.state).value());
        EXPECT_TRUE(
            log.contains("[screenzoom] canvas preparation ACK failed: session=1, request=1, "
                         "error=timed out waiting on channel"));
        EXPECT_TRUE(
            log.contains("[screenzoom] canvas preparation finished: session=1, request=1, "
                         "empty=false, same_page=true"));
        EXPECT_EQ(z.state.pending_session.load(), 0u);
        EXPECT_EQ(begin_session(z.state), 2u) << "the next start works";
    }
    {
        Zoom z;
        base::log::Capture log;
        z.env->canvas_visible = true;
        // The close comes from inside the wait. It logs session 1, so the pending id was still set
        // then, and the stop is marked cancelled=true, where a canvas that reports ink gives
        // false.
        z.env->during_wait = [&] { close_screen_zoom(z.state, true); };
        open_prepared_session(z.state, begin_session(z.state).value());
        EXPECT_FALSE(log.contains("ACK failed")) << "a close ends the wait without a warning";
        EXPECT_TRUE(log.contains("[screenzoom] close requested: session=1, clear_ink=true"));
        EXPECT_TRUE(log.contains(
            "[screenzoom] open stopped during preparation: session=1, cancelled=true"));
        EXPECT_TRUE(z.env->scheduled.empty());
    }
    {
        Zoom z;
        base::log::Capture log;
        z.env->canvas_visible = true;
        // A request that was not sent can get no answer, so the open gives up without starting a
        // wait.
        z.env->emit_fails = true;
        open_prepared_session(z.state, begin_session(z.state).value());
        EXPECT_TRUE(
            log.contains("[screenzoom] canvas preparation failed: session=1, request=1, error=no "
                         "canvas webview"));
        EXPECT_TRUE(z.env->waits.empty());
        EXPECT_EQ(z.state.pending_session.load(), 0u);
    }
}

TEST(ScreenZoomHandshake, AnswersCountOnlyFromTheCanvasForThePendingRequestOnAnUnchangedPage) {
    struct Case {
        const char* name;
        const char* caller;
        std::uint64_t id_offset;  // 0: the pending request's id
        bool slide_changes;
        bool want_scheduled;
    };
    const Case cases[] = {
        {"the canvas, right id", "canvas", 0, false, true},
        {"another window", "toolbar", 0, false, false},
        {"a stale id", "canvas", 1, false, false},
        {"the slide changed meanwhile", "canvas", 0, true, false},
    };
    for (const auto& c : cases) {
        Zoom z;
        base::log::Capture log;
        z.env->snapshot.connected = true;
        z.env->snapshot.session_id = "show";
        z.env->snapshot.slide_id = 1;
        if (c.slide_changes) {
            // The reading of the show after the answer finds slide 2 in place of 1. The answer
            // spoke of slide 1 and says nothing about the one now on screen.
            auto moved = z.env->snapshot;
            moved.slide_id = 2;
            z.env->second_snapshot = moved;
        }
        z.env->answer_open = [&](const nlohmann::json& request) {
            open_prepared(z.state, c.caller,
                          request["requestId"].get<std::uint64_t>() + c.id_offset, true);
        };
        open_prepared_session(z.state, begin_session(z.state).value());
        EXPECT_EQ(!z.env->scheduled.empty(), c.want_scheduled) << c.name;
        if (c.slide_changes) EXPECT_TRUE(log.contains("empty=true, same_page=false")) << c.name;
    }
}

TEST(ScreenZoomHandshake, RequestIdsCountAcrossSessionsAndSkipImmediateOpens) {
    Zoom z;
    z.env->canvas_visible = true;
    std::vector<std::uint64_t> ids;
    // Records the id and sends no answer, so the open times out and clears its pending id. Without
    // that the next begin_session would return nothing and value() would throw.
    z.env->answer_open = [&](const nlohmann::json& r) {
        ids.push_back(r["requestId"].get<std::uint64_t>());
    };
    open_prepared_session(z.state, begin_session(z.state).value());
    z.env->canvas_visible = false;
    open_prepared_session(z.state, begin_session(z.state).value());  // scheduled at once
    setup_finished(z.state);
    z.env->canvas_visible = true;
    open_prepared_session(z.state, begin_session(z.state).value());
    // Session 3 sends request 2: the hidden canvas was not asked in session 2, so that session
    // used no request id.
    EXPECT_EQ(ids, (std::vector<std::uint64_t>{1, 2}));
}

TEST(ScreenZoomHandshake, ACloseBeforeTheRequestIsStoredStopsWithoutAsking) {
    Zoom z;
    base::log::Capture log;
    z.env->canvas_visible = true;
    const auto session = begin_session(z.state).value();
    // Has to follow begin_session, which resets the closing flag. The open finds the flag set
    // before it asks the canvas and clears the pending id, so the zoom ends idle.
    close_screen_zoom(z.state, false);
    open_prepared_session(z.state, session);
    EXPECT_TRUE(z.env->emitted.empty());
    EXPECT_TRUE(log.contains("[screenzoom] close requested: session=1, clear_ink=false"))
        << "the pending id is logged";
    EXPECT_TRUE(log.contains("cancelled=true"));
    EXPECT_FALSE(is_active(z.state));
}

// ---- closing and the restore

TEST(ScreenZoomClose, WithoutALinkOnlyAClearIsAskedFor) {
    Zoom z;
    // Without a link there is no zoom view to undo, so the close succeeds straight away, and a
    // clear goes to the canvas directly instead of as a change event.
    EXPECT_TRUE(close_and_restore(z.state, true));
    EXPECT_EQ(z.env->journal, std::vector<std::string>{"canvas clear exitBrush=true"});
    EXPECT_TRUE(z.env->waits.empty()) << "no link: nothing to wait for";
    z.env->journal.clear();
    EXPECT_TRUE(close_and_restore(z.state, false));
    EXPECT_TRUE(z.env->journal.empty()) << "no link and no clear: nothing sent anywhere";
    EXPECT_TRUE(z.env->emitted.empty());
}

TEST(ScreenZoomClose, ClosingALiveSessionHidesDestroysAndRestores) {
    Zoom z;
    base::log::Capture log;
    begin_session(z.state);
    setup_finished(z.state);
    preview_installed(z.state, 42, 1);
    z.link(1, 4, true);
    close_screen_zoom(z.state, false);
    EXPECT_EQ(z.env->journal, (std::vector<std::string>{"hide 42", "destroy 42"}));
    ASSERT_EQ(z.env->emitted.size(), 1u);
    EXPECT_EQ(z.env->emitted[0].first, kCanvasChangedEvent);
    // Revision 4 became 5 and the view is gone, which asks the canvas to restore. The keys come
    // out sorted because a default nlohmann object keeps them in order; canvas_state_json further
    // down puts sessionId first.
    EXPECT_EQ(z.env->emitted[0].second.dump(),
              R"({"clearInk":false,"revision":5,"sessionId":1,"view":null})");
    EXPECT_TRUE(log.contains("[screenzoom] close requested: session=1, clear_ink=false"));

    // The restore is already under way at revision 5. Raising it again would make the canvas's
    // answer to the first request stale.
    close_screen_zoom(z.state, true);
    ASSERT_EQ(z.env->emitted.size(), 2u);
    EXPECT_EQ(z.env->emitted[1].second["revision"], 5) << "a second close keeps the revision";
    EXPECT_EQ(z.env->emitted[1].second["clearInk"], true);
    close_screen_zoom(z.state, false);
    EXPECT_EQ(z.env->emitted[2].second["clearInk"], true)
        << "a clear once asked for stays asked for";
    EXPECT_EQ(canvas_state_json(*z.state.canvas_link),
              R"({"sessionId":1,"revision":5,"view":null,"clearInk":true})");
}

// Covers a canvas that does not confirm. With a clear the wait is 20000 ms, without one 2000 ms;
// the fake clock lets both run out at once.
TEST(ScreenZoomClose, RestoreWaitsTimeOutThenDropTheLink) {
    for (bool clear : {false, true}) {
        Zoom z;
        base::log::Capture log;
        z.link(3, 2, true);
        auto closed = close_and_restore(z.state, clear);
        ASSERT_FALSE(closed);
        EXPECT_EQ(closed.error(), kRestoreTimeout);
        EXPECT_EQ(z.env->waits,
                  std::vector<milliseconds>{clear ? kRestoreWaitClear : kRestoreWait});
        EXPECT_TRUE(
            log.contains("[screenzoom] restore ACK failed: session=3, clear_ink=" +
                         std::string(clear ? "true, timeout_ms=20000" : "false, timeout_ms=2000") +
                         ", error=SCREENZOOM_RESTORE_TIMEOUT"));
        EXPECT_TRUE(log.contains("canvas link dropped after an unacknowledged restore: session=3"));
        // Both leftovers have to go: a kept link would hold is_active true and refuse later
        // starts, and a kept waiter would belong to a call that has returned.
        EXPECT_TRUE(z.state.restore_waiters.empty());
        EXPECT_FALSE(is_active(z.state)) << "the next zoom may start";
        EXPECT_TRUE(begin_session(z.state));
    }
}

TEST(ScreenZoomClose, TheCanvasRestoreAcknowledgementEndsTheWait) {
    Zoom z;
    z.link(3, 2, true);
    // Runs while close_and_restore waits, when the restore has already raised the revision from 2
    // to 3 and taken the view away. What ends the wait is therefore session 3, revision 3, not
    // active.
    z.env->during_wait = [&] {
        canvas_ready(z.state, 3, 2, false);  // stale: the restore raised the revision
        canvas_ready(z.state, 3, 3, true);   // stale: the link has no view any more
        ASSERT_TRUE(z.state.canvas_link);
        canvas_ready(z.state, 3, 3, false);
    };
    EXPECT_TRUE(close_and_restore(z.state, false));
    EXPECT_FALSE(z.state.canvas_link);
    EXPECT_TRUE(z.state.restore_waiters.empty());
    EXPECT_FALSE(is_active(z.state));
}

TEST(ScreenZoomClose, ActiveAcknowledgementsReachThePreview) {
    Zoom z;
    base::log::Capture log;
    z.link(3, 1, true);
    canvas_ready(z.state, 3, 1, true);
    EXPECT_TRUE(log.contains("[screenzoom] canvas ACK without preview window: session=3"));
    z.state.preview_window = 42;
    canvas_ready(z.state, 3, 1, true);
    // After the window and the message number come session 3 and revision 1, the two values
    // accept_ack takes as wparam and lparam.
    EXPECT_EQ(z.env->journal, std::vector<std::string>{"post 42 33841 3 1"});
}

// Wheel input from the canvas is dropped without a link, without a preview window, for another
// session and for 0. Otherwise it is limited to 40 either way, so 100 is posted as 40 and -100 as
// -40.
TEST(ScreenZoomClose, CanvasWheelReachesOnlyTheLinkedPreviewWithinForty) {
    Zoom z;
    canvas_wheel(z.state, 3, 5);
    z.link(3, 1, true);
    canvas_wheel(z.state, 3, 5);
    EXPECT_TRUE(z.env->journal.empty()) << "no preview window";
    z.state.preview_window = 42;
    canvas_wheel(z.state, 4, 5);  // another session
    canvas_wheel(z.state, 3, 0);  // nothing to do
    canvas_wheel(z.state, 3, 100);
    canvas_wheel(z.state, 3, -100);
    EXPECT_EQ(z.env->journal,
              (std::vector<std::string>{"post 42 33842 3 40", "post 42 33842 3 -40"}));
    EXPECT_EQ(canvas_state(z.state)->revision, 1u);
}

TEST(ScreenZoomClose, DismissClosesAZoomElseAsksTheMagnifier) {
    Zoom z;
    begin_session(z.state);  // pending only
    auto first = dismiss_zoom_on_escape(z.state);
    ASSERT_TRUE(first);
    EXPECT_TRUE(*first);
    EXPECT_EQ(z.env->journal, std::vector<std::string>{"canvas clear exitBrush=true"})
        << "never the magnifier";
    // The handshake or setup that was pending stops and clears the pending id.
    setup_finished(z.state);
    // With the pending id gone and no window or link there is no zoom, so the magnifier is asked;
    // it is not open, so the answer is false without an error.
    auto second = dismiss_zoom_on_escape(z.state);
    ASSERT_TRUE(second);
    EXPECT_FALSE(*second);
    z.env->magnifier_open = true;
    EXPECT_EQ(dismiss_zoom_on_escape(z.state).value_or(false), true);
}

// Eight threads try 200 starts each. close_screen_zoom leaves the pending id alone, so of the 1600
// attempts one is granted and 1599 are refused; a second grant would mean that two threads both
// saw the zoom idle.
TEST(ScreenZoomClose, ConcurrentClosesAndStartsKeepOneSessionAtATime) {
    Zoom z;
    base::log::Capture quiet;
    std::atomic<int> granted{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 200; ++k) {
                if (begin_session(z.state)) ++granted;
                close_screen_zoom(z.state, false);
            }
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(granted.load(), 1) << "nobody cleared the pending id, so only the first start counts";
    EXPECT_EQ(z.state.next_session_id.load(), 2u);
}

// ---- the page commands and the canvas's way in

struct PortApp {
    shell::App app{
        {"Tamberlo", "1.0.0", "test.tamberlo"}, {}, std::make_unique<shell::QueueLoop>()};
    std::shared_ptr<FakeEnv> env = std::make_shared<FakeEnv>();
    // Built from app, so it has to be declared after it: members are constructed in this order and
    // destroyed in reverse.
    OverlayPortAdapter port{app, OverlayParts{}};
};

TEST(ScreenZoomPort, WithoutTheZoomCommandsSayItIsNotAvailable) {
    PortApp p;
    const auto closed = p.port.screenzoom_close(p.app, true);
    ASSERT_FALSE(closed);
    EXPECT_EQ(closed.error(), "the screen zoom is not available yet");
    EXPECT_FALSE(p.port.dismiss_zoom_on_escape(p.app));
    EXPECT_FALSE(p.port.screenzoom_canvas_ready(p.app, 1, 1, false));
    EXPECT_FALSE(p.port.screenzoom_canvas_state(p.app));
}

TEST(ScreenZoomPort, CommandsReachTheRegisteredZoom) {
    PortApp p;
    State& state = register_state(p.app, p.env);
    // A missing clearInk closes without a clear.
    ASSERT_TRUE(p.port.screenzoom_close(p.app, std::nullopt));
    EXPECT_TRUE(p.env->journal.empty());
    ASSERT_TRUE(p.port.screenzoom_close(p.app, true));
    EXPECT_EQ(p.env->journal, std::vector<std::string>{"canvas clear exitBrush=true"});

    // The handshake's answer counts only from the canvas window.
    state.pending_open = PendingOpen{5, {}};
    auto [tx, rx] = shell::bounded_channel<bool>(1);
    state.pending_open->reply = tx;
    // The id is right and only the caller is wrong. The answer must not use up the request, since
    // the canvas's own answer comes next.
    p.port.screenzoom_open_prepared(command::Caller{"toolbar"}, 5, true);
    EXPECT_FALSE(rx.try_recv());
    p.port.screenzoom_open_prepared(command::Caller{"canvas"}, 5, true);
    EXPECT_EQ(rx.try_recv().value_or(false), true);

    begin_session(state);
    EXPECT_EQ(p.port.dismiss_zoom_on_escape(p.app).value_or(false), true);
}

TEST(ScreenZoomPort, TheCanvasSeamSeesAndClosesTheZoom) {
    PortApp p;
    State& state = register_state(p.app, p.env);
    bind_canvas_seam(p.app);
    auto zoom = canvas::canvas_seams(p.app).zoom;
    EXPECT_FALSE(zoom->is_active(p.app));
    begin_session(state);
    EXPECT_TRUE(zoom->is_active(p.app));
    EXPECT_TRUE(zoom->spawn_close(p.app));
    // Read right after the call, without a wait: the flag must be set by the time spawn_close
    // returns.
    EXPECT_TRUE(state.closing.load());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::screenzoom
