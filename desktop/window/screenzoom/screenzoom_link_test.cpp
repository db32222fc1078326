// The zoom's annotation link and its slide keys, against a fake preview side, a fake environment
// whose clock answers every wait at once, and a fake presentation bridge.

#include "desktop/window/screenzoom/screenzoom_link.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <cmath>
#include <limits>
#include <thread>

#include "base/log.h"
#include "desktop/powerpoint/turn_queue.h"
#include "desktop/window/screenzoom/screenzoom_test_support.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

using test_support::Zoom;

// The handle shows up as text in the journal, for example "hide 4242", so the expected strings
// below depend on this value.
constexpr Handle kCanvas = 4242;

// Stands in for the window side of the link. Calls that act on the canvas, toolbar or timers
// append a line to the journal, so a test can compare both the calls and their order. Plain
// queries leave no line, and drawn frames go to a list of their own.
struct FakeHost final : LinkHost {
    std::vector<std::string> journal;
    bool canvas = true, handle = true, visible = true, fullscreen = false, show = false;
    bool whiteboard = false, trial_zoom = false, auto_expand = false, timer_ok = true;
    bool position_fails = false, dpi_fails = false, picture = true;
    // Differs from the monitor origin (100, -200) that Preview uses, so a test can tell a canvas
    // that was moved from one left in place.
    std::pair<std::int32_t, std::int32_t> position{0, 0};
    double ratio = 1.5;
    std::vector<SourceRectF> drawn;

    void add(std::string s) { journal.push_back(std::move(s)); }
    bool has(const std::string& s) const {
        return std::find(journal.begin(), journal.end(), s) != journal.end();
    }

    bool canvas_exists() override { return canvas; }
    std::optional<Handle> canvas_handle() override {
        return handle ? std::optional<Handle>(kCanvas) : std::nullopt;
    }
    bool window_visible(Handle) override { return visible; }
    // Hiding and showing also update the flag that window_visible reports, so a later query sees
    // the result of the link's own calls.
    void hide_quietly(Handle w) override {
        add("hide " + std::to_string(w));
        visible = false;
    }
    void show_quietly(Handle w) override {
        add("show " + std::to_string(w));
        visible = true;
    }
    bool canvas_fullscreen() override { return fullscreen; }
    void leave_canvas_fullscreen() override {
        add("leave fullscreen");
        fullscreen = false;
    }
    // Storing the new position matters: canvas_position then answers with the place the canvas was
    // moved to, as a real window would.
    void place_canvas(std::int32_t x, std::int32_t y, std::uint32_t w, std::uint32_t h) override {
        add("place " + std::to_string(x) + "," + std::to_string(y) + " " + std::to_string(w) +
            "x" + std::to_string(h));
        position = {x, y};
    }
    base::Result<std::pair<std::int32_t, std::int32_t>> canvas_position() override {
        if (position_fails) return base::fail("no position");
        return position;
    }
    base::Result<double> canvas_scale_factor() override {
        if (dpi_fails) return base::fail("no dpi");
        return ratio;
    }
    base::Status show_canvas() override {
        add("show canvas");
        return {};
    }
    base::Status raise_canvas(Handle w) override {
        add("raise " + std::to_string(w));
        return {};
    }
    base::Status focus_canvas() override {
        add("focus canvas");
        return {};
    }
    bool slide_show() override { return show; }
    bool whiteboard_exists() override { return whiteboard; }
    bool trial_tool_is(const std::string& tool) override { return trial_zoom && tool == "screenzoom"; }
    bool read_auto_expand() override { return auto_expand; }
    void expand_toolbar() override { add("expand toolbar"); }
    void switch_tool(const std::string& name) override { add("switch_tool " + name); }
    void stop_tick() override { add("stop tick"); }
    // The journal line is written even when the start is set to fail, so "start timer 2" proves an
    // attempt and not a running timer.
    bool start_readiness_timer() override {
        add("start timer 2");
        return timer_ok;
    }
    void stop_readiness_timer() override { add("stop timer 2"); }
    void preview_topmost_off() override { add("preview not topmost"); }
    // Kept out of the journal, so tests that compare the whole journal are not disturbed by
    // redraws.
    bool draw_frame(const SourceRectF& s) override {
        if (!picture) return false;
        drawn.push_back(s);
        return true;
    }
};

// One frozen preview of session 1 on a 1920 x 1080 monitor at (100, -200), the pointer at
// (960, 540), the zoom settled at 2.
struct Preview {
    // The link keeps references to the state, the logic and the host, so these three must be
    // declared before it: members are built in this order and destroyed in reverse.
    Zoom z;
    FakeHost host;
    // The monitor origin and size are given here and again to the link below. The two must agree,
    // or the views and the drawn frame would describe different monitors.
    PreviewLogic logic{1, Settings{}, {960, 540}, 1920, 1080, 100, -200, 1920, 1080};
    AnnotationLink link{z.state, logic, host, 100, -200, 1920, 1080};

    Preview() {
        // 77 is the preview's window and 1 its session. The link's session checks compare against
        // this 1.
        preview_installed(z.state, 77, 1);
        // Runs the ticks without waiting for real time. Tests rely on the settled zoom: a click
        // must build the same view as prewarm(2), and one wheel step must lead to 2.1.
        for (int i = 0; i < 12; ++i) (void)logic.tick(false, false, std::nullopt, Clock::now());
    }
    // Filters the events recorded by the environment down to canvas changes, in the order they
    // were emitted. The number of entries shows how often the canvas was told something.
    std::vector<nlohmann::json> views() const {
        std::vector<nlohmann::json> out;
        for (const auto& [event, payload] : z.env->emitted)
            if (event == kCanvasChangedEvent) out.push_back(payload);
        return out;
    }
    // Plays the canvas's answer to the newest view: the session goes in wparam and the revision in
    // lparam. Both are read from the link at the time of the call, so it fits whatever revision is
    // current.
    void ack_last() {
        const auto link_state = canvas_state(z.state);
        // A failed ASSERT leaves this helper but not the calling test, which carries on without
        // the acknowledgement.
        ASSERT_TRUE(link_state);
        link.on_canvas_ack(link_state->session_id, static_cast<std::int64_t>(link_state->revision));
    }
};

// The source corner is pointer * (z - 1) / z, which keeps the point under the pointer fixed. At
// zoom 4 with x = 100 that gives 100 * 3 / 4 = 75, and at zoom 1 it is 0. The pixel ratio is
// passed on and does not scale the corner.
TEST(ScreenZoomView, NumbersFollowTheZoomPointerCanvasAndMonitor) {
    struct Case {
        double z;
        PointF pointer;
        CanvasPlacement canvas;
        std::int32_t mx, my;
        // Order of the eight numbers: scale, source x and y, canvas x and y, monitor x and y,
        // pixel ratio.
        command::ScreenZoomView want;
    } cases[] = {
        {2, {960, 540}, {0, 0, 1}, 0, 0, {2, 480, 270, 0, 0, 0, 0, 1}},
        {3, {960, 540}, {0, 0, 1.5}, 0, 0, {3, 640, 360, 0, 0, 0, 0, 1.5}},
        {1, {960, 540}, {10, 20, 1.25}, 0, 0, {1, 0, 0, 10, 20, 0, 0, 1.25}},
        {4, {100, 0}, {-1920, -100, 2}, -1920, -100, {4, 75, 0, -1920, -100, -1920, -100, 2}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(make_view(c.z, c.pointer, c.canvas, c.mx, c.my), c.want) << "zoom " << c.z;
}

TEST(ScreenZoomView, UpdatesCountOnlyRealChangesAndNaNIsNeverEqual) {
    // Session 7 at revision 1 with clear-ink set. Neither the session nor the flag is a default
    // value, so a function that rebuilt the whole state instead of changing view and revision
    // would be noticed.
    command::ScreenZoomCanvasState link{7, 1, command::ScreenZoomView{2, 480, 270, 0, 0, 0, 0, 1},
                                        true};
    EXPECT_FALSE(update_canvas_view(link, *link.view));
    EXPECT_EQ(link.revision, 1u);

    // A copy, so that changing it leaves the stored view alone and the two really differ.
    auto moved = *link.view;
    moved.pixel_ratio = 1.5;
    EXPECT_TRUE(update_canvas_view(link, moved));
    EXPECT_EQ(link.revision, 2u);
    EXPECT_EQ(link.view, moved);

    auto nan = moved;
    // The first call replaces a normal view. The second compares NaN with the NaN just stored and
    // still counts as a change, so the revision goes from 2 to 3 to 4.
    nan.source_x = std::numeric_limits<double>::quiet_NaN();
    EXPECT_TRUE(update_canvas_view(link, nan));
    EXPECT_TRUE(update_canvas_view(link, nan)) << "a NaN never compares equal";
    EXPECT_EQ(link.revision, 4u);
    EXPECT_EQ(link.session_id, 7u);
    EXPECT_TRUE(link.clear_ink) << "session and clear-ink flag are left alone";

    // With no view to compare against, any view is a change: revision 5 becomes 6 and does not
    // start again at 1.
    command::ScreenZoomCanvasState restored{7, 5, std::nullopt, false};
    EXPECT_TRUE(update_canvas_view(restored, moved)) << "a link without a view takes one";
    EXPECT_EQ(restored.revision, 6u);
}

TEST(ScreenZoomLink, FirstPrepareHidesAndPlacesTheCanvasOnceAndEmitsOnlyChanges) {
    Preview p;
    p.host.fullscreen = true;
    // A start position away from the monitor origin shows that the position is read after the
    // canvas was placed: the view must carry (100, -200) and not (5, 5).
    p.host.position = {5, 5};
    base::log::Capture log;
    EXPECT_EQ(p.link.prepare_canvas_view(2), 1u);
    // The canvas is hidden before it leaves full screen and moves, so the user does not see it
    // jump. Comparing the whole journal also rules out extra calls.
    EXPECT_EQ(p.host.journal,
              (std::vector<std::string>{"hide 4242", "leave fullscreen", "place 100,-200 1920x1080"}));
    EXPECT_TRUE(log.contains("[screenzoom] preparing canvas: session=1, scale=2, "
                             "canvas_position=(100, -200), pixel_ratio=1.5"));
    ASSERT_EQ(p.views().size(), 1u);
    // The source corner is 960 / 2 = 480 and 540 / 2 = 270. Canvas and monitor share an origin
    // here because the canvas was placed on the monitor. The key names are what the canvas page
    // reads, so renaming one must be done on both sides.
    EXPECT_EQ(p.views()[0], nlohmann::json::parse(
                                R"({"sessionId":1,"revision":1,"view":{"scale":2.0,"sourceX":480.0,)"
                                R"("sourceY":270.0,"canvasX":100.0,"canvasY":-200.0,)"
                                R"("monitorX":100.0,"monitorY":-200.0,"pixelRatio":1.5},)"
                                R"("clearInk":false})"));
    // The canvas was visible when it was hidden, so the link owes it a show.
    EXPECT_EQ(p.link.hidden_canvas().flag, 1);

    // Emptied so that the check below sees only what the second call does.
    p.host.journal.clear();
    EXPECT_EQ(p.link.prepare_canvas_view(2), 1u) << "the same view keeps its revision";
    EXPECT_EQ(p.views().size(), 1u);
    EXPECT_TRUE(p.host.journal.empty()) << "the placement is read once per session";

    EXPECT_EQ(p.link.prepare_canvas_view(2.5), 2u);
    ASSERT_EQ(p.views().size(), 2u);
    EXPECT_EQ(p.views()[1]["view"]["scale"], 2.5);
    EXPECT_FALSE(log.contains("scale=2.5")) << "only a session's first view is logged";

    p.link.release();
    EXPECT_TRUE(p.host.has("show 4242")) << "the release shows a canvas the link hid";
}

TEST(ScreenZoomLink, ASlideShowKeepsTheCanvasWhereItIsAndAnOldSessionsLinkIsReplaced) {
    Preview p;
    p.host.show = true;
    // Full screen is set to show that a slide show suppresses both leaving it and moving the
    // canvas. The journal must hold nothing but the hide.
    p.host.fullscreen = true;
    p.host.visible = false;
    p.host.position = {0, 0};
    // A leftover link of session 9 at revision 12. The new session must not continue its count:
    // the result is revision 1, not 13, and the old clear-ink flag is dropped as well.
    p.z.state.canvas_link = command::ScreenZoomCanvasState{9, 12, std::nullopt, true};
    EXPECT_EQ(p.link.prepare_canvas_view(2), 1u);
    EXPECT_EQ(p.host.journal, (std::vector<std::string>{"hide 4242"}));
    EXPECT_EQ(p.link.hidden_canvas().flag, 0) << "hidden while already hidden";
    const auto link = canvas_state(p.z.state);
    ASSERT_TRUE(link && link->view);
    EXPECT_EQ(link->session_id, 1u);
    EXPECT_FALSE(link->clear_ink);
    // The canvas stayed at 0 while the monitor starts at 100, so the view has to carry both
    // origins for the page to work out the offset.
    EXPECT_EQ(link->view->canvas_x, 0);
    EXPECT_EQ(link->view->monitor_x, 100);
    p.link.release();
    EXPECT_FALSE(p.host.has("show 4242")) << "a canvas that was hidden stays hidden";
}

// A failure after the canvas was hidden must show it again, while a failure before that point has
// nothing to undo. That is why the position and DPI cases expect a show and the others do not.
TEST(ScreenZoomLink, PrepareFailuresGiveNoViewAndPutTheCanvasBack) {
    struct Case {
        const char* name;
        // A plain function pointer is enough, since the setup lambdas capture nothing.
        void (*setup)(Preview&);
        // Null means that no warning is checked, as in the closing case.
        const char* warning;
        bool shown_again;
    } cases[] = {
        {"canvas missing", [](Preview& p) { p.host.canvas = false; },
         "annotation failed: canvas window missing, session=1", false},
        {"no handle", [](Preview& p) { p.host.handle = false; },
         "annotation failed: canvas HWND unavailable, session=1", false},
        {"no position", [](Preview& p) { p.host.position_fails = true; },
         "annotation failed: canvas position unavailable, session=1", true},
        {"no dpi", [](Preview& p) { p.host.dpi_fails = true; },
         "annotation failed: canvas DPI unavailable, session=1", true},
        {"closing", [](Preview& p) { p.z.state.closing = true; }, nullptr, false},
    };
    for (const auto& c : cases) {
        Preview p;
        // The fault is in place before the first call, because the placement is read once per
        // session and a later fault would go unnoticed.
        c.setup(p);
        base::log::Capture log;
        EXPECT_FALSE(p.link.prepare_canvas_view(2)) << c.name;
        EXPECT_FALSE(canvas_state(p.z.state)) << c.name;
        EXPECT_TRUE(p.views().empty()) << c.name;
        if (c.warning) {
            EXPECT_TRUE(log.contains(c.warning)) << c.name;
        }
        EXPECT_EQ(p.host.has("show 4242"), c.shown_again) << c.name;
        // A failed click leaves the zoom idle: it keeps following the mouse.
        p.link.begin_annotation();
        EXPECT_FALSE(p.link.canvas_wait_started()) << c.name;
        EXPECT_FALSE(p.host.has("stop tick")) << c.name;
    }
}

TEST(ScreenZoomLink, AClickAfterThePrewarmWasAcknowledgedRevealsAtOnce) {
    Preview p;
    // Makes the reveal include "expand toolbar" in the journal below.
    p.host.auto_expand = true;
    // Publishes revision 1 ahead of the click. The acknowledgement that follows is remembered,
    // which lets the click skip the wait.
    p.link.prewarm(2);
    p.ack_last();
    EXPECT_FALSE(p.logic.annotating()) << "an acknowledgement before the click reveals nothing";
    // Drops the hide and placement of the pre-warm, leaving the click's own calls.
    p.host.journal.clear();
    base::log::Capture log;
    p.link.begin_annotation();
    EXPECT_TRUE(log.contains("[screenzoom] annotation requested: session=1, revision=1, prewarmed=true"));
    EXPECT_TRUE(log.contains("[screenzoom] canvas revealed: session=1, elapsed_ms="));
    EXPECT_TRUE(p.logic.annotating());
    // The tick stops first, so the zoom no longer changes under the drawing. The hidden canvas
    // returns before it is raised, and focus comes last. No timer line appears, since there is
    // nothing left to wait for.
    EXPECT_EQ(p.host.journal,
              (std::vector<std::string>{"stop tick", "show 4242", "expand toolbar",
                                        "switch_tool hotkey_tool_darw", "show canvas",
                                        "raise 4242", "focus canvas"}));
    EXPECT_EQ(p.views().size(), 1u) << "the click's view equals the pre-warmed one";

    // A second click during an annotation must not restart the reveal.
    p.link.begin_annotation();
    EXPECT_TRUE(log.contains("[screenzoom] annotation click ignored: session=1, annotating=true"));
}

TEST(ScreenZoomLink, WithoutAPrewarmTheClickWaitsForTheAcknowledgementOfItsRevision) {
    Preview p;
    // Besides blocking the pre-warm, the try-out keeps the pen tool from being selected at the
    // reveal, which is checked further down.
    p.host.trial_zoom = true;
    base::log::Capture log;
    p.link.begin_annotation();
    EXPECT_TRUE(log.contains("revision=1, prewarmed=false"));
    EXPECT_TRUE(p.host.has("start timer 2"));
    EXPECT_FALSE(p.logic.annotating());
    EXPECT_TRUE(p.logic.waiting_for_canvas());
    // The view was already sent for the old pointer. If the pointer moved now, the canvas and the
    // frozen picture would no longer match.
    p.logic.on_mouse_move({10, 10});
    EXPECT_EQ(p.logic.pointer(), (PointF{960, 540})) << "the pointer is frozen while waiting";

    p.link.on_canvas_ack(1, 2);  // a revision the link never had
    EXPECT_FALSE(p.logic.annotating());
    p.link.on_canvas_ack(2, 1);  // another session
    EXPECT_FALSE(p.logic.annotating());
    // Session and revision both match now, so the time-out timer stops and the reveal runs.
    p.ack_last();
    EXPECT_TRUE(p.host.has("stop timer 2"));
    EXPECT_TRUE(p.logic.annotating());
    EXPECT_TRUE(p.host.has("focus canvas"));
    EXPECT_FALSE(p.host.has("switch_tool hotkey_tool_darw")) << "the zoom's try-out keeps its tool";

    // A timer message may already be queued when the timer is stopped, so the handler has to check
    // whether the wait is still on.
    p.link.on_readiness_timeout();
    EXPECT_FALSE(p.z.state.closing.load()) << "a late time-out does not end an annotation";
}

TEST(ScreenZoomLink, TheReadinessTimeOutOrAFailedTimerClosesWithoutClearingInk) {
    // Both ways lead to the same close. With a failed timer, begin_annotation closes by itself,
    // since without a time-out the wait might not end.
    for (const bool timer_ok : {true, false}) {
        Preview p;
        p.host.timer_ok = timer_ok;
        base::log::Capture log;
        p.link.begin_annotation();
        if (timer_ok) p.link.on_readiness_timeout();
        EXPECT_TRUE(p.z.state.closing.load()) << timer_ok;
        EXPECT_TRUE(log.contains(timer_ok ? "[screenzoom] canvas readiness timed out: session=1"
                                          : "[screenzoom] could not set canvas readiness timeout: session=1"));
        // The link itself stays after the close, without a view, so that the canvas can still
        // acknowledge the restore.
        const auto link = canvas_state(p.z.state);
        ASSERT_TRUE(link);
        EXPECT_FALSE(link->view) << "the canvas is told to restore";
        EXPECT_FALSE(link->clear_ink);
        EXPECT_FALSE(p.logic.annotating());
    }
}

TEST(ScreenZoomLink, WithTheWhiteboardOpenTheClickSendsNoViewAndLowersThePreview) {
    Preview p;
    p.host.whiteboard = true;
    p.link.prewarm(2);
    EXPECT_TRUE(p.views().empty()) << "no pre-warm while the whiteboard is open";
    base::log::Capture log;
    p.link.begin_annotation();
    EXPECT_TRUE(log.contains("[screenzoom] annotation routed to whiteboard: session=1"));
    // No canvas wait was started on this path, so there is no elapsed time to log.
    EXPECT_TRUE(log.contains("[screenzoom] revealing canvas: session=1, elapsed_ms=none"));
    EXPECT_TRUE(p.views().empty());
    EXPECT_TRUE(p.logic.annotating());
    // The preview gives up its top-most place so that the whiteboard can be seen. The canvas is
    // neither hidden, shown, raised nor focused, and no timer is started.
    EXPECT_EQ(p.host.journal, (std::vector<std::string>{"stop tick", "preview not topmost",
                                                        "switch_tool hotkey_tool_darw"}));
}

TEST(ScreenZoomLink, PrewarmStopsForASlideShowAndTheZoomTryOut) {
    // Run 0 sets the slide show and run 1 the try-out, each on a fresh Preview so that one flag is
    // tested at a time.
    for (int which = 0; which < 2; ++which) {
        Preview p;
        (which == 0 ? p.host.show : p.host.trial_zoom) = true;
        p.link.prewarm(2);
        EXPECT_TRUE(p.views().empty()) << which;
        // The empty journal shows that the canvas was not even hidden: the check comes before any
        // work on the window.
        EXPECT_TRUE(p.host.journal.empty()) << which;
    }
}

TEST(ScreenZoomLink, TheWheelWhileDrawingStepsTheViewAndThePictureFollowsTheAcknowledgement) {
    Preview p;
    p.link.begin_annotation();
    p.ack_last();
    ASSERT_TRUE(p.logic.annotating());
    // Forgets frames drawn up to the reveal, so that what follows counts only the wheel's redraws.
    p.host.drawn.clear();

    p.link.emit_canvas_view(1);
    const auto views = p.views();
    ASSERT_EQ(views.size(), 2u);
    const auto& view = views[1];
    EXPECT_EQ(view["revision"], 2);
    EXPECT_DOUBLE_EQ(view["view"]["scale"].get<double>(), 2.1);
    // The corner formula again at the new zoom: 960 * (2.1 - 1) / 2.1, about 502.86.
    EXPECT_DOUBLE_EQ(view["view"]["sourceX"].get<double>(), 1.1 * 960 / 2.1);
    EXPECT_DOUBLE_EQ(p.logic.zoom(), 2.1);
    // The logic takes the new zoom at once, although the picture is drawn later. Steps that arrive
    // before the acknowledgement therefore add up.
    EXPECT_TRUE(p.host.drawn.empty()) << "the picture waits for the canvas";
    {
        base::log::Capture log;
        p.ack_last();
        EXPECT_TRUE(log.contains("[screenzoom] annotation frame redrawn: session=1, revision=2, zoom=2.1"));
    }
    ASSERT_EQ(p.host.drawn.size(), 1u);
    // The picture is drawn from the same zoom and pointer as the acknowledged view, which keeps
    // ink and picture aligned.
    EXPECT_EQ(p.host.drawn[0], frozen_source(2.1, {960, 540}, 1920, 1080));

    // Enough steps to run into the upper limit, so the zoom ends at exactly 5.
    p.link.on_canvas_wheel(1, 100);
    EXPECT_DOUBLE_EQ(p.logic.zoom(), 5.0);
    const auto revision = canvas_state(p.z.state)->revision;
    // The clamped zoom stays 5, so the new view equals the stored one and neither a revision nor
    // an event is spent on it.
    p.link.emit_canvas_view(3);
    EXPECT_EQ(canvas_state(p.z.state)->revision, revision) << "at 5 a positive step sends nothing";
    p.link.on_canvas_wheel(2, -5);
    EXPECT_DOUBLE_EQ(p.logic.zoom(), 5.0) << "another session's wheel is dropped";

    // After a restore the link holds no view: the wheel changes nothing.
    emit_canvas_restore(p.z.state, false);
    // With a view in place, ten steps down would give 5 - 1 = 4. Staying at 5 shows that the wheel
    // depends on the stored view.
    p.link.emit_canvas_view(-10);
    EXPECT_DOUBLE_EQ(p.logic.zoom(), 5.0);
}

// Worked rows: 4.95 + 0.1 = 5.05 is cut to 5, 1.05 - 0.1 = 0.95 is lifted to 1, and half a step
// from 2 gives 2.05. The rounding keeps floating-point residue from building up over many steps.
TEST(ScreenZoomLink, AnnotationZoomClampsAndRoundsToThreeDecimals) {
    struct Case {
        double zoom, steps, want;
    } cases[] = {{2, 1, 2.1}, {4.95, 1, 5}, {1.05, -1, 1}, {2, 0.5, 2.05}, {1, 40, 5}, {3, -3, 2.7}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(annotation_zoom(c.zoom, c.steps), c.want) << c.zoom << " " << c.steps;
}

TEST(ScreenZoomSlideKeys, PageAndArrowKeysMapWithoutModifiers) {
    struct Case {
        // Windows virtual-key codes: 0x21 and 0x22 are PageUp and PageDown, 0x23 and 0x24 End and
        // Home, 0x25 to 0x28 Left, Up, Right and Down, and 0x20 the space bar.
        std::uint32_t vk;
        bool ctrl, alt, shift;
        // Empty braces mean no direction, so the key is not a slide key.
        std::optional<std::int32_t> want;
    } cases[] = {
        {0x21, false, false, false, -1}, {0x22, false, false, false, 1},
        {0x25, false, false, false, -1}, {0x26, false, false, false, -1},
        {0x27, false, false, false, 1},  {0x28, false, false, false, 1},
        {0x23, false, false, false, {}}, {0x24, false, false, false, {}},
        {0x22, false, false, true, {}},  {0x27, true, false, false, {}},
        {0x25, false, true, false, {}},  {0x20, false, false, false, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(slide_key_direction(c.vk, c.ctrl, c.alt, c.shift), c.want) << std::hex << c.vk;
}

// Uses a real TurnQueue, so tests can observe the locking itself. The answers are set by the test
// and the requests are recorded.
struct FakeBridge final : SlideBridge {
    powerpoint::TurnQueue lock;
    command::PowerPointState state;
    bool leaving_flag = false;
    std::vector<std::pair<std::string, std::int32_t>> requests;
    base::Status answer;
    // Runs inside navigate, at the moment the slide would turn, which is where the lock has to be
    // held.
    std::function<void()> during_request;

    // Connected to "show-1", the session the table below asks for by default, so a case has to
    // change something to be refused.
    FakeBridge() {
        state.connected = true;
        state.session_id = "show-1";
    }
    powerpoint::TurnQueue& navigation_lock() override { return lock; }
    command::PowerPointState status_snapshot() override { return state; }
    bool leaving() override { return leaving_flag; }
    base::Result<command::PowerPointState> navigate(const std::string& session,
                                                    std::int32_t direction) override {
        // Recorded before the answer is looked at, so a request that fails still counts as made.
        requests.emplace_back(session, direction);
        // Calling an empty std::function throws, and not every test sets the hook.
        if (during_request) during_request();
        if (!answer) return base::fail(answer.error());
        return state;
    }
};

// The table fixes the order of the steps. A bad direction or another show is refused with the zoom
// still open. After that the zoom closes, and only then do a leaving session or an unanswered
// restore stop the request. Leaving counts as success, a missing restore as an error.
TEST(ScreenZoomSlideKeys, TheTaskChecksClosesAndTurnsUnderTheNavigationLock) {
    struct Case {
        const char* name;
        std::int32_t direction;
        std::string session = "show-1";
        // "linked" gives the canvas a view that must be restored on closing, and "acked" says
        // whether it answers. "acked" has no effect without "linked".
        bool connected = true, leaving = false, linked = false, acked = true;
        base::Status answer = {};
        const char* error = nullptr;  // logged at Error and returned
        bool closed = false;
        bool requested = false;
    } cases[] = {
        {.name = "next", .direction = 1, .closed = true, .requested = true},
        {.name = "previous", .direction = -1, .closed = true, .requested = true},
        {.name = "direction 2", .direction = 2, .error = kInvalidDirection},
        {.name = "other show", .direction = 1, .session = "show-0", .error = kPageChanged},
        {.name = "disconnected", .direction = 1, .connected = false, .error = kPageChanged},
        {.name = "leaving", .direction = 1, .leaving = true, .closed = true},
        {.name = "restore answered", .direction = 1, .linked = true, .closed = true,
         .requested = true},
        {.name = "restore unanswered", .direction = 1, .linked = true, .acked = false,
         .error = kRestoreTimeout, .closed = true},
        {.name = "monitor busy", .direction = 1, .answer = base::fail("BUSY"), .error = "BUSY",
         .closed = true, .requested = true},
    };
    for (const auto& c : cases) {
        Zoom z;
        FakeBridge bridge;
        bridge.state.connected = c.connected;
        bridge.leaving_flag = c.leaving;
        bridge.answer = c.answer;
        preview_installed(z.state, 77, 3);
        if (c.linked) {
            z.link(3, 4, true);
            // The hook answers while the task waits. It names revision 5, one above the link's 4,
            // because the restore raises the revision. Answering with 4 would not match.
            if (c.acked) z.env->during_wait = [&] { canvas_ready(z.state, 3, 5, false); };
        }
        bridge.during_request = [&] {
            // try_lock must fail here even though it runs on the task's own thread: the queue does
            // not let its holder in twice.
            EXPECT_FALSE(bridge.lock.try_lock()) << c.name << ": the lock is held while turning";
        };
        base::log::Capture log;
        const auto outcome = navigate_slides_by_keyboard(z.state, bridge, c.direction, c.session);
        EXPECT_EQ(outcome.has_value(), c.error == nullptr) << c.name;
        if (c.error) {
            EXPECT_EQ(outcome.error(), c.error) << c.name;
            EXPECT_TRUE(log.contains(std::string("screenzoom keyboard navigation failed: ") + c.error))
                << c.name;
        } else {
            EXPECT_FALSE(log.contains("screenzoom keyboard navigation failed")) << c.name;
        }
        EXPECT_EQ(z.state.closing.load(), c.closed) << c.name;
        // Counting, rather than searching, also catches a preview that is destroyed twice.
        EXPECT_EQ(std::count(z.env->journal.begin(), z.env->journal.end(), "destroy 77"),
                  c.closed ? 1 : 0)
            << c.name;
        EXPECT_EQ(std::count(z.env->journal.begin(), z.env->journal.end(),
                             "canvas clear exitBrush=true"),
                  0)
            << c.name << ": no ink is cleared";
        if (c.requested) {
            EXPECT_EQ(bridge.requests, (std::vector<std::pair<std::string, std::int32_t>>{
                                           {"show-1", c.direction}}))
                << c.name;
        } else {
            EXPECT_TRUE(bridge.requests.empty()) << c.name;
        }
        // Checked for the failing cases too, since an early return must also release the lock. The
        // successful try takes the lock, so it has to be released again below.
        EXPECT_TRUE(bridge.lock.try_lock()) << c.name << ": the lock is released";
        bridge.lock.unlock();
    }
}

TEST(ScreenZoomSlideKeys, AnInvalidDirectionTakesNoLockAndAPageNavigationWaitsForTheTask) {
    Zoom z;
    FakeBridge bridge;
    preview_installed(z.state, 77, 3);
    {
        // The direction is checked before the lock is taken. If the order were reversed, the call
        // would wait for this very thread and the test would hang.
        std::lock_guard held(bridge.lock);
        // Answers at once although the lock is taken.
        EXPECT_EQ(navigate_slides_by_keyboard(z.state, bridge, 0, "show-1").error(),
                  kInvalidDirection);
    }

    // A navigation from a page that starts while the key task turns the slide gets the lock only
    // after the task let it go.
    std::atomic<bool> turned{false}, page_got_lock{false};
    // Declared outside the hook, because the thread outlives it: it waits for the lock until the
    // task has returned from navigate.
    std::thread page;
    bridge.during_request = [&] {
        page = std::thread([&] {
            std::lock_guard waits(bridge.lock);
            page_got_lock = true;
            EXPECT_TRUE(turned.load()) << "the page's navigation overlapped the key task";
        });
        // Gives the thread time to reach the lock. If it starts late the check below still passes,
        // so a slow machine cannot cause a false failure.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_FALSE(page_got_lock.load());
        // Set while the task still holds the lock, so the page's thread must see it as true once
        // it gets in.
        turned = true;
    };
    const auto outcome = navigate_slides_by_keyboard(z.state, bridge, 1, "show-1");
    // Joined before the results are read and before the locals it refers to go away. Destroying a
    // std::thread that is still joinable would end the process.
    page.join();
    EXPECT_TRUE(outcome.has_value());
    EXPECT_TRUE(page_got_lock.load());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::screenzoom
