// The canvas commands' decisions against a fake canvas, zoom, bridge, hotkeys and toolbar.

#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "base/log.h"
#include "desktop/command/canvas_input.h"

namespace tamberlo_desktop_lib::command {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// Every call that changes something is journaled; queries answer from the fields.
struct FakeCanvasEnv : CanvasInputEnv {
    // Tests compare the whole list, so both the order of calls and the absence of others are
    // checked.
    std::vector<std::string> journal;
    // connected_now is separate from state.connected because a slide-show hide looks twice: at the
    // snapshot before the save and at connected() after it. Setting them apart plays a link lost
    // during the save.
    bool slide_show_on = false, annotating = false, leaving = false, connected_now = true;
    bool zoom_on = false, whiteboard = false, canvas = true, visible = false, pending_show = false;
    PowerPointState state{};
    // Default values mean success; a test assigns base::fail to make one step fail.
    base::Status spawn_close_result, save_result, pause_result;
    // Holds the latest recorded mode; empty means that none was recorded.
    std::optional<bool> wanted;
    // Runs inside the page save: another hide arriving while this one holds the leaving flag.
    std::function<void()> during_save;

    bool slide_show() override { return slide_show_on; }
    bool annotation_active() override { return annotating; }
    // Only journals: annotating keeps its value, so a test that wants annotation on must set the
    // field itself.
    void mark_annotation_active() override { journal.push_back("mark_annotation_active"); }
    // Returns the old value, as an atomic exchange would; true tells the caller that another hide
    // already holds the flag. It leaves no journal line, so tests read the field instead.
    bool swap_leaving(bool value) override { return std::exchange(leaving, value); }
    PowerPointState status_snapshot() override { return state; }
    bool connected() override { return connected_now; }
    base::Status capture_before_edit(const PowerPointState&) override {
        journal.push_back("capture_before_edit");
        return {};
    }
    base::Status save_current_page() override {
        journal.push_back("save_current_page");
        // Called after the journal line and before the result, while the hide still holds the
        // leaving flag.
        if (during_save) during_save();
        return save_result;
    }
    base::Status request_pause(const std::string& session) override {
        journal.push_back("pause " + session);
        return pause_result;
    }
    bool zoom_active() override { return zoom_on; }
    void close_screen_zoom() override { journal.push_back("close_screen_zoom"); }
    base::Status spawn_close_zoom() override {
        journal.push_back("spawn_close_zoom");
        return spawn_close_result;
    }
    bool whiteboard_exists() override { return whiteboard; }
    bool canvas_exists() override { return canvas; }
    base::Result<bool> canvas_window_visible() override { return visible; }
    base::Status canvas_set_ignore_cursor_events(bool ignore) override {
        journal.push_back(std::string("ignore ") + (ignore ? "true" : "false"));
        return {};
    }
    bool is_canvas_visible() override { return visible; }
    bool show_pending() override { return pending_show; }
    // Not journaled; tests look at wanted.
    void record_wanted_input(bool ignore) override { wanted = ignore; }
    // Writes lines such as "visibility true t1 input-after", with "-" for a missing trace id. The
    // visible field is left alone, so after a show the fake still answers as hidden, like a canvas
    // whose scheduled show has not landed.
    void set_canvas_visibility(bool v, const std::optional<std::string>& id, bool input_after) override {
        journal.push_back(std::string("visibility ") + (v ? "true " : "false ") + id.value_or("-") +
                          (input_after ? " input-after" : ""));
    }
    void set_canvas_hotkeys_enabled(bool on) override { journal.push_back(std::string("hotkeys ") + (on ? "on" : "off")); }
    void switch_toolbar_tool(const std::string& name) override { journal.push_back("tool " + name); }
    void trace(const std::string& id, const std::string& label) override { journal.push_back("trace " + id + " " + label); }
    // "*" stands for a call without an id.
    void clear_pending_trace(const std::optional<std::string>& id) override {
        journal.push_back("clear_trace " + id.value_or("*"));
    }
};

using Source = std::optional<CanvasVisibilitySource>;
constexpr auto kBrush = CanvasVisibilitySource::DesktopBrushHotkey;
constexpr auto kEscape = CanvasVisibilitySource::DesktopEscape;

// CANVAS_IGNORE_CURSOR is shared by the whole process, so it is reset around each test; otherwise
// a mode left at true would make a later ignore skip its slide capture.
class CanvasInput : public ::testing::Test {
protected:
    void SetUp() override { CANVAS_IGNORE_CURSOR = false; }
    void TearDown() override { CANVAS_IGNORE_CURSOR = false; }
    FakeCanvasEnv env;
};

// The four flags set up the fake, and expected is the complete journal of one show request.
struct ShowCase {
    const char* name;
    bool slide_show, zoom, visible, whiteboard;
    Source source;
    std::optional<std::string> trace;
    std::vector<std::string> expected;
};

// Input is deferred only when the brush hotkey meets a hidden canvas with no slide show and no
// zoom; a change to one of these conditions brings back "ignore false" ahead of the show. In the
// last row the hotkeys go off because the fake's annotating flag stays false even after
// mark_annotation_active.
TEST_F(CanvasInput, ShowDecidesWhenTheCanvasTakesTheMouse) {
    const std::vector<ShowCase> cases = {
        {"brush hotkey onto a hidden canvas defers input", false, false, false, false, kBrush, "t1",
         {"trace t1 native-show-request", "hotkeys on", "visibility true t1 input-after"}},
        {"brush hotkey onto a visible canvas prepares input now", false, false, true, false, kBrush, "t1",
         {"trace t1 native-show-request", "ignore false", "trace t1 native-input-requested", "hotkeys on",
          "visibility true t1"}},
        {"brush hotkey during a zoom prepares input now", false, true, false, false, kBrush, std::nullopt,
         {"ignore false", "hotkeys on", "visibility true -"}},
        {"a show without source prepares input now", false, false, false, false, std::nullopt, std::nullopt,
         {"ignore false", "hotkeys on", "visibility true -"}},
        {"a show while the whiteboard is open changes nothing", false, false, false, true, kBrush, std::nullopt, {}},
        {"a show during a slide show with the whiteboard open still marks annotation", true, false, false, true,
         std::nullopt, std::nullopt, {"mark_annotation_active"}},
        {"a show during a slide show takes the hotkeys from the annotation flag", true, false, false, false, kBrush,
         std::nullopt, {"mark_annotation_active", "ignore false", "hotkeys off", "visibility true -"}},
    };
    for (const auto& c : cases) {
        // A fresh fake for each row keeps journals apart.
        FakeCanvasEnv e;
        e.slide_show_on = c.slide_show;
        e.zoom_on = c.zoom;
        e.visible = c.visible;
        e.whiteboard = c.whiteboard;
        EXPECT_TRUE(set_canvas_visible(e, true, c.trace, c.source)) << c.name;
        EXPECT_EQ(e.journal, c.expected) << c.name;
    }
}

// Both hides switch the hotkeys off, hide the canvas and close the zoom in that order. Escape
// differs only in leaving the toolbar's tool as it was.
TEST_F(CanvasInput, HideOutsideASlideShowHidesClosesTheZoomAndResetsTheToolUnlessEscape) {
    EXPECT_TRUE(set_canvas_visible(env, false, "t2", std::nullopt));
    EXPECT_THAT(env.journal, ElementsAre("trace t2 native-hide-request", "hotkeys off", "visibility false t2",
                                         "close_screen_zoom", "tool none"));
    FakeCanvasEnv escape;
    EXPECT_TRUE(set_canvas_visible(escape, false, std::nullopt, kEscape));
    EXPECT_THAT(escape.journal, ElementsAre("hotkeys off", "visibility false -", "close_screen_zoom"));
}

TEST_F(CanvasInput, EscapeDuringASlideShowChangesNothing) {
    env.slide_show_on = true;
    // With annotation on and the bridge connected, a hide that wrongly went on to the slide-show
    // path would show up in the journal.
    env.annotating = true;
    env.state.connected = true;
    EXPECT_TRUE(set_canvas_visible(env, false, std::nullopt, kEscape));
    EXPECT_THAT(env.journal, IsEmpty());
    EXPECT_FALSE(env.leaving);
}

// The journal has no "visibility", "ignore" or "hotkeys" line, which is how the test sees that the
// canvas was left alone.
TEST_F(CanvasInput, SlideShowHideSavesThenPausesTheKeptSessionAndLeavesTheCanvasAlone) {
    env.slide_show_on = true;
    env.annotating = true;
    env.state.connected = true;
    env.state.session_id = "s-7";
    EXPECT_TRUE(set_canvas_visible(env, false, std::nullopt, std::nullopt));
    EXPECT_THAT(env.journal, ElementsAre("spawn_close_zoom", "save_current_page", "pause s-7"));
    EXPECT_FALSE(env.leaving);
}

// connected fills the snapshot read before the save, connected_after_save the answer given after
// it. reply is what the hide must return.
struct HidePathCase {
    const char* name;
    bool connected, annotating, connected_after_save;
    base::Status spawn_close, save, pause;
    base::Status reply;
    std::vector<std::string> expected;
};

// A failed zoom close ends the hide before the save, and a failed pause is returned as it is. A
// failed save is the exception: it is only logged, so that row expects success and still sees the
// pause. Rows without a connection or annotation succeed with an empty journal.
TEST_F(CanvasInput, SlideShowHidePathRepliesTheFirstFailureAndAlwaysReleasesTheFlag) {
    // "pause " ends in a space because these rows leave the session id empty.
    const std::vector<HidePathCase> cases = {
        {"not connected", false, true, true, {}, {}, {}, {}, {}},
        {"not annotating", true, false, true, {}, {}, {}, {}, {}},
        {"zoom close fails", true, true, true, base::fail("zoom stuck"), {}, {}, base::fail("zoom stuck"),
         {"spawn_close_zoom"}},
        {"save fails: the pause still goes out", true, true, true, {}, base::fail("save failed"), {}, {},
         {"spawn_close_zoom", "save_current_page", "pause "}},
        {"disconnected during the save", true, true, false, {}, {}, {}, {}, {"spawn_close_zoom", "save_current_page"}},
        {"pause fails", true, true, true, {}, {}, base::fail("pause refused"), base::fail("pause refused"),
         {"spawn_close_zoom", "save_current_page", "pause "}},
    };
    for (const auto& c : cases) {
        FakeCanvasEnv e;
        e.slide_show_on = true;
        e.state.connected = c.connected;
        e.annotating = c.annotating;
        e.connected_now = c.connected_after_save;
        e.spawn_close_result = c.spawn_close;
        e.save_result = c.save;
        e.pause_result = c.pause;
        EXPECT_EQ(set_canvas_visible(e, false, std::nullopt, std::nullopt), c.reply) << c.name;
        EXPECT_EQ(e.journal, c.expected) << c.name;
        // Checked on each path, early returns included, since a flag left set would turn later
        // hides into "BUSY".
        EXPECT_FALSE(e.leaving) << c.name;
    }
}

// The flag is released by a destructor while the exception unwinds, not by a statement after the
// save, which would be skipped.
TEST_F(CanvasInput, SlideShowHideThatThrowsInsideTheSaveStillReleasesTheFlag) {
    env.slide_show_on = true;
    env.annotating = true;
    env.state.connected = true;
    env.during_save = [] { throw std::runtime_error("canvas link gone"); };
    EXPECT_THROW((void)set_canvas_visible(env, false, std::nullopt, std::nullopt), std::runtime_error);
    EXPECT_FALSE(env.leaving);
    // With the hook gone, a second hide runs to its end; had the flag stayed set, it would reply
    // "BUSY" and journal nothing.
    env.during_save = nullptr;
    EXPECT_TRUE(set_canvas_visible(env, false, std::nullopt, std::nullopt));
    // The first two lines belong to the hide that threw, the last three to the one that completed.
    EXPECT_THAT(env.journal, ElementsAre("spawn_close_zoom", "save_current_page", "spawn_close_zoom",
                                         "save_current_page", "pause "));
}

TEST_F(CanvasInput, SecondSlideShowHideWhileTheFirstHoldsTheFlagGetsBusy) {
    env.slide_show_on = true;
    env.annotating = true;
    env.state.connected = true;
    base::Status second;
    // The second hide is made from inside the first one's save, which gives the overlap without
    // threads. It is refused at the flag, before reaching the save, so the hook does not call
    // itself again.
    env.during_save = [&] { second = set_canvas_visible(env, false, std::nullopt, std::nullopt); };
    EXPECT_TRUE(set_canvas_visible(env, false, std::nullopt, std::nullopt));
    EXPECT_EQ(second, base::fail("BUSY"));
    // The first one still finished its work and released the flag.
    EXPECT_THAT(env.journal, ElementsAre("spawn_close_zoom", "save_current_page", "pause "));
    // The refused hide must not clear a flag it never took; this checks that the first one did so
    // at the end.
    EXPECT_FALSE(env.leaving);
}

// The pending trace is cleared before the canvas is looked at, so that line appears even though
// the request then stops. The shared flag must stay false, because the window's mode was not
// changed.
TEST_F(CanvasInput, IgnoreOnAHiddenCanvasWithoutAShowChangesNothing) {
    EXPECT_TRUE(set_canvas_ignore_cursor_events(env, true));
    EXPECT_THAT(env.journal, ElementsAre("clear_trace *"));
    EXPECT_FALSE(CANVAS_IGNORE_CURSOR.load());
    EXPECT_FALSE(env.wanted.has_value());
}

// The canvas is still hidden, so no "ignore true" reaches the window. The mode is recorded for the
// show instead, while the shared flag and the hotkeys change at once.
TEST_F(CanvasInput, IgnoreBeforeAScheduledShowLandedIsKeptForTheShow) {
    // The mouse tool: show, then ignore, before the main thread has shown the canvas.
    env.pending_show = true;
    EXPECT_TRUE(set_canvas_ignore_cursor_events(env, true));
    EXPECT_EQ(env.wanted, std::optional<bool>(true));
    EXPECT_TRUE(CANVAS_IGNORE_CURSOR.load());
    EXPECT_THAT(env.journal, ElementsAre("clear_trace *", "hotkeys off"));
}

TEST_F(CanvasInput, IgnoreOnAVisibleCanvasChangesTheWindowFlagAndHotkeys) {
    env.visible = true;
    EXPECT_TRUE(set_canvas_ignore_cursor_events(env, true));
    EXPECT_THAT(env.journal, ElementsAre("clear_trace *", "ignore true", "hotkeys off"));
    EXPECT_TRUE(CANVAS_IGNORE_CURSOR.load());
    // Emptied so that the second half shows only the way back to drawing, which clears no trace.
    env.journal.clear();
    EXPECT_TRUE(set_canvas_ignore_cursor_events(env, false));
    EXPECT_THAT(env.journal, ElementsAre("ignore false", "hotkeys on"));
    EXPECT_FALSE(CANVAS_IGNORE_CURSOR.load());
}

// The first call sets CANVAS_IGNORE_CURSOR, and the capture runs only while that flag is false, so
// the second call skips it. The window's mode is set both times.
TEST_F(CanvasInput, IgnoreTwiceWhileAnnotatingCapturesTheSlideOnce) {
    env.slide_show_on = true;
    env.annotating = true;
    EXPECT_TRUE(set_canvas_ignore_cursor_events(env, true));
    EXPECT_TRUE(set_canvas_ignore_cursor_events(env, true));
    EXPECT_EQ(std::count(env.journal.begin(), env.journal.end(), "capture_before_edit"), 1);
    // During a slide show a hidden canvas still changes mode.
    EXPECT_EQ(std::count(env.journal.begin(), env.journal.end(), "ignore true"), 2);
}

TEST_F(CanvasInput, IgnoreWithoutACanvasWindowRepliesNullAndChangesNothing) {
    env.canvas = false;
    // Visible is set so that only the missing window can stop the request.
    env.visible = true;
    EXPECT_TRUE(set_canvas_ignore_cursor_events(env, false));
    EXPECT_THAT(env.journal, IsEmpty());
}

TEST_F(CanvasInput, PrepareSetsTheFlagEvenWithoutAWindowAndLogsAFailedModeChange) {
    // Unlike set_canvas_ignore_cursor_events, prepare stores the mode before it checks for a
    // window, so the flag changes here while the window call is not made.
    env.canvas = false;
    prepare_canvas_input(env, true);
    EXPECT_TRUE(CANVAS_IGNORE_CURSOR.load());
    EXPECT_THAT(env.journal, ElementsAre("clear_trace *"));

    struct FailingEnv : FakeCanvasEnv {
        // Fails without journaling, which is why the journal is expected to be empty at the end.
        base::Status canvas_set_ignore_cursor_events(bool) override { return base::fail("window gone"); }
    } failing;
    base::log::Capture capture;
    prepare_canvas_input(failing, false);
    // The first half left the flag at true, so false proves that it was stored although the window
    // refused the change.
    EXPECT_FALSE(CANVAS_IGNORE_CURSOR.load());
    EXPECT_TRUE(capture.contains("canvas could not prepare input ignore=false: window gone"));
    EXPECT_THAT(failing.journal, IsEmpty());  // the hotkeys are not touched
}

TEST_F(CanvasInput, WithoutATraceIdNoTraceLinesAreWritten) {
    // The three calls cover input taken at once, input deferred by the brush and a hide, all added
    // to one journal.
    set_canvas_visible(env, true, std::nullopt, std::nullopt);
    set_canvas_visible(env, true, std::nullopt, kBrush);
    set_canvas_visible(env, false, std::nullopt, std::nullopt);
    // Searching backwards from position 0 can match only at the start of a line, so this tests for
    // the prefix "trace ".
    for (const auto& line : env.journal) EXPECT_EQ(line.rfind("trace ", 0), std::string::npos) << line;
}

}  // namespace
}  // namespace tamberlo_desktop_lib::command
