// The canvas window's visibility changes, raise, clear target and the brush-cursor refresh, against
// a fake window and a fake native side on a hand-driven main loop.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "base/log.h"
#include "desktop/command/canvas_input.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/webview/null_window.h"

namespace tamberlo_desktop_lib::window::canvas {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

using Journal = std::vector<std::string>;

// Stands in for a webview window and writes the calls that change it into a journal shared with
// the native fake and the event transport. One ElementsAre can therefore check the order of steps
// across all three. The public flags are the window's state: tests preset them, and show, hide and
// set_fullscreen update them.
class FakeWindow : public shell::webview::NullWebviewWindow {
public:
    FakeWindow(std::string label, Journal& journal) : NullWebviewWindow(std::move(label)), journal_(journal) {}
    bool visible = false, fullscreen = false, minimized = false, leave_fullscreen_fails = false;
    bool is_visible() const override { return visible; }
    // The comma expression runs left to right: journal first, then the flag, and the last operand
    // is the returned Status. Later is_visible() and state() reads see the change.
    base::Status show() override { return note("show"), visible = true, base::Status{}; }
    base::Status hide() override { return note("hide"), visible = false, base::Status{}; }
    base::Status set_focus() override { return note("focus"), base::Status{}; }
    base::Status set_ignore_cursor_events(bool ignore) override {
        return note(ignore ? "ignore true" : "ignore false"), base::Status{};
    }
    base::Result<shell::webview::WindowState> state() const override {
        shell::webview::WindowState s;
        s.visible = visible;
        s.fullscreen = fullscreen;
        s.minimized = minimized;
        return s;
    }
    base::Status set_fullscreen(bool on) override {
        // A refused mode change returns before the flag or the journal is touched, so a test sees
        // the failure as an absence of entries.
        if (leave_fullscreen_fails) return base::fail("no mode change");
        fullscreen = on;
        return note("fullscreen false"), base::Status{};
    }
    base::Result<double> scale_factor() const override { return 1.5; }

private:
    // The label prefix tells two fakes apart when a canvas and a whiteboard write to the same
    // journal.
    void note(const std::string& what) const { journal_.push_back(label_ + " " + what); }
    Journal& journal_;
};

struct FakeNative : CanvasNative {
    explicit FakeNative(Journal& j) : journal(j) {}
    Journal& journal;
    // Set to false, this plays a window without a native handle; the other fake calls still
    // journal, so a test shows which ones the code under test skipped.
    bool handle = true;
    void install_frame_guard(shell::webview::WebviewWindow&) override { journal.push_back("frame guard"); }
    bool has_handle(shell::webview::WebviewWindow&) override { return handle; }
    void apply_popup_styles(shell::webview::WebviewWindow&) override { journal.push_back("styles"); }
    void place_on_pointer_monitor(shell::webview::WebviewWindow&) override { journal.push_back("place"); }
    void set_band(shell::webview::WebviewWindow&, bool shown) override {
        journal.push_back(shown ? "topmost" : "not topmost");
    }
    void raise(shell::webview::WebviewWindow&, bool topmost) override {
        journal.push_back(topmost ? "raise topmost" : "raise not topmost");
    }
    void log_pointer_snapshot(const std::string& id, shell::webview::WebviewWindow&,
                              std::optional<std::uint64_t> applied) override {
        // Only the presence of a time is recorded, because its value comes from a real clock and
        // would differ on each run.
        journal.push_back("snapshot " + id + (applied ? " applied" : " -"));
    }
    void dispatch_stationary_mouse_move(shell::webview::WebviewWindow&, const std::string& id, double scale) override {
        // std::to_string(1.5) gives "1.500000"; the first three characters leave "1.5".
        journal.push_back("mouse move " + id + " scale " + std::to_string(scale).substr(0, 3));
    }
};

// One object plays three seams, so a test blocks or unblocks the canvas by flipping a flag. With
// the defaults nothing blocks: no zoom, no slide show, no trial.
struct Blocking final : ZoomReach, SlideShowReach, TryOutReach {
    bool zoom = false, slide_show_on = false, trial_canvas = false;
    // Must be set before end_trial runs, which dereferences it; SetUp does so.
    Journal* journal = nullptr;
    bool is_active(shell::App&) override { return zoom; }
    void close_screen_zoom(shell::App&, bool) override {}
    base::Status spawn_close(shell::App&) override { return {}; }
    bool registered(shell::App&) override { return true; }
    bool slide_show(shell::App&) override { return slide_show_on; }
    bool swap_leaving(shell::App&, bool) override { return false; }
    bool annotation_active(shell::App&) override { return false; }
    void mark_annotation_active(shell::App&) override {}
    command::PowerPointState status_snapshot(shell::App&) override { return {}; }
    bool connected(shell::App&) override { return false; }
    base::Status capture_before_edit(shell::App&, const command::PowerPointState&) override { return {}; }
    base::Status save_current_page(shell::App&) override { return {}; }
    base::Status request_pause(shell::App&, const std::string&) override { return {}; }
    bool trial_tool_is(shell::App&, const std::string&) override { return false; }
    bool trial_uses_canvas_tool(shell::App&) override { return trial_canvas; }
    void end_trial(shell::App&) override { journal->push_back("end trial"); }
};

struct Events final : shell::EventTransport {
    Journal& journal;
    explicit Events(Journal& j) : journal(j) {}
    void deliver(const std::optional<std::string>& label, const std::string& event, const std::string& payload) override {
        // An event without a target label is journaled under "*".
        journal.push_back(label.value_or("*") + " <- " + event + " " + payload);
    }
};

class CanvasWindow : public ::testing::Test {
protected:
    void SetUp() override {
        folder = std::filesystem::temp_directory_path() / "tamberlo-canvas-test";
        app = std::make_unique<shell::App>(shell::Identity{"Tamberlo", "1.0.0", "test.canvas"},
                                           shell::Paths{folder, folder, folder, folder},
                                           std::make_unique<shell::QueueLoop>());
        // Runs whatever is already queued before the fakes go in, so none of it can reach the
        // journal.
        loop().drain();
        canvas = std::make_shared<FakeWindow>(kLabel, journal);
        app->add_window(canvas);
        native = std::make_shared<FakeNative>(journal);
        // The fixture keeps its own pointer to the fake, which lets a test change its flags after
        // the app has been given it.
        set_canvas_native(*app, native);
        blocking = std::make_shared<Blocking>();
        blocking->journal = &journal;
        set_canvas_seams(*app, Seams{blocking, blocking, blocking, nullptr});
        app->set_event_transport(std::make_shared<Events>(journal));
        // The ignore flag and the trace slot are process-wide and outlive the app, so a value left
        // by an earlier test would change this one's result.
        command::CANVAS_IGNORE_CURSOR = false;
        trace_slot().clear(std::nullopt);
    }
    void TearDown() override {
        // Reset again on the way out, so that tests outside this fixture in the same process start
        // from the same state.
        command::CANVAS_IGNORE_CURSOR = false;
        trace_slot().clear(std::nullopt);
    }
    // The cast holds because SetUp builds the app with a QueueLoop.
    shell::QueueLoop& loop() { return static_cast<shell::QueueLoop&>(app->loop()); }
    // Schedules, then runs the main loop; the change happens there, not in the call.
    void change(bool visible, std::optional<std::string> id, bool input) {
        set_canvas_visibility(*app, visible, id, input);
        // The journal must be empty on entry too, so a test clears it between two changes that
        // leave entries.
        EXPECT_THAT(journal, IsEmpty()) << "changed before the main loop ran";
        loop().drain();
    }

    std::filesystem::path folder;
    std::unique_ptr<shell::App> app;
    Journal journal;
    std::shared_ptr<FakeWindow> canvas;
    std::shared_ptr<FakeNative> native;
    std::shared_ptr<Blocking> blocking;
};

// The window is placed and restyled while still hidden, then shown and raised, and takes the mouse
// last. A hide repeats the placing and styling but touches neither focus nor input.
TEST_F(CanvasWindow, ShowPlacesStylesShowsRaisesThenHandsOverInput) {
    change(true, std::nullopt, true);
    EXPECT_THAT(journal, ElementsAre("place", "styles", "canvas show", "topmost", "canvas focus", "canvas ignore false"));
    journal.clear();
    change(false, std::nullopt, false);
    EXPECT_THAT(journal, ElementsAre("place", "styles", "canvas hide", "not topmost"));
}

// With nothing to show, the placing, styling and band steps fall away. Input is handed over before
// the focus here, the reverse of the full show, and without the input request only the focus
// remains.
TEST_F(CanvasWindow, ShowingAVisibleCanvasDoesNotMoveItButFocusesAndHandsOverInput) {
    canvas->visible = true;
    change(true, std::nullopt, true);
    EXPECT_THAT(journal, ElementsAre("canvas ignore false", "canvas focus"));
    journal.clear();
    change(true, std::nullopt, false);
    EXPECT_THAT(journal, ElementsAre("canvas focus"));
}

TEST_F(CanvasWindow, FullScreenIsLeftFirstAndAFailureToLeaveEndsTheRequest) {
    canvas->visible = true;
    canvas->fullscreen = true;
    change(true, std::nullopt, false);
    // A full change, although the canvas was already visible.
    EXPECT_THAT(journal, ElementsAre("canvas fullscreen false", "place", "styles", "canvas show", "topmost",
                                     "canvas focus"));
    journal.clear();
    canvas->fullscreen = true;
    canvas->leave_fullscreen_fails = true;
    base::log::Capture capture;
    change(false, std::nullopt, false);
    // The hide itself is missing as well: a canvas stuck in full screen is left as it was, and the
    // log line carries the window's own error text.
    EXPECT_THAT(journal, IsEmpty());
    EXPECT_TRUE(capture.contains("canvas could not restore desktop window mode: no mode change"));
}

// Neither direction gets through, neither showing nor hiding. The second change can follow without
// a clear because the first left the journal empty.
TEST_F(CanvasWindow, ASlideShowHoldingTheCanvasMakesRequestsDoNothing) {
    blocking->slide_show_on = true;
    change(true, std::nullopt, true);
    change(false, std::nullopt, false);
    EXPECT_THAT(journal, IsEmpty());
}

// Only the steps that depend on the handle drop out; placing, focus and the input handover are
// still asked for.
TEST_F(CanvasWindow, WithoutANativeHandleStylesShowAndBandAreSkipped) {
    native->handle = false;
    change(true, "t", true);
    EXPECT_THAT(journal, ElementsAre("place", "canvas focus", "canvas ignore false"));
}

TEST_F(CanvasWindow, AnIgnoreThatArrivedBeforeTheShowLandedWinsAfterIt) {
    // The mouse tool: a show that asks for input, then ignore, both before the main loop runs.
    set_canvas_visibility(*app, true, std::nullopt, true);
    auto env = command::canvas_input_env(*app);
    ASSERT_TRUE(command::set_canvas_ignore_cursor_events(*env, true));
    // Neither the show nor the ignore has touched the window yet; the ignore is held back with the
    // show still pending.
    EXPECT_THAT(journal, IsEmpty());
    loop().drain();
    ASSERT_FALSE(journal.empty());
    // The last entry decides how the window ends up. If the show's own "ignore false" came after
    // it, the canvas would catch the mouse although the mouse tool was chosen later.
    EXPECT_EQ(journal.back(), "canvas ignore true");
    EXPECT_TRUE(command::CANVAS_IGNORE_CURSOR.load());
    EXPECT_FALSE(show_pending(*app));
}

// The show brings in the visibility stage and the canvas page's report the cursor-ready stage;
// only the two together cause the mouse move.
TEST_F(CanvasWindow, ATracedShowAndTheCanvasPagesReportRefreshTheCursorOnce) {
    ASSERT_TRUE(trace_slot().begin("7-1-1"));
    change(true, "7-1-1", true);
    // The snapshot comes after the last window step, so it reads the finished state, and "applied"
    // shows that a time was passed along. No mouse move yet, since the page has not reported.
    EXPECT_THAT(journal, ElementsAre("place", "styles", "canvas show", "topmost", "canvas focus",
                                     "canvas ignore false", "snapshot 7-1-1 applied"));
    journal.clear();
    desktop_brush_cursor_ready(*app, "settings", "7-1-1", true);  // not the canvas: ignored
    loop().drain();
    EXPECT_THAT(journal, IsEmpty());
    desktop_brush_cursor_ready(*app, kLabel, "7-1-1", true);
    loop().drain();
    EXPECT_THAT(journal, ElementsAre("mouse move 7-1-1 scale 1.5"));
    desktop_brush_cursor_ready(*app, kLabel, "7-1-1", true);
    loop().drain();
    // The journal was not cleared, so a single entry means the repeated report added nothing: the
    // second stage had already emptied the slot.
    EXPECT_THAT(journal, ElementsAre("mouse move 7-1-1 scale 1.5"));
}

TEST_F(CanvasWindow, NoRefreshInMouseModeOrWhileTheWhiteboardIsOpen) {
    // Round 0 blocks by mouse mode, round 1 by an added whiteboard. In both the page reports
    // first, so the visibility stage is the one that would complete the trace.
    for (int blocked = 0; blocked < 2; ++blocked) {
        journal.clear();
        canvas->visible = true;
        ASSERT_TRUE(trace_slot().begin("b"));
        std::shared_ptr<FakeWindow> board;
        if (blocked == 0) command::CANVAS_IGNORE_CURSOR = true;
        desktop_brush_cursor_ready(*app, kLabel, "b", true);
        loop().drain();
        if (blocked == 1) {
            // Added only after the page's report, so that report arrives while nothing blocks yet.
            board = std::make_shared<FakeWindow>(kWhiteboardLabel, journal);
            app->add_window(board);
        }
        change(true, "b", false);
        // The snapshot is still logged, but with "-" for no applied time, and no mouse move
        // follows.
        EXPECT_THAT(journal, ElementsAre("canvas focus", "snapshot b -")) << blocked;
        // The trace must not stay pending, or it would turn away the next press for up to two
        // seconds.
        EXPECT_FALSE(trace_slot().pending_id()) << blocked;
        // Undone before the next round, so that the whiteboard alone is what blocks there.
        command::CANVAS_IGNORE_CURSOR = false;
        if (board) app->remove_window(kWhiteboardLabel);
    }
}

TEST_F(CanvasWindow, ACursorVisibleFalseReportOrAHideClearsTheTrace) {
    ASSERT_TRUE(trace_slot().begin("c"));
    desktop_brush_cursor_ready(*app, kLabel, "c", false);
    EXPECT_FALSE(trace_slot().pending_id());
    ASSERT_TRUE(trace_slot().begin("d"));
    // The loop is not drained before the check: the slot is emptied in the call itself, not when
    // the hide lands. The hide names no id, yet it clears "d".
    set_canvas_visibility(*app, false, std::nullopt, false);
    EXPECT_FALSE(trace_slot().pending_id());
}

TEST_F(CanvasWindow, NoTraceBeginsDuringAZoomASlideShowOrWithTheWhiteboard) {
    blocking->zoom = true;
    begin_cursor_trace(*app, "z");
    blocking->zoom = false;
    blocking->slide_show_on = true;
    begin_cursor_trace(*app, "s");
    blocking->slide_show_on = false;
    app->add_window(std::make_shared<FakeWindow>(kWhiteboardLabel, journal));
    begin_cursor_trace(*app, "w");
    // One check covers all three attempts, because a trace that had begun would still be pending
    // and would have kept out the later ones.
    EXPECT_FALSE(trace_slot().pending_id());
    app->remove_window(kWhiteboardLabel);
    begin_cursor_trace(*app, "ok");
    EXPECT_EQ(trace_slot().pending_id(), "ok");
}

// A hidden canvas must stay hidden, so both calls do nothing at first. Once visible, only the
// topmost raise also takes the focus.
TEST_F(CanvasWindow, RaiseActsOnlyOnAVisibleCanvas) {
    raise_canvas(*app, false);
    raise_canvas(*app, true);
    EXPECT_THAT(journal, IsEmpty());
    canvas->visible = true;
    raise_canvas(*app, false);
    raise_canvas(*app, true);
    EXPECT_THAT(journal, ElementsAre("raise not topmost", "raise topmost", "canvas focus"));
}

// Three targets in turn: no whiteboard, so the canvas; a visible one, so the whiteboard; a
// minimized one, so the canvas again. The exitBrush flag passes through unchanged.
TEST_F(CanvasWindow, ClearGoesToAnOpenUnminimizedWhiteboardElseToTheCanvas) {
    auto board = std::make_shared<FakeWindow>(kWhiteboardLabel, journal);
    request_canvas_clear(*app, true);
    app->add_window(board);
    board->visible = true;
    request_canvas_clear(*app, false);
    board->minimized = true;
    request_canvas_clear(*app, false);
    EXPECT_THAT(journal, ElementsAre("canvas <- canvas-clear-requested {\"exitBrush\":true}",
                                     "whiteboard <- canvas-clear-requested {\"exitBrush\":false}",
                                     "canvas <- canvas-clear-requested {\"exitBrush\":false}"));
    journal.clear();
    // While the trial uses the canvas tool, a clear ends the trial and no window gets the event.
    blocking->trial_canvas = true;
    request_canvas_clear(*app, true);
    EXPECT_THAT(journal, ElementsAre("end trial"));
}

TEST_F(CanvasWindow, AClearThatReachesNoWindowIsLoggedWithItsLabel) {
    // With the canvas gone and no whiteboard open, the event has no receiver; the failure goes to
    // the log, as the call returns nothing to check.
    app->remove_window(kLabel);
    base::log::Capture log;
    request_canvas_clear(*app, false);
    EXPECT_TRUE(log.contains("native zoom canvas clear request failed for canvas: no window with label canvas"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::canvas
