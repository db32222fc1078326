/*
 * Drives the toolbar controller through its calls, window events and thread ticks, then checks
 * what reached the fake window, the store, the shared state and the log. The fixture's window
 * starts as a 70×70 ball at (1000, 500) with scale 1, so its centre (1035, 535) is the point that
 * the bar and the orbit are placed around. Time moves when a test adds to now, and posted or
 * delayed functions wait until the test runs them, so the order of those steps is part of the
 * check. The SharedCaptureHide test uses the process-wide capture counter instead of the fixture.
 */
#include "desktop/window/toolbar/toolbar.h"
#include "desktop/window/toolbar/toolbar_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <nlohmann/json.hpp>

#include "base/log.h"
#include "desktop/window/toolbar/toolbar_test_fixture.h"
#include "shell/store.h"

namespace {

using namespace tamberlo_desktop_lib::window::toolbar;
using fakes::FakeDesktop;
using fakes::FakeWindow;
using fakes::ToolbarController;
using Strings = std::vector<std::string>;
using namespace std::chrono_literals;

// A stored integer is a percentage held within 55 to 100: 30 reads as 0.55 and 120 as 1.0. The
// word "large" also gives 1.0. Other values, such as the fraction 75.5, the negative -5 or a
// boolean, are not rounded or clamped but read like a missing key, as 0.8.
TEST_F(ToolbarController, BallSizeReaderTakesNonNegativeIntegersAndLargeOnly) {
    struct Case {
        nlohmann::json stored;
        double want;
    } cases[] = {
        {30, 0.55}, {120, 1.0}, {55, 0.55}, {100, 1.0}, {"large", 1.0}, {75.5, 0.8}, {"80", 0.8},
        {80.0, 0.8}, {-5, 0.8}, {nullptr, 0.8}, {true, 0.8}, {nlohmann::json::array({80}), 0.8},
    };
    EXPECT_DOUBLE_EQ(toolbar->read_ball_scale(), 0.8);  // no key
    for (const auto& c : cases) {
        store()->set("ball_size", c.stored);
        EXPECT_DOUBLE_EQ(toolbar->read_ball_scale(), c.want) << c.stored.dump();
    }
}

// Three rounds: no keys, near misses, then proper values. A near miss must read exactly like a
// missing key, so a damaged toolbar.json leaves the defaults in force.
TEST_F(ToolbarController, KeyReadersTakeOnlyTheirExactValues) {
    EXPECT_EQ(toolbar->read_layout(), "double-line");
    EXPECT_EQ(toolbar->read_direction(), "horizontal");
    EXPECT_TRUE(toolbar->read_auto_expand());
    EXPECT_FALSE(toolbar->read_protected());
    // Visibility has no default: nullopt keeps "no choice stored" apart from false, and
    // toggle_toolbar_visible then asks the window instead.
    EXPECT_EQ(toolbar->read_visible(), std::nullopt);
    store()->set("layout", "single-line");
    // The capital letter fails the exact match, and the strings "true" and "false" below are not
    // taken for booleans, so these four keys keep their defaults; only the layout changes.
    store()->set("direction", "Vertical");
    store()->set("auto_expand", "false");
    store()->set("protected", "true");
    store()->set("visible", "false");
    EXPECT_EQ(toolbar->read_layout(), "single-line");
    EXPECT_EQ(toolbar->read_direction(), "horizontal");
    EXPECT_TRUE(toolbar->read_auto_expand());
    EXPECT_FALSE(toolbar->read_protected());
    EXPECT_EQ(toolbar->read_visible(), std::nullopt);
    store()->set("direction", "vertical");
    store()->set("auto_expand", false);
    store()->set("protected", true);
    store()->set("visible", false);
    EXPECT_EQ(toolbar->read_direction(), "vertical");
    EXPECT_FALSE(toolbar->read_auto_expand());
    EXPECT_TRUE(toolbar->read_protected());
    EXPECT_EQ(toolbar->read_visible(), false);
}

TEST_F(ToolbarController, ExpandMakesTheBarAroundTheBallAndCollapseComesBack) {
    store()->set("layout", "single-line");
    toolbar->set_toolbar_expanded(true);
    // The bar is laid so that the ball inside it stays where it was on screen: the centre (1035,
    // 535) is 688 right of and 77 below the bar's corner (347, 458).
    EXPECT_EQ(window->rect, (Rect{347, 458, 726, 160}));
    EXPECT_TRUE(toolbar->is_toolbar_expanded());
    EXPECT_EQ(window->scripts.back(), expanded_changed_script(true));
    EXPECT_EQ(state->ball_anchor.get(), (Anchor{1035, 535, "horizontal"}));
    toolbar->set_toolbar_expanded(false);
    // The ball is centred on the stored anchor again: 1035 - 35 = 1000 and 535 - 35 = 500.
    EXPECT_EQ(window->rect, (Rect{1000, 500, 70, 70}));
    EXPECT_FALSE(toolbar->is_toolbar_expanded());
    EXPECT_EQ(window->scripts.back(), expanded_changed_script(false));

    // Without an anchor the ball goes where the offset table puts it inside the bar.
    toolbar->set_toolbar_expanded(true);
    state->ball_anchor.set(std::nullopt);
    toolbar->set_toolbar_expanded(false);
    // The table gives back the same centre, 347 + 688 and 458 + 77, so the ball returns to its old
    // place either way.
    EXPECT_EQ(window->rect, (Rect{1000, 500, 70, 70}));
}

TEST_F(ToolbarController, ExpandingToTheShapeItHasOnlySetsTheFlag) {
    toolbar->set_toolbar_expanded(false);
    // The layout is the default double-line, whose bar would be 403 wide, yet this 726 wide window
    // is left alone: having the shape of a bar is enough, not the exact size.
    window->rect = {347, 458, 726, 160};
    toolbar->set_toolbar_expanded(true);
    EXPECT_EQ(count(window->calls, "raw"), 0u);
    EXPECT_EQ(window->scripts, (Strings{expanded_changed_script(false), expanded_changed_script(true)}));
    EXPECT_TRUE(toolbar->is_toolbar_expanded());
}

TEST_F(ToolbarController, ExpandingOutOfTheOrbitClosesItFirst) {
    toolbar->set_toolbar_bookmark_hover(true);
    // An orbit of 360 is centred on the ball: 1035 - 180 = 855 and 535 - 180 = 355.
    EXPECT_EQ(window->rect, (Rect{855, 355, 360, 360}));
    window->scripts.clear();
    toolbar->set_toolbar_expanded(true);
    // The bar is placed from the ball's centre, not from the orbit's corner; in the horizontal
    // double-line bar that centre is 365 right of and 93 below the corner.
    EXPECT_EQ(window->rect, (Rect{1035 - 365, 535 - 93, 403, 160}));
    // The page hears that the orbit closed before it hears that the bar opened, so it is never
    // told of both being open.
    EXPECT_EQ(window->scripts, (Strings{bookmark_hover_changed_script(false), expanded_changed_script(true)}));
    EXPECT_FALSE(state->bookmark_hover.get());
    EXPECT_EQ(state->orbit_restore.get(), std::nullopt);
}

// Both ways of resizing must fail here, since the shell's calls are tried after the raw one. The
// flag and the script come after the resize, so a refusal leaves the controller and the page
// agreeing on a collapsed toolbar.
TEST_F(ToolbarController, AFailedResizeLeavesTheFlagAndPageAlone) {
    base::log::Capture log;
    window->raw_fails = true;
    window->shell_size_fails = true;
    toolbar->set_toolbar_expanded(true);
    EXPECT_FALSE(toolbar->is_toolbar_expanded());
    EXPECT_TRUE(window->scripts.empty());
    EXPECT_TRUE(log.contains("failed to resize toolbar: size refused"));
}

// The raw call sets position and size in one go and is preferred. The shell's two calls stand in
// when there is no native handle, or when the raw call fails with a nonzero error code.
TEST_F(ToolbarController, ApplyingARectangleFallsBackToTheShellOnlyForARealFailure) {
    struct Case {
        bool handle;
        bool raw_fails;
        std::uint32_t error;
        Strings calls;
    } cases[] = {
        {true, false, 0, {"raw 1,2 30x40"}},
        {true, true, 0, {"raw 1,2 30x40"}},  // no error code: it happened
        {true, true, 5, {"raw 1,2 30x40", "size 30x40", "move 1,2"}},
        {false, false, 0, {"size 30x40", "move 1,2"}},
    };
    for (const auto& c : cases) {
        window->calls.clear();
        window->handle = c.handle;
        window->raw_fails = c.raw_fails;
        window->raw_error = c.error;
        EXPECT_TRUE(toolbar->set_toolbar_rect(*window, {1, 2, 30, 40}));
        EXPECT_EQ(window->calls, c.calls);
        // The guard has to be up once the rectangle is applied, or the Moved event that follows
        // would be taken for a drag by the user.
        EXPECT_TRUE(state->is_move_guard_active());
    }
    window->calls.clear();
    window->handle = false;
    window->shell_size_fails = true;
    EXPECT_EQ(toolbar->set_toolbar_rect(*window, {1, 2, 30, 40}).error(), "size refused");
    // The size is asked for first and its refusal ends the attempt, so no move is recorded and the
    // window is not left shifted at its old size.
    EXPECT_EQ(window->calls, (Strings{"size 30x40"}));
}

// At scale 1.5 the orbit is 360 × 1.5 = 540 wide and the ball is 106, with its centre at 1000 + 53
// = 1053. The place to return to is kept in orbit_restore while the orbit is open.
TEST_F(ToolbarController, OrbitOpensAroundTheBallWithinItsTolerance) {
    window->scale = 1.5;
    window->rect = {1000, 500, 106, 106};
    toolbar->set_toolbar_bookmark_hover(true);
    EXPECT_EQ(window->rect, (Rect{1053 - 270, 553 - 270, 540, 540}));
    EXPECT_EQ(*state->orbit_restore.get(), (Anchor{1053, 553, "horizontal"}));
    // Nine pixels off is in place: only the short guard.
    window->rect.x += 9;
    window->calls.clear();
    toolbar->set_toolbar_bookmark_hover(true);
    EXPECT_TRUE(window->calls.empty());
    // The clock has stood still since the orbit opened, so 81 ms is enough for the guards of both
    // calls to have run out.
    now += 81ms;
    EXPECT_FALSE(state->is_move_guard_active());
    window->rect.x += 1;  // ten: moved back
    toolbar->set_toolbar_bookmark_hover(true);
    // The target comes from the stored centre, 1053 - 270 = 783. At 792 the window was nine off
    // and left alone; at 793 it is ten off and put back.
    EXPECT_EQ(window->rect.x, 783);
    // Closing comes back to the ball around the window's centre and stores the anchor.
    toolbar->set_toolbar_bookmark_hover(false);
    EXPECT_EQ(window->rect, (Rect{1000, 500, 106, 106}));
    EXPECT_EQ(state->ball_anchor.get(), (Anchor{1053, 553, "horizontal"}));
    EXPECT_EQ(state->orbit_restore.get(), std::nullopt);
}

TEST_F(ToolbarController, OrbitIgnoresABarAndFallsBackToShellSizes) {
    // The shape of the window decides here: the expanded flag was never set, yet a hover on a bar
    // moves nothing, tells the page nothing and leaves the hover flag down.
    window->rect = {347, 458, 726, 160};
    toolbar->set_toolbar_bookmark_hover(true);
    EXPECT_TRUE(window->calls.empty());
    EXPECT_TRUE(window->scripts.empty());
    EXPECT_FALSE(state->bookmark_hover.get());

    window->rect = {1000, 500, 70, 70};
    window->raw_fails = true;
    toolbar->set_toolbar_bookmark_hover(true);
    // The fallback for the orbit asks for a logical size, which the shell scales itself; the way
    // back to the ball below uses physical pixels. The fake's error code 5 makes the raw failure a
    // real one.
    EXPECT_EQ(window->calls, (Strings{"raw 855,355 360x360", "logical size 360x360", "move 855,355"}));
    window->calls.clear();
    toolbar->set_toolbar_bookmark_hover(false);
    EXPECT_EQ(window->calls, (Strings{"raw 1000,500 70x70", "size 70x70", "move 1000,500"}));
}

TEST_F(ToolbarController, BallSizeIsCheckedResizedStoredAndSaved) {
    // The setter refuses what the reader would clamp: 54 and 101 lie just outside 55 to 100, and
    // neither leaves a value in the store.
    for (std::uint64_t bad : {54u, 101u}) {
        EXPECT_EQ(toolbar->set_toolbar_ball_size(bad).error(), kInvalidBallSize);
        EXPECT_FALSE(store()->get("ball_size"));
    }
    ASSERT_TRUE(toolbar->set_toolbar_ball_size(100));
    // The ball grows around its centre: 80 × 1.0 + 6 = 86, half of that is 43, and 1035 - 43 =
    // 992.
    EXPECT_EQ(window->rect, (Rect{992, 492, 86, 86}));
    EXPECT_EQ(store()->get("ball_size"), nlohmann::json(100));
    // The setter also saves to disk, so the size outlives the program; a plain set on the store,
    // as the tests use, writes no file at once.
    EXPECT_TRUE(std::filesystem::exists(dir / kStoreFile));
    EXPECT_EQ(window->scripts.back(), ball_size_changed_script(100));
    EXPECT_EQ(state->ball_anchor.get(), (Anchor{1035, 535, "horizontal"}));
    // The size in effect: stored and dispatched again, no resize.
    window->calls.clear();
    ASSERT_TRUE(toolbar->set_toolbar_ball_size(100));
    EXPECT_EQ(count(window->calls, "raw"), 0u);
    // One script for each of the two accepted calls; the refused sizes above sent none.
    EXPECT_EQ(window->scripts.size(), 2u);
    ASSERT_TRUE(toolbar->set_toolbar_ball_size(55));
    EXPECT_EQ(window->rect.width, 50);  // round(44) + 6
}

TEST_F(ToolbarController, BallSizeErrorOfTheWindowIsReturnedAndNothingStored) {
    // The position is needed to find the ball's centre, and its error comes back before the key is
    // written, so the store never holds a size the window did not take.
    window->position_fails = true;
    EXPECT_EQ(toolbar->set_toolbar_ball_size(90).error(), "no position");
    EXPECT_FALSE(store()->get("ball_size"));
}

// The width is held within 80 to 908 and kept in the state even while collapsed, where the window
// is not touched; the next expansion uses it.
TEST_F(ToolbarController, ToolMetricsAreClampedAndResizeOnlyAnExpandedBar) {
    toolbar->set_toolbar_tool_metrics(50, true, false);
    EXPECT_EQ(state->double_line_width.load(), 80);
    toolbar->set_toolbar_tool_metrics(1000, false, false);
    EXPECT_EQ(state->double_line_width.load(), 908);
    EXPECT_TRUE(window->calls.empty());
    toolbar->set_toolbar_tool_metrics(504, false, false);
    // The width on screen is the tool width times the ball scale 0.8: 504 gives 403 and 600 gives
    // 480.
    toolbar->set_toolbar_expanded(true);  // horizontal double-line: 403 × 160 at (670, 442)
    toolbar->set_toolbar_tool_metrics(600, false, false);
    // The right edge stays at 670 + 403 = 1073 and the bar grows to the left, so its corner moves
    // to 593.
    EXPECT_EQ(window->rect, (Rect{670 + 403 - 480, 442, 480, 160}));
}

TEST_F(ToolbarController, DirectionChangeResizesFromTheShapeAndAlwaysDispatches) {
    // The page must learn the direction even when the collapsed ball has nothing to resize.
    toolbar->set_toolbar_direction("vertical");
    EXPECT_TRUE(window->calls.empty());
    EXPECT_EQ(window->scripts, (Strings{direction_changed_script("vertical")}));
    toolbar->set_toolbar_expanded(true);  // horizontal double-line, ball at (1035, 535)
    store()->set("direction", "vertical");
    toolbar->set_toolbar_direction("vertical");
    // Turning the bar keeps the ball's centre in place: in the vertical bar it lies 50 right of
    // and 410 below the corner.
    EXPECT_EQ(window->rect, (Rect{1035 - 50, 535 - 410, 112, 448}));
    // The layout command resizes nothing while collapsed.
    toolbar->set_toolbar_expanded(false);
    window->calls.clear();
    toolbar->set_toolbar_layout("double-line", "single-line");
    EXPECT_TRUE(window->calls.empty());
}

// A show is held while the capture count is above zero. The choice is stored and the page told at
// once; only the window itself waits, so it cannot appear in the captured picture.
TEST_F(ToolbarController, AShowDuringACaptureIsKeptUntilTheLastCaptureEnds) {
    capture->raise();
    capture->raise();
    toolbar->set_toolbar_visible(true);
    EXPECT_EQ(store()->get("visible"), nlohmann::json(true));
    EXPECT_EQ(window->scripts.back(), visible_changed_script(true));
    EXPECT_EQ(count(window->calls, "native show"), 0u);
    // Two captures run, so the first to end reports false and must not bring the toolbar back.
    EXPECT_FALSE(capture->lower());
    EXPECT_TRUE(capture->lower());  // the last one: the show waits
    toolbar->resume_show_after_capture();
    EXPECT_EQ(window->calls, (Strings{"show", "native show"}));
    EXPECT_FALSE(capture->lower());  // never below zero, nothing pending
    EXPECT_EQ(capture->count(), 0u);

    // Hidden by the user meanwhile: the held show is dropped.
    capture->raise();
    toolbar->apply_toolbar_visibility(true);
    toolbar->set_toolbar_visible(false);
    window->calls.clear();
    // lower still reports that the last capture ended; it is resume_show_after_capture that finds
    // no show held, because hiding dropped it.
    EXPECT_TRUE(capture->lower());
    toolbar->resume_show_after_capture();
    EXPECT_TRUE(window->calls.empty());
}

TEST_F(ToolbarController, HidingRechecksAfterItsDelayAndToggleFollowsTheStore) {
    toolbar->set_toolbar_visible(false);
    EXPECT_EQ(window->calls, (Strings{"hide", "native hide"}));
    ASSERT_EQ(delayed.size(), 1u);
    // Hiding is done twice, at once and again 120 ms later. The test runs the delayed function by
    // hand, and it repeats both hide calls.
    EXPECT_EQ(delayed[0].delay, 120ms);
    window->calls.clear();
    delayed[0].fn();
    EXPECT_EQ(window->calls, (Strings{"hide", "native hide"}));
    EXPECT_EQ(store()->get("visible"), nlohmann::json(false));

    // The stored false wins over the window here: the fake still counts as visible, since its hide
    // only records the call, yet the toggle turns the toolbar on.
    toolbar->toggle_toolbar_visible();
    EXPECT_EQ(store()->get("visible"), nlohmann::json(true));
    // No key: the window's visibility decides; a hidden window is shown.
    store()->remove("visible");
    window->visible = false;
    window->calls.clear();
    toolbar->toggle_toolbar_visible();
    EXPECT_EQ(store()->get("visible"), nlohmann::json(true));
    EXPECT_EQ(window->calls, (Strings{"show", "native show"}));
}

TEST_F(ToolbarController, CreationMakesTheBallBottomRightAndStartsBothThreads) {
    base::log::Capture log;
    ASSERT_TRUE(toolbar->create_toolbar_window());
    EXPECT_EQ(built, (std::vector<bool>{false}));
    EXPECT_TRUE(log.contains("open_toolbar_protected: false"));
    // The ball's right and bottom edges stay 37 pixels off the monitor's: 1920 - 37 - 70 = 1813
    // and 1080 - 37 - 70 = 973. The anchor is its centre, 35 further on.
    EXPECT_EQ(window->rect, (Rect{1813, 973, 70, 70}));
    EXPECT_EQ(state->ball_anchor.get(), (Anchor{1848, 1008, "horizontal"}));
    EXPECT_EQ(count(window->calls, "layered"), 1u);
    EXPECT_EQ(count(window->calls, "hide"), 0u);
    EXPECT_EQ(window->scripts, (Strings{expanded_changed_script(false)}));
    // The fixture only records the names; the thread bodies do not run, so tests call poll_tick
    // and keeper_tick themselves.
    EXPECT_EQ(threads, (Strings{"toolbar-topmost", "toolbar-cursor-poll"}));
}

TEST_F(ToolbarController, CreationReadsScaleProtectionAndVisibility) {
    base::log::Capture log;
    next_scale = 1.5;
    store()->set("protected", true);
    store()->set("visible", false);
    store()->set("direction", "vertical");
    ASSERT_TRUE(toolbar->create_toolbar_window());
    EXPECT_EQ(built, (std::vector<bool>{true}));
    EXPECT_TRUE(log.contains("open_toolbar_protected: true"));
    // At scale 1.5 the ball is 106 and the gap 55, which makes 161 from the right and bottom
    // edges.
    EXPECT_EQ(window->rect, (Rect{1920 - 161, 1080 - 161, 106, 106}));
    EXPECT_EQ(state->ball_anchor.get()->direction, "vertical");
    EXPECT_EQ(count(window->calls, "native hide"), 1u);
    EXPECT_EQ(store()->get("visible"), nlohmann::json(false));
    EXPECT_FALSE(std::filesystem::exists(dir / kStoreFile));  // hidden without a write
}

// Turning protection on closes the window; its Destroyed event posts the rebuild to the main
// thread, and the rebuild tries twice at most. A Destroyed event without such a request posts
// nothing.
TEST_F(ToolbarController, ProtectionRebuildsTheWindowAndARebuildFailureIsRetriedOnce) {
    base::log::Capture log;
    ASSERT_TRUE(toolbar->create_toolbar_window());
    auto first = window;
    store()->set("protected", true);
    ASSERT_TRUE(toolbar->set_toolbar_protected(true));
    EXPECT_EQ(first->calls.back(), "close");
    window_exists = false;
    handler(WindowEventKind::Destroyed);
    build_failures = 1;
    run_posted();
    // The first entry is the creation, the second the failed attempt and the third the one that
    // worked, both made with protection on.
    EXPECT_EQ(built, (std::vector<bool>{false, true, true}));
    EXPECT_NE(window, first);
    EXPECT_TRUE(log.contains("re-creating the toolbar window failed (attempt 1): building the toolbar window failed"));
    // The threads of the old window end; the new window's serve it.
    PollMemory old_poll;
    old_poll.window_id = first->id;
    // A tick with the id of a window that is no longer the current one returns false, which ends
    // its thread. Without this, each rebuild would leave two more threads working on the new
    // window.
    EXPECT_FALSE(toolbar->poll_tick(old_poll));
    EXPECT_FALSE(toolbar->keeper_tick(first->id));
    EXPECT_TRUE(toolbar->keeper_tick(window->id));
    EXPECT_EQ(threads.size(), 4u);

    // Closed another way: gone for good.
    window_exists = false;
    handler(WindowEventKind::Destroyed);
    EXPECT_TRUE(posted.empty());

    // Two failures in a row end with a log line, never an exception.
    window_exists = true;
    ASSERT_TRUE(toolbar->set_toolbar_protected(true));
    window_exists = false;
    handler(WindowEventKind::Destroyed);
    build_failures = 2;
    EXPECT_NO_THROW(run_posted());
    EXPECT_TRUE(log.contains("(attempt 2)"));
}

TEST_F(ToolbarController, RefusedRequestsOfProtectionAndLogoAreErrors) {
    base::log::Capture log;
    window->close_fails = true;
    EXPECT_EQ(toolbar->set_toolbar_protected(true).error(), "the loop refused");
    window->protection_fails = true;
    // The close still refuses here, yet the error is the one from set_content_protected: turning
    // protection off is done on the living window, while turning it on needs a new one.
    EXPECT_EQ(toolbar->set_toolbar_protected(false).error(), "SetWindowDisplayAffinity failed");
    window->eval_fails = true;
    EXPECT_EQ(toolbar->refresh_toolbar_logo().error(), "the page is gone");
    EXPECT_TRUE(log.contains("refreshing the toolbar logo failed: the page is gone"));
    window->eval_fails = false;
    ASSERT_TRUE(toolbar->refresh_toolbar_logo());
    EXPECT_EQ(window->scripts.back(), kLogoUpdatedScript);
}

// The program's own resizes raise Moved events too, and the guard keeps them from changing the
// anchor. Once it has run out, the ball's new centre, 600 + 35 = 635, is taken as the user's
// choice.
TEST_F(ToolbarController, MovedEventsUpdateTheAnchorOutsideTheGuardAndCloseAnOrbitLeftBehind) {
    ASSERT_TRUE(toolbar->create_toolbar_window());
    state->arm_move_guard(250ms);  // as the program's own resizes do
    window->rect = {600, 300, 70, 70};
    handler(WindowEventKind::Moved);
    EXPECT_EQ(state->ball_anchor.get(), (Anchor{1848, 1008, "horizontal"}));
    now += 251ms;
    handler(WindowEventKind::Moved);
    EXPECT_EQ(state->ball_anchor.get(), (Anchor{635, 335, "horizontal"}));

    toolbar->set_toolbar_bookmark_hover(true);
    // Opening the orbit armed the guard again, so it has to run out before the drag below can
    // count.
    now += 251ms;
    window->rect.x += 100;  // the user dragged the orbit; the cursor is inside
    desktop->cursor = {true, 0, {window->rect.x + 10, window->rect.y + 10}};
    handler(WindowEventKind::Moved);
    // The orbit's centre moved from 635 to 735, and the place to return to follows it, so closing
    // will not jump back to where the drag began.
    EXPECT_EQ(state->orbit_restore.get(), (Anchor{735, 335, "horizontal"}));
    desktop->cursor = {true, 0, {0, 0}};
    window->rect.x += 100;
    handler(WindowEventKind::Moved);
    // With the cursor outside the orbit after a move, the orbit is closed and the window becomes
    // the 70 wide ball again.
    EXPECT_FALSE(state->bookmark_hover.get());
    EXPECT_EQ(window->rect.width, 70);
}

TEST_F(ToolbarController, ScaleAndThemeChangesPlaceTheToolbarBackLater) {
    ASSERT_TRUE(toolbar->create_toolbar_window());
    for (auto kind : {WindowEventKind::ScaleFactorChanged, WindowEventKind::ThemeChanged}) {
        delayed.clear();
        window->rect.x = 100;
        handler(kind);
        ASSERT_EQ(delayed.size(), 1u);
        EXPECT_EQ(delayed[0].delay, 150ms);
        // The event itself moves nothing; the toolbar returns to its place when the 150 ms timer
        // runs.
        EXPECT_EQ(window->rect.x, 100);
        delayed[0].fn();
        EXPECT_EQ(window->rect, (Rect{1813, 973, 70, 70}));
    }
}

// The button is up throughout, which ends a mouse drag. A touch drag holds no mouse button, so its
// flag must stop the poll from ending it early.
TEST_F(ToolbarController, CursorPollEndsAMouseDragButNotATouchDrag) {
    PollMemory memory;
    state->dragging.set(true);
    state->touch_drag_active.store(true);  // a touch drag: the mouse release changes nothing
    EXPECT_TRUE(toolbar->poll_tick(memory));
    EXPECT_TRUE(state->dragging.get());
    state->touch_drag_active.store(false);
    EXPECT_TRUE(toolbar->poll_tick(memory));
    EXPECT_FALSE(state->dragging.get());
    // The poll clears the flag itself but posts the script, so the page hears of it when the main
    // thread runs.
    run_posted();
    EXPECT_EQ(window->scripts, (Strings{kDragEndedScript}));
    window_exists = false;
    EXPECT_FALSE(toolbar->poll_tick(memory));
}

// Only the moment the button goes down counts, and only if the cursor is then outside. A press
// that began inside may be a drag, so leaving the orbit with the button held must not close it.
TEST_F(ToolbarController, APressOutsideTheOpenOrbitClosesItOncePerPress) {
    toolbar->set_toolbar_bookmark_hover(true);
    // The poll also posts click-through requests: count the orbit closes the page is told of.
    const auto closes = [&] {
        run_posted();
        const auto n = std::count(window->scripts.begin(), window->scripts.end(), bookmark_hover_changed_script(false));
        window->scripts.clear();
        return n;
    };
    PollMemory memory;
    desktop->left = true;
    desktop->cursor = {true, 0, {window->rect.x + 5, window->rect.y + 5}};  // starts inside
    toolbar->poll_tick(memory);
    desktop->cursor = {true, 0, {0, 0}};  // held and moved outside
    toolbar->poll_tick(memory);
    EXPECT_EQ(closes(), 0);
    // A tick with the button up is needed between two presses, or the poll would take the second
    // for the first still held.
    desktop->left = false;
    toolbar->poll_tick(memory);
    desktop->left = true;
    toolbar->poll_tick(memory);
    toolbar->poll_tick(memory);
    ASSERT_EQ(closes(), 1);
    EXPECT_FALSE(state->bookmark_hover.get());
    // A cursor that cannot be read counts as inside.
    toolbar->set_toolbar_bookmark_hover(true);
    // The coordinates (0, 0) lie outside, but the read failed; taking it as inside keeps an
    // unknown position from closing the orbit.
    desktop->cursor = {false, 5, {0, 0}};
    desktop->left = false;
    toolbar->poll_tick(memory);
    desktop->left = true;
    toolbar->poll_tick(memory);
    EXPECT_EQ(closes(), 0);
    EXPECT_TRUE(state->bookmark_hover.get());
}

// A hidden toolbar has no use for click-through. The poll posts its end and clears the button
// latch; the flag follows when the posted call has run.
TEST_F(ToolbarController, CursorPollTurnsClickThroughOffWhileHidden) {
    PollMemory memory;
    state->click_through.store(true);
    window->visible = false;
    memory.button_latch = true;
    EXPECT_TRUE(toolbar->poll_tick(memory));
    EXPECT_FALSE(memory.button_latch);
    run_posted();
    EXPECT_EQ(window->calls, (Strings{"ignore cursor off"}));
    EXPECT_FALSE(state->click_through.load());
}

// The foreground window's id must equal that of a visible canvas or whiteboard. Both sides are 0
// when neither exists, and that match must not count.
TEST_F(ToolbarController, KeeperRaisesTheToolbarOnlyOverAForegroundCanvasOrWhiteboard) {
    struct Case {
        std::map<std::string, std::uintptr_t> windows;
        std::uintptr_t foreground;
        bool visible;
        bool raised;
    } cases[] = {
        {{{"canvas", 7}}, 7, true, true},
        {{{"whiteboard", 8}}, 8, true, true},
        {{{"canvas", 7}}, 9, true, false},
        {{}, 0, true, false},                 // no such window and no foreground window
        {{{"canvas", 7}}, 7, false, false},   // the toolbar is hidden
    };
    for (const auto& c : cases) {
        window->calls.clear();
        desktop->windows = c.windows;
        desktop->foreground = c.foreground;
        window->visible = c.visible;
        EXPECT_TRUE(toolbar->keeper_tick());
        EXPECT_EQ(count(window->calls, "topmost"), c.raised ? 1u : 0u) << c.foreground;
    }
    window_exists = false;
    EXPECT_FALSE(toolbar->keeper_tick());
}

}  // namespace

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

// The program's captures share one counter with the screenshots' capture service.
TEST(SharedCaptureHide, AShowHeldDuringCapturesIsShownByTheLastOneOutUnlessTheToolbarWasHidden) {
    // The counter belongs to the process, not to this object, so the begins and ends here must
    // balance or later tests would find a capture running.
    SharedCaptureHide hide;
    int shown = 0;
    const auto show = [&] { ++shown; };
    EXPECT_FALSE(hide.hold_show());  // no capture: shown at once

    begin_capture_hide();
    begin_capture_hide();
    EXPECT_TRUE(hide.hold_show());
    EXPECT_TRUE(hide.active());
    end_capture_hide();
    EXPECT_FALSE(show_after_capture(show));  // one capture still runs
    end_capture_hide();
    EXPECT_TRUE(show_after_capture(show));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(show_after_capture(show));  // shown once, not again

    begin_capture_hide();
    EXPECT_TRUE(hide.hold_show());
    // Hiding withdraws the held show, so the end of the last capture does not undo what the user
    // chose.
    hide.hidden();  // the user hid it meanwhile
    end_capture_hide();
    EXPECT_FALSE(show_after_capture(show));
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(hide.active());
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::toolbar

namespace {

// The name, and the trace when there is one, become quoted arguments of a single call. Without a
// trace the second argument is left out, not passed as null or empty.
TEST_F(ToolbarController, SwitchToolEvaluatesOneCallInThePageAndLogsTheName) {
    base::log::Capture log;
    toolbar->switch_tool("powerpoint_exit", std::nullopt);
    toolbar->switch_tool("hotkey_tool_darw", std::string("trace-7"));
    EXPECT_EQ(window->scripts, (Strings{"window.switchTool(\"powerpoint_exit\")",
                                        "window.switchTool(\"hotkey_tool_darw\", \"trace-7\")"}));
    Strings lines;
    for (const auto& line : log.lines())
        if (line.target == kTarget && line.level == base::log::Level::Info) lines.push_back(line.message);
    EXPECT_EQ(lines, (Strings{"toolbar.switchTool: powerpoint_exit", "toolbar.switchTool: hotkey_tool_darw"}));
}

// A missing window is no failure and leaves no log line. A script that fails is logged as a
// warning, and no error reaches the caller.
TEST_F(ToolbarController, SwitchToolWithoutAWindowDoesNothingAndAFailedScriptIsAWarning) {
    {
        // This capture ends with the inner block, so the lines of the second half are collected
        // apart from it.
        base::log::Capture log;
        window_exists = false;
        toolbar->switch_tool("none", std::nullopt);
        EXPECT_TRUE(window->scripts.empty());
        EXPECT_TRUE(log.lines().empty());
    }
    base::log::Capture log;
    window_exists = true;
    window->eval_fails = true;
    toolbar->switch_tool("bad\nname", std::nullopt);  // the caller goes on
    bool warned = false;
    for (const auto& line : log.lines())
        if (line.level == base::log::Level::Warn &&
            line.message == "toolbar.switchTool failed for bad\\u000aname: the page is gone")
            warned = true;
    EXPECT_TRUE(warned);
    EXPECT_TRUE(log.contains("toolbar.switchTool: bad\\u000aname"));
}

}  // namespace
