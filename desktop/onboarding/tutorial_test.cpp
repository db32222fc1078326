// The tutorial's sessions and try-outs against a recording stand-in for the rest of the program.

#include "desktop/onboarding/tutorial.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/log.h"
#include "desktop/onboarding/onboarding.h"
#include "desktop/window/canvas/canvas.h"
#include "desktop/window/canvas/canvas_seams.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/spotlight/spotlight.h"
#include "shell/app.h"
#include "shell/main_loop.h"

namespace tamberlo_desktop_lib::onboarding {
namespace {

using Calls = std::vector<std::string>;

// Records every call in order; the flags answer its questions.
struct FakeEnv final : Env {
    // Tests compare this list whole, so an extra, missing or reordered call fails them. Questions
    // such as canvas_visible or user_cursor leave no entry.
    Calls calls;
    // Opening and closing calls do not move these flags: a test sets them by hand to play a window
    // appearing or going.
    bool canvas_shown = false, canvas_passes = false, magnifier = false, spotlight = false, show = false;
    bool whiteboard = false, settings = true, whiteboard_built = true;
    // Present but without a skin, so a restore sends "skin none" and "system cursor true" unless a
    // test puts in a cursor of its own.
    std::optional<UserCursor> user = UserCursor{};
    // Lets a test call back into the tutorial in the middle of a start, which works because the
    // tutorial asks this question without holding its lock.
    std::function<void()> on_canvas_question;

    void add(std::string what) { calls.push_back(std::move(what)); }
    void emit_all(const char* event) override { add(std::string("emit ") + event); }
    void emit_to(const char* label, const char* event) override { add(std::string("emit to ") + label + " " + event); }
    bool window_exists(const char* label) override {
        // Any label other than these two is reported as missing.
        return (std::string_view(label) == "whiteboard" && whiteboard) || (std::string_view(label) == "settings" && settings);
    }
    void focus_window(const char* label) override { add(std::string("focus ") + label); }
    bool canvas_visible() override {
        // Runs before the flag is read, so the hook can still change the answer.
        if (on_canvas_question) on_canvas_question();
        return canvas_shown;
    }
    bool canvas_ignores_cursor() override { return canvas_passes; }
    void prepare_canvas_input(bool ignore) override { add(std::string("canvas input ignore ") + (ignore ? "true" : "false")); }
    void set_canvas_visibility(bool visible) override { add(std::string("canvas visible ") + (visible ? "true" : "false")); }
    void raise_canvas(bool on_top) override { add(std::string("raise canvas ") + (on_top ? "true" : "false")); }
    void set_canvas_hotkeys(bool enabled) override { add(std::string("canvas hotkeys ") + (enabled ? "true" : "false")); }
    bool magnifier_open() override { return magnifier; }
    void open_magnifier() override { add("open magnifier"); }
    void close_magnifier() override { add("close magnifier"); }
    bool spotlight_open() override { return spotlight; }
    void open_spotlight_returning_focus() override { add("open spotlight"); }
    void request_spotlight_close() override { add("close spotlight"); }
    // The closing window goes while the tutorial waits, unless it is stuck.
    bool wait_while_closing(std::string_view tool) override {
        // Noted before the stuck check, and kept apart from calls so that waiting does not disturb
        // the expected call lists.
        waited.push_back(std::string(tool));
        if (stuck) return false;
        // A window leaves when it is both waited for and marked as closing. An open one without
        // the mark stays open and the wait still succeeds, which is how a window of the user's own
        // looks.
        if (tool == "spotlight" && spotlight_closing) spotlight = spotlight_closing = false;
        if (tool == "magnifier" && magnifier_closing) magnifier = magnifier_closing = false;
        if (tool == "whiteboard" && whiteboard_closing) whiteboard = whiteboard_closing = false;
        return true;
    }
    bool spotlight_closing = false, magnifier_closing = false, whiteboard_closing = false, stuck = false;
    std::vector<std::string> waited;
    bool whiteboard_available() override { return whiteboard_built; }
    void open_whiteboard() override { add("open whiteboard"); }
    void close_whiteboard() override { add("close whiteboard"); }
    void start_screen_zoom() override { add("start zoom"); }
    void close_screen_zoom_keeping_ink() override { add("close zoom"); }
    void toggle_countdown() override { add("toggle countdown"); }
    base::Status open_quick_draw() override {
        add("open quick draw");
        // Fails after recording the call, so a test can check both that the request went out and
        // that its text comes back.
        return base::fail("quick draw is not available yet");
    }
    void collapse_toolbar() override { add("collapse toolbar"); }
    bool presentation_mode() override { return show; }
    base::Status show_skin(const std::optional<command::SkinData>& skin) override {
        // The normal image's path stands for the whole skin; the left and right images and the hot
        // spot do not show up in the list.
        add("skin " + (skin ? skin->normal : std::string("none")));
        return {};
    }
    base::Status set_system_cursor_visible(bool visible) override {
        add(std::string("system cursor ") + (visible ? "true" : "false"));
        return {};
    }
    base::Status set_always_visible_for_tutorial(bool visible) override {
        add(std::string("always visible ") + (visible ? "true" : "false"));
        return {};
    }
    std::optional<UserCursor> user_cursor() override { return user; }
    base::Result<std::string> skins_folder() override { return std::string("C:/app/resources/skins"); }
};

struct Fixture {
    // Declared before tutorial, which is built from it: members are initialised in declaration
    // order.
    std::shared_ptr<FakeEnv> env = std::make_shared<FakeEnv>();
    Tutorial tutorial{env};
    // Dereferences the result without a check, so it is for tests where begin must succeed.
    std::uint64_t begin() { return *tutorial.begin("settings"); }
    // The calls of begin and page are dropped, so a test sees just what follows. Step 0 is the
    // page a new session already has, and page then returns early.
    std::uint64_t begin_on(std::uint64_t step) {
        const auto id = begin();
        EXPECT_TRUE(tutorial.page("settings", id, step));
        env->calls.clear();
        return id;
    }
    // Hands over the calls so far and leaves the list empty, so successive checks do not overlap.
    Calls take() { return std::exchange(env->calls, {}); }
};

// The two events that recur in the expected lists: the change signal to every window, and the one
// sent to the settings window when a try-out ends.
const std::string kChanged = "emit onboarding-trial-changed";
const std::string kClosedToSettings = "emit to settings onboarding-spotlight-closed";

TEST(TutorialSession, IdsCountUpAndEndingAnEarlierSessionLeavesTheLiveOne) {
    Fixture f;
    EXPECT_EQ(f.begin(), 1u);
    EXPECT_EQ(f.begin(), 2u);
    // Session 2 has replaced session 1, so ending 1 succeeds without touching the record.
    EXPECT_TRUE(f.tutorial.end("settings", 1));
    ASSERT_TRUE(f.tutorial.guide_state());
    EXPECT_EQ(f.tutorial.guide_state()->session_id, 2u);
    EXPECT_TRUE(f.tutorial.end("settings", 2));
    EXPECT_FALSE(f.tutorial.guide_state());
}

TEST(TutorialSession, OnlyTheSettingsWindowDrivesASessionAndEveryWindowMayReadIt) {
    Fixture f;
    const auto id = f.begin();
    // The empty label and "settings2" show that the label is compared whole, not by prefix.
    for (const char* caller : {"toolbar", "canvas", "", "settings2"}) {
        SCOPED_TRACE(caller);
        EXPECT_EQ(f.tutorial.begin(caller).error(), kNeedsSettings);
        EXPECT_EQ(f.tutorial.page(caller, id, 1).error(), kNeedsSettings);
        EXPECT_EQ(f.tutorial.end(caller, id).error(), kNeedsSettings);
        EXPECT_EQ(f.tutorial.preview_skin(caller, id, 0).error(), kNeedsSettings);
        EXPECT_EQ(f.tutorial.clear_skin_preview(caller, id).error(), kNeedsSettings);
        EXPECT_EQ(f.tutorial.start_tool_command(caller, id, "draw", {}, {}).error(), kNeedsSettings);
    }
    // stop_tool takes settings, whiteboard and canvas, so the toolbar is a label it must refuse.
    EXPECT_EQ(f.tutorial.stop_tool("toolbar").error(), kInvalidWindow);
    EXPECT_EQ(f.tutorial.trial_ready("settings", id, 1).error(), kInvalidCanvas);
    EXPECT_EQ(f.tutorial.toolbar_tool("settings", id, "draw", {}, {}).error(), kInvalidToolbar);
    // The session outlived all the refused calls, among them the refused end and begin.
    EXPECT_TRUE(f.tutorial.guide_state());
}

TEST(TutorialSession, PagesAreCheckedAndTheShownPageChangesNothing) {
    Fixture f;
    // No session exists yet, so an answer of kInvalidPage rather than kExpired shows which check
    // runs first.
    EXPECT_EQ(f.tutorial.page("settings", 1, 7).error(), kInvalidPage) << "checked before the session";
    EXPECT_EQ(f.tutorial.page("settings", 1, 1).error(), kExpired);
    const auto id = f.begin_on(1);
    // A running try-out is needed to tell the two page calls below apart: the repeated page must
    // leave it, the new page must end it.
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "draw", {}, {}));
    f.take();
    EXPECT_TRUE(f.tutorial.page("settings", id, 1));
    EXPECT_TRUE(f.take().empty()) << "the page already shown";
    EXPECT_TRUE(f.tutorial.page("settings", id, 2));
    EXPECT_FALSE(f.tutorial.trial_state()) << "a step change ends the try-out";
    // Ids count up from 1, so id + 1 has not been handed out yet.
    EXPECT_EQ(f.tutorial.page("settings", id + 1, 3).error(), kExpired);
}

TEST(TutorialSession, BeginningOverACanvasTryOutAndAPreviewPutsEverythingBackInOrder) {
    Fixture f;
    // A skin and a hidden pointer, both unlike the fake's defaults, so the restore below can be
    // seen to use the user's values.
    f.env->user = Env::UserCursor{command::SkinData{}, false};
    f.env->user->skin->normal = "C:/mine.png";
    const auto id = f.begin();
    // The preview is left on through the page change, so the second begin has both a preview and a
    // try-out to undo.
    ASSERT_TRUE(f.tutorial.preview_skin("settings", id, 0));
    ASSERT_TRUE(f.tutorial.page("settings", id, 1));
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "draw", {}, {}));
    f.take();
    EXPECT_EQ(f.begin(), 2u);
    // The try-out goes first, with the canvas hidden again as it was before, then the three cursor
    // messages. The last two signals come from finish_session and from begin itself.
    EXPECT_EQ(f.take(), (Calls{"canvas input ignore false", "canvas visible false", "canvas hotkeys false",
                               "collapse toolbar", kChanged, "focus settings", kClosedToSettings, "skin C:/mine.png",
                               "system cursor false", "always visible false", kChanged, kChanged}));
    EXPECT_FALSE(f.tutorial.trial_state());
}

TEST(TutorialSkinPreview, ShowsTheTutorialSkinOnlyOnTheFirstStepAndRestoresTheUsersOnce) {
    Fixture f;
    const auto id = f.begin();
    // Drops the signals of begin, so the lists below hold cursor messages alone.
    f.take();
    // Six skins have the indexes 0 to 5. The refusal sends nothing, or the next list would start
    // with its messages.
    EXPECT_EQ(f.tutorial.preview_skin("settings", id, 6).error(), kSkinOutside);
    ASSERT_TRUE(f.tutorial.preview_skin("settings", id, 0));
    EXPECT_EQ(f.take(), (Calls{"skin C:/app/resources/skins/dashubiao.webp", "system cursor false", "always visible true"}));
    // No user skin stored: none is sent, and the pointer shows.
    ASSERT_TRUE(f.tutorial.clear_skin_preview("settings", id));
    EXPECT_EQ(f.take(), (Calls{"skin none", "system cursor true", "always visible false"}));
    // The first clear took the preview flag down, so this one succeeds and stays silent.
    ASSERT_TRUE(f.tutorial.clear_skin_preview("settings", id));
    EXPECT_TRUE(f.take().empty()) << "no preview, no cursor message";
    ASSERT_TRUE(f.tutorial.page("settings", id, 1));
    // Index 1 is a valid skin, so the refusal comes from the step.
    EXPECT_EQ(f.tutorial.preview_skin("settings", id, 1).error(), kExpired) << "only on the first step";
    // A clear for an unknown session is an error even when there is no preview to take down.
    EXPECT_EQ(f.tutorial.clear_skin_preview("settings", id + 1).error(), kExpired);
}

TEST(TutorialSkinPreview, TheUsersCursorReadsFromCursorJsonWithTheDefaultsOfTheRestore) {
    const nlohmann::json skin = {{"encrypted", false}, {"normal", "C:/n.png"}, {"left", "C:/l.png"}, {"right", "C:/r.png"},
                                 {"offset_x", 1}, {"offset_y", 2}, {"size", 64}};
    const auto read = user_cursor_from(skin, nlohmann::json(false));
    ASSERT_TRUE(read.skin);
    EXPECT_EQ(read.skin->normal, "C:/n.png");
    EXPECT_FALSE(read.system_cursor_visible);
    // No skin, and the flag stored as the text "false": no skin, the pointer visible.
    const auto defaults = user_cursor_from(std::nullopt, nlohmann::json("false"));
    EXPECT_FALSE(defaults.skin);
    EXPECT_TRUE(defaults.system_cursor_visible);
    // The path is a number here, so the value is dropped instead of giving a half-filled skin.
    EXPECT_FALSE(user_cursor_from(nlohmann::json{{"normal", 3}}, std::nullopt).skin) << "a skin that does not read";
}

struct StepCase {
    std::uint8_t step;
    const char* tool;
    // Empty means the argument is not passed at all, which the rules treat differently from a
    // wrong value.
    std::optional<std::string> geo, background;
    bool admitted;
};

TEST(TutorialTryOut, EachStepAdmitsOnlyItsToolsWithExactlyTheirShapeOrBackground) {
    // Refused rows differ from admitted ones in one respect where possible: "sphere" is refused
    // for geo but taken for geometry, draw takes no shape, and whiteboard needs a background from
    // its own set. The rows for steps 0, 2 and 6 offer draw, which step 1 admits.
    const StepCase cases[] = {
        {1, "draw", {}, {}, true},
        {1, "draw", "ellipse", {}, false},
        {1, "geo", "ellipse", {}, true},
        {1, "geo", "sphere", {}, false},
        {1, "geometry", "sphere", {}, true},
        {1, "geometry", {}, {}, false},
        {1, "highlight", {}, "solid_white", false},
        {1, "mouse", {}, {}, false},
        {2, "draw", {}, {}, false},
        {3, "whiteboard", {}, "solid_dark_green", true},
        {3, "whiteboard", {}, {}, false},
        {3, "whiteboard", {}, "solid_black", false},
        {4, "magnifier", {}, {}, true},
        {4, "spotlight", {}, {}, true},
        {4, "screenzoom", {}, {}, false},
        {5, "screenzoom", {}, {}, true},
        {0, "draw", {}, {}, false},
        {6, "draw", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.step) + " " + c.tool + " " + c.geo.value_or("-") + " " + c.background.value_or("-"));
        // A fresh tutorial for each row, so no try-out of an earlier row is still running.
        Fixture f;
        const auto id = f.begin_on(c.step);
        auto started = f.tutorial.start_tool_command("settings", id, c.tool, c.geo, c.background);
        if (c.admitted) {
            EXPECT_TRUE(started);
            ASSERT_TRUE(f.tutorial.trial_state());
            EXPECT_EQ(f.tutorial.trial_state()->tool, c.tool);
        } else {
            EXPECT_EQ(started.error(), kOutsideStep);
            // A refusal must come before any effect: not even the change signal goes out.
            EXPECT_TRUE(f.take().empty());
        }
    }
}

TEST(TutorialTryOut, TheToolbarStartsAnyTutorialToolOnAnyStep) {
    Fixture f;
    // The start command refuses draw on step 2, so what starts below starts because it comes from
    // the toolbar.
    const auto id = f.begin_on(2);
    ASSERT_TRUE(f.tutorial.toolbar_tool("toolbar", id, "geo", "sphere", nlohmann::json{{"color", "red"}}));
    // Request ids begin at 1 in a new tutorial. The style travels with the request unchanged.
    EXPECT_EQ(*f.tutorial.trial_state(),
              (TrialRequest{id, 1, "geo", "sphere", std::nullopt, nlohmann::json{{"color", "red"}}}));
    ASSERT_TRUE(f.tutorial.toolbar_tool("toolbar", id, "whiteboard", {}, {}));
    // The toolbar passed no background, so the try-out gets a default one; the start command
    // refuses the same request.
    EXPECT_EQ(f.tutorial.trial_state()->background, "solid_white");
    // screenzoom can be started on step 5 but is not among the toolbar's tools, hence a different
    // error from kOutsideStep.
    EXPECT_EQ(f.tutorial.toolbar_tool("toolbar", id, "screenzoom", {}, {}).error(), kInvalidTool);
    EXPECT_EQ(f.tutorial.toolbar_tool("toolbar", id + 1, "draw", {}, {}).error(), kExpired);
    // As JSON text the 65536 characters gain two quotes and come to 65538 bytes, above
    // kMaxStyleBytes.
    const nlohmann::json huge = std::string(kMaxStyleBytes, 'x');
    EXPECT_EQ(f.tutorial.toolbar_tool("toolbar", id, "draw", {}, huge).error(), kStyleTooLarge);
    f.take();
    ASSERT_TRUE(f.tutorial.toolbar_tool("toolbar", id, "countdown", {}, {}));
    EXPECT_EQ(f.tutorial.toolbar_tool("toolbar", id, "quickDraw", {}, {}).error(), "quick draw is not available yet");
    // Neither tool becomes a try-out: there is no change signal, and the whiteboard try-out is not
    // ended. The failure text of quick draw reaches the caller as it is.
    EXPECT_EQ(f.take(), (Calls{"toggle countdown", "open quick draw"}));
    // "close" is a request to end the running try-out, not a tool of its own.
    ASSERT_TRUE(f.tutorial.toolbar_tool("toolbar", id, "close", {}, {}));
    EXPECT_FALSE(f.tutorial.trial_state());
    EXPECT_EQ(f.take().back(), "collapse toolbar");
}

TEST(TutorialTryOut, ACanvasTryOutShowsTheCanvasOnlyForItsOwnConfirmation) {
    Fixture f;
    const auto id = f.begin_on(1);
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "draw", {}, {}));
    // Starting only announces the request. Opening the canvas now would show it before its page
    // has the tool ready.
    EXPECT_EQ(f.take(), (Calls{kChanged})) << "the canvas opens on the page's confirmation";
    ASSERT_TRUE(f.tutorial.toolbar_tool("toolbar", id, "mouse", {}, {}));
    f.take();
    const auto request = f.tutorial.trial_state()->request_id;
    // Request ids go up by one, so this is the id of the replaced draw. A late confirmation is
    // answered with success and has no effect.
    ASSERT_TRUE(f.tutorial.trial_ready("canvas", id, request - 1));
    EXPECT_TRUE(f.take().empty()) << "a replaced try-out's confirmation";
    ASSERT_TRUE(f.tutorial.trial_ready("canvas", id, request));
    // For the mouse tool the canvas lets the pointer through, so the flag is true; it is set
    // before the canvas shows.
    EXPECT_EQ(f.take(), (Calls{"canvas input ignore true", "canvas visible true"}));
}

TEST(TutorialTryOut, AZoomTryOutStartsTheZoomOnConfirmationAndItsEndLeavesTheToolbar) {
    Fixture f;
    // A canvas that was visible before the zoom has to be visible again after it.
    f.env->canvas_shown = true;
    const auto id = f.begin_on(5);
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "screenzoom", {}, {}));
    ASSERT_TRUE(f.tutorial.trial_ready("canvas", id, f.tutorial.trial_state()->request_id));
    f.take();
    EXPECT_EQ(*f.tutorial.stop_tool("canvas"), true);
    // The zoom closes before the canvas state goes back. There is no "collapse toolbar" here,
    // unlike the end of a drawing try-out.
    EXPECT_EQ(f.take(), (Calls{"close zoom", "canvas input ignore false", "canvas visible true", "canvas hotkeys true",
                               kChanged, "focus settings", kClosedToSettings}));
    // The result says whether a try-out was running when the call came, so the second stop answers
    // false.
    EXPECT_EQ(*f.tutorial.stop_tool("settings"), false);
    EXPECT_TRUE(f.take().empty()) << "nothing to end, nothing emitted";
}

TEST(TutorialTryOut, ASecondCanvasTryOutEndsTheFirstAndKeepsTheCanvasStateOfBefore) {
    Fixture f;
    f.env->canvas_shown = true;
    // Both flags differ from the fake's defaults, so a restored value cannot be mistaken for one.
    f.env->canvas_passes = true;
    const auto id = f.begin_on(1);
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "draw", {}, {}));
    const auto first = f.tutorial.trial_state()->request_id;
    // The first try-out showed the canvas taking input.
    f.env->canvas_passes = false;
    f.take();
    // Starting draw again replaces the try-out with a new request, whereas a window tool that
    // already runs is left as it is.
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "draw", {}, {}));
    EXPECT_EQ(f.tutorial.trial_state()->request_id, first + 1);
    // The first try-out is undone and announced before the last signal announces the second. The
    // toolbar is not collapsed, since another try-out follows at once.
    EXPECT_EQ(f.take(), (Calls{"canvas input ignore true", "canvas visible true", "canvas hotkeys false", kChanged,
                               "focus settings", kClosedToSettings, kChanged}));
    ASSERT_TRUE(f.tutorial.stop_tool("settings"));
    // canvas_passes is still false, so the value true can only have been carried over from what
    // the first try-out saved. Reading the canvas again would have lost the user's state.
    EXPECT_EQ(f.take().front(), "canvas input ignore true") << "the state before the first try-out";
}

TEST(TutorialTryOut, WindowToolsAreOpenedOnceAndTheUsersOwnAreNotTakenOver) {
    Fixture f;
    const auto id = f.begin_on(4);
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "spotlight", {}, {}));
    EXPECT_EQ(f.take(), (Calls{kChanged, "open spotlight"}));
    // The fake does not open windows itself; from here on the spotlight counts as open.
    f.env->spotlight = true;
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "spotlight", {}, {}));
    // The open spotlight belongs to the running try-out, so the start is neither refused nor
    // repeated.
    EXPECT_TRUE(f.take().empty()) << "that try-out runs already";
    f.env->magnifier = true;  // the user's own
    EXPECT_EQ(f.tutorial.start_tool_command("settings", id, "magnifier", {}, {}).error(), kMagnifierOpen);
    EXPECT_EQ(f.tutorial.trial_state()->tool, "spotlight") << "the running try-out stays";
    f.env->show = true;
    // The open magnifier still stands in the way too; the running show is the reason that gets
    // reported.
    EXPECT_EQ(f.tutorial.start_tool_command("settings", id, "magnifier", {}, {}).error(), kShowRunning);
    EXPECT_TRUE(f.take().empty());
}

// Stopped and started again at once: the window of the last try-out is still closing. It is
// waited for, and one that never goes is said to be still closing, with nothing changed.
TEST(TutorialTryOut, AWindowToolStillClosingFromTheLastTryOutIsWaitedForNotRefused) {
    struct Case {
        std::string tool;
        std::uint64_t step;
        std::optional<std::string> background;
        // The full call list expected from the second start, once the old window has gone.
        Calls opened;
    };
    const std::vector<Case> cases = {
        {"spotlight", 4, std::nullopt, {kChanged, "open spotlight"}},
        {"magnifier", 4, std::nullopt, {kChanged, "open magnifier"}},
        {"whiteboard", 3, "solid_white",
         {kChanged, "canvas hotkeys true", "open whiteboard", "focus whiteboard"}},
    };
    for (const auto& c : cases) {
        // The same story twice: the old window goes during the wait, or it is still there
        // afterwards.
        for (const bool stuck : {false, true}) {
            SCOPED_TRACE(c.tool + (stuck ? " stuck" : ""));
            Fixture f;
            const auto id = f.begin_on(c.step);
            ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, c.tool, {}, c.background));
            // References into the fake, so the steps below can flip the flags of whichever tool is
            // under test.
            bool& open = c.tool == "spotlight" ? f.env->spotlight
                         : c.tool == "magnifier" ? f.env->magnifier
                                                 : f.env->whiteboard;
            bool& closing = c.tool == "spotlight" ? f.env->spotlight_closing
                            : c.tool == "magnifier" ? f.env->magnifier_closing
                                                    : f.env->whiteboard_closing;
            open = true;
            // The window still counts as open after the stop, because closing it takes time.
            ASSERT_TRUE(f.tutorial.stop_tool("settings"));
            // Marked after the stop, as the close request comes from ending the try-out.
            closing = true;  // asked to close, not gone yet
            f.env->stuck = stuck;
            // The first start may have waited as well; only the second one is of interest.
            f.env->waited.clear();
            f.take();
            auto again = f.tutorial.start_tool_command("settings", id, c.tool, {}, c.background);
            if (stuck) {
                // The window is open in this run, yet the answer is not that the user should close
                // it: it belongs to the last try-out and is already on its way out.
                EXPECT_EQ(again.error(), kStillClosing);
                EXPECT_TRUE(f.take().empty()) << "a refused start changes nothing";
                EXPECT_FALSE(f.tutorial.trial_state());
                continue;
            }
            // One wait, for the tool being started and for no other.
            EXPECT_EQ(f.env->waited, (std::vector<std::string>{c.tool}));
            ASSERT_TRUE(again) << again.error();
            EXPECT_EQ(f.take(), c.opened);
            EXPECT_EQ(f.tutorial.trial_state()->tool, c.tool);
        }
    }
}

// The window of a stopped try-out is torn down on the main thread while the dialog's next start
// runs on another: the start may come after the window left its slot (nothing closing to wait
// for) and before the window's own bookkeeping of its try-out. That bookkeeping ends only the
// try-out its window was opened for, never the new one.
// What the windows' effects forward to the tutorial in the program; `restart` runs once, when the
// teardown first asks about a try-out.
struct TrialForwarding {
    // Held by reference, so the tutorial must outlive this object.
    Tutorial& tutorial;
    std::function<void()> restart;
    void restart_now() {
        // restart is emptied before it runs, so a second question during the same or a later
        // teardown does not start the tool again.
        if (auto r = std::exchange(restart, nullptr)) r();
    }
    bool end(std::uint64_t trial) {
        // The new try-out must begin before the old id is given up: that order plays the race, and
        // end_trial then has to tell the two ids apart.
        restart_now();
        return tutorial.end_trial(trial, true);
    }
};
// Just the end of the try-out reaches the tutorial; the window operations do nothing, as there is
// no real window behind the handle.
struct SpotlightTeardown final : window::spotlight::Effects {
    TrialForwarding& trial;
    explicit SpotlightTeardown(TrialForwarding& t) : trial(t) {}
    void end_trial(std::uint64_t id) override { (void)trial.end(id); }
    void hide(window::spotlight::Handle) override {}
    void destroy(window::spotlight::Handle) override {}
    void schedule_restore_guide_focus() override {}
};
struct MagnifierTeardown final : window::magnifier::Effects {
    TrialForwarding& trial;
    explicit MagnifierTeardown(TrialForwarding& t) : trial(t) {}
    bool end_trial(std::uint64_t id) override { return trial.end(id); }
    // Answers that nothing else claims the ink, so the teardown takes its ordinary course.
    bool ink_belongs_elsewhere() override { return false; }
    void request_canvas_clear() override {}
    void emit_state(bool) override {}
    base::Status destroy(window::magnifier::Handle) override { return {}; }
};

TEST(TutorialTryOut, AWindowTornDownAsItsToolStartsAgainLeavesTheNewTryOutRunning) {
    for (const std::string tool : {"spotlight", "magnifier"}) {
        SCOPED_TRACE(tool);
        Fixture f;
        const auto id = f.begin_on(4);
        ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, tool, {}, {}));
        const auto first = f.tutorial.trial_state()->request_id;
        // The window keeps this id for its whole life, which is what lets its late end be matched
        // to the right try-out.
        EXPECT_EQ(f.tutorial.trial_of(tool), first) << "what the window keeps when it opens";
        (tool == "spotlight" ? f.env->spotlight : f.env->magnifier) = true;
        // The tutorial is done with the first try-out here, before the window's own teardown has
        // reported anything.
        ASSERT_TRUE(f.tutorial.stop_tool("settings"));
        (tool == "spotlight" ? f.env->spotlight : f.env->magnifier) = false;  // left its slot
        f.take();
        TrialForwarding trial{
            f.tutorial,
            [&] { ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, tool, {}, {})); }};
        // The end of the tool's window opened for `opened_for`.
        const auto tear_down = [&](std::uint64_t opened_for) {
            if (tool == "spotlight") {
                window::spotlight::State state;
                state.window = window::spotlight::Handle{7};
                SpotlightTeardown fx(trial);
                window::spotlight::finish_close(state, 7, opened_for, fx);
            } else {
                window::magnifier::State state;
                state.window = window::magnifier::Handle{7};
                window::magnifier::Ending ending;
                // The magnifier gets its try-out id through the ending, the spotlight as an
                // argument.
                ending.trial = opened_for;
                MagnifierTeardown fx(trial);
                window::magnifier::on_magnifier_destroyed(state, 7, ending, fx);
            }
        };
        // During this call the new try-out starts as first + 1, and then the old window asks to
        // end first. The ids differ, so nothing is ended.
        tear_down(first);
        ASSERT_FALSE(trial.restart) << "the start came during the teardown";
        // One snapshot for the three checks below, which also cope with an empty answer so that a
        // failure is reported without reading through it.
        const auto now = f.tutorial.trial_state();
        EXPECT_TRUE(now) << "the new try-out was ended by the old window";
        EXPECT_EQ(now ? now->tool : "", tool);
        EXPECT_EQ(now ? now->request_id : 0, first + 1);
        // The restart's own calls are in this list as well, so it is searched for a close rather
        // than compared whole.
        const auto calls = f.take();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "close " + tool), 0)
            << "the new window is left open";
        // The new window's own end (an Escape on it) still ends the new try-out.
        tear_down(first + 1);
        EXPECT_FALSE(f.tutorial.trial_state());
    }
}

TEST(TutorialTryOut, AWhiteboardTryOutOverAHiddenCanvasClosesItsBoardAndTurnsTheCanvasHotkeysOff) {
    Fixture f;
    const auto id = f.begin_on(3);
    ASSERT_TRUE(f.tutorial.start_tool_command("settings", id, "whiteboard", {}, "solid_white"));
    // Hotkeys go on before the board opens, and the focus request comes after it, when there is a
    // window to focus.
    EXPECT_EQ(f.take(), (Calls{kChanged, "canvas hotkeys true", "open whiteboard", "focus whiteboard"}));
    // Plays the board appearing, which the start below must recognise as its own.
    f.env->whiteboard = true;
    EXPECT_TRUE(f.tutorial.start_tool_command("settings", id, "whiteboard", {}, "solid_white"))
        << "its own board is no reason to refuse";
    EXPECT_TRUE(f.take().empty());
    ASSERT_TRUE(f.tutorial.stop_tool("whiteboard"));
    // The canvas was hidden before the try-out, so its hotkeys go off again.
    EXPECT_EQ(f.take(), (Calls{"close whiteboard", "canvas hotkeys false", kChanged, "focus settings", kClosedToSettings}));
    // The fake's board is still there, is not marked as closing and no longer belongs to a
    // try-out, so it counts as the user's.
    EXPECT_EQ(f.tutorial.start_tool_command("settings", id, "whiteboard", {}, "solid_white").error(), kWhiteboardOpen);
}

TEST(TutorialTryOut, AWhiteboardTryOutWithoutAWhiteboardIsRefusedAndChangesNothing) {
    Fixture f;
    f.env->whiteboard_built = false;
    const auto id = f.begin_on(3);
    // Tool, step and background are all valid, so the refusal can only be due to the missing
    // board.
    EXPECT_EQ(f.tutorial.start_tool_command("settings", id, "whiteboard", {}, "solid_white").error(), kWhiteboardMissing);
    EXPECT_FALSE(f.tutorial.trial_state());
    EXPECT_TRUE(f.take().empty());
}

TEST(TutorialTryOut, ASessionEndingDuringAStartLeavesNoTryOut) {
    Fixture f;
    const auto id = f.begin_on(1);
    // The start asks about the canvas while it gathers the state to save, after its first session
    // check. Ending the session at that moment forces the second check to notice.
    f.env->on_canvas_question = [&] {
        f.env->on_canvas_question = nullptr;
        f.tutorial.finish_session();
    };
    EXPECT_EQ(f.tutorial.start_tool_command("settings", id, "draw", {}, {}).error(), kExpired);
    // The start must not bring the ended session's record back.
    EXPECT_FALSE(f.tutorial.guide_state());
}

TEST(TutorialTryOut, TheZoomHotkeyIsTheTutorialsOnStepFiveOnly) {
    Fixture f;
    // The capture must exist before the hotkey is pressed, because a refusal on that path is
    // visible in the log alone.
    base::log::Capture log;
    EXPECT_FALSE(f.tutorial.intercept_screen_zoom()) << "no session";
    const auto id = f.begin_on(4);
    EXPECT_FALSE(f.tutorial.intercept_screen_zoom());
    ASSERT_TRUE(f.tutorial.page("settings", id, 5));
    f.env->show = true;
    // The key still belongs to the tutorial when the start is refused. Answering false would let
    // the ordinary screen zoom open over the show.
    EXPECT_TRUE(f.tutorial.intercept_screen_zoom());
    EXPECT_TRUE(log.contains(std::string("Tutorial zoom: ") + kShowRunning));
    EXPECT_FALSE(f.tutorial.trial_state());
    f.env->show = false;
    EXPECT_TRUE(f.tutorial.intercept_screen_zoom());
    EXPECT_EQ(f.tutorial.trial_state()->tool, "screenzoom");
    const auto request = f.tutorial.trial_state()->request_id;
    // The key is taken again, but the running zoom keeps its request id and so its confirmation
    // stays valid.
    EXPECT_TRUE(f.tutorial.intercept_screen_zoom());
    EXPECT_EQ(f.tutorial.trial_state()->request_id, request) << "the zoom try-out runs already";
}

// The program's canvas reaches the tutorial through its seam: clearing the canvas during a drawing
// try-out ends the try-out, as the screen zoom's start does through the same seam.
TEST(TutorialInTheProgram, ACanvasClearDuringADrawingTryOutEndsTheTryOut) {
    shell::App app({"P", "2.5.5", "id"}, shell::Paths{}, std::make_unique<shell::QueueLoop>());
    // Shared with the installed tutorial, so the test can still read the recorded calls.
    auto env = std::make_shared<FakeEnv>();
    Tutorial& tutorial = install(app, env);
    const auto id = *tutorial.begin("settings");
    // draw is admitted on step 1, so the session has to be there first.
    ASSERT_TRUE(tutorial.page("settings", id, 1));
    ASSERT_TRUE(tutorial.start_tool_command("settings", id, "draw", {}, {}));
    const auto seams = window::canvas::canvas_seams(app);
    // The seam answers from the same tutorial that install returned: it sees the draw started
    // above.
    EXPECT_TRUE(seams.try_out->trial_uses_canvas_tool(app));
    EXPECT_FALSE(seams.try_out->trial_tool_is(app, "magnifier"));
    window::canvas::request_canvas_clear(app, false);
    EXPECT_FALSE(tutorial.trial_state()) << "the clear ended the try-out";
    // The list is searched instead of compared whole, because this test is about the clear
    // reaching the tutorial and not about the order of the restore.
    EXPECT_NE(std::find(env->calls.begin(), env->calls.end(), "collapse toolbar"), env->calls.end());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::onboarding
