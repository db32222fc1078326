/*
 * Checks the touch drag both as a bare record and through the toolbar controller, with a fake
 * window and desktop from the fixture. The first test replays lists of page commands and compares
 * the window's rectangle after each position. The others follow one drag through its flags, its
 * failures and its end, and set the touch drag against a mouse drag, whose end is noticed by the
 * poll. Work that the controller posts has to be run with run_posted before its effect on the
 * window can be checked.
 */
#include "desktop/window/toolbar/toolbar_drag.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <variant>

#include "desktop/window/toolbar/toolbar_test_fixture.h"

namespace {

using namespace tamberlo_desktop_lib::window::toolbar;
using namespace std::chrono_literals;
using Strings = std::vector<std::string>;

// The page's commands in the order they arrive; each position says whether it moved the window.
struct Start {
    std::uint64_t id;
};
struct Position {
    std::uint64_t id;
    std::uint64_t sequence;
    // The expected answer of the position command, and also whether the window's x has to change
    // to the new value.
    bool moves;
};
struct Stop {
    std::uint64_t id;
};
// Carries no id: it stands for set_toolbar_dragging(false), which closes whichever drag is open
// without marking it stopped.
struct DraggingOff {};
using Step = std::variant<Start, Position, Stop, DraggingOff>;

class ToolbarDrag : public tamberlo_desktop_lib::window::toolbar::fakes::ToolbarController {};

TEST_F(ToolbarDrag, LateOrStaleCommandsNeverMoveTheWindow) {
    struct Case {
        const char* name;
        std::vector<Step> steps;
        // The sequence left in the record after the last step. A start, a stop and the page's own
        // end each reset it to 0, so it is nonzero only when the list ends inside a drag that took
        // positions.
        std::uint64_t last_sequence;
    } cases[] = {
        {"a start after a later stop", {Stop{7}, Start{5}, Position{5, 1, false}}, 0},
        {"a late position after its stop", {Start{10}, Position{10, 1, true}, Stop{10}, Position{10, 2, false}}, 0},
        {"a late start of an earlier drag takes over", {Start{10}, Start{9}, Position{10, 1, false}, Position{9, 1, true}}, 1},
        {"a stop of an id never opened", {Stop{12}, Start{12}, Position{12, 1, false}}, 0},
        {"the page ends the drag itself", {Start{20}, Position{20, 1, true}, DraggingOff{}, Position{20, 2, false}, Start{20}},
         0},
        {"an older sequence still moves", {Start{30}, Position{30, 5, true}, Position{30, 3, true}}, 5},
    };
    for (const auto& c : cases) {
        // Each case needs a fresh record, since stopped ids are remembered: the Stop{10} of one
        // case would make the Start{10} of the next one fail.
        SetUp();
        int x = 0;
        for (const Step& step : c.steps) {
            // Success is expected even for a start that the record refuses; the refusal shows only
            // in the positions that follow.
            if (auto* s = std::get_if<Start>(&step)) EXPECT_TRUE(toolbar->start_toolbar_touch_drag(1, s->id)) << c.name;
            if (auto* p = std::get_if<Position>(&step)) {
                const Rect before = window->rect;
                // Grows for refused positions too, so that each position asks for a place of its
                // own and a wrong move cannot hide behind an earlier one.
                x += 10;
                auto moved = toolbar->set_toolbar_drag_position(x, 300, p->id, p->sequence, 0);
                ASSERT_TRUE(moved) << c.name;
                EXPECT_EQ(*moved, p->moves) << c.name << " position " << p->id << "/" << p->sequence;
                EXPECT_EQ(window->rect.x == x, p->moves) << c.name;
                if (!p->moves) EXPECT_EQ(window->rect, before) << c.name;
            }
            if (auto* s = std::get_if<Stop>(&step)) toolbar->stop_toolbar_touch_drag(s->id);
            if (std::holds_alternative<DraggingOff>(step)) toolbar->set_toolbar_dragging(false);
        }
        EXPECT_EQ(state->touch_drag.snapshot().last_sequence, c.last_sequence) << c.name;
        TearDown();
    }
}

TEST_F(ToolbarDrag, TheDragStopsOnlyByItsOwnIdAndThePageEndingItDoesNotCountAsStopped) {
    TouchDrag drag;
    EXPECT_TRUE(drag.start(10));
    EXPECT_FALSE(drag.stop(9));  // not the open drag, but 9 can no longer start
    EXPECT_FALSE(drag.start(9));
    // The stop of 9 raised the mark to 9 while drag 10 stayed open, so the two ids are independent
    // of each other.
    EXPECT_EQ(drag.snapshot(), (TouchDrag::Snapshot{10, 0, 9}));
    drag.close_open();
    EXPECT_EQ(drag.snapshot(), (TouchDrag::Snapshot{0, 0, 9}));
    EXPECT_TRUE(drag.start(10));  // closed by the page, never stopped: may open again
    EXPECT_TRUE(drag.stop(10));
    EXPECT_EQ(drag.snapshot(), (TouchDrag::Snapshot{0, 0, 10}));
}

TEST_F(ToolbarDrag, ATouchDragHoldsTheFlagsAndTurnsClickThroughOffAtOnce) {
    state->click_through.store(true);
    ASSERT_TRUE(toolbar->start_toolbar_touch_drag(1, 40));
    EXPECT_TRUE(state->touch_drag_active.load());
    EXPECT_TRUE(state->dragging.get());
    EXPECT_TRUE(state->touch_suppress_until.get());
    run_posted();
    EXPECT_FALSE(state->click_through.load());
    EXPECT_EQ(window->calls, (Strings{"ignore cursor off"}));

    // A mouse release during the touch drag is not the end of a drag.
    PollMemory memory;
    // The touch drag's own flag makes the difference here: in the mouse drag test below, a
    // released button makes the poll clear dragging and send a script.
    desktop->left = false;
    toolbar->poll_tick(memory);
    run_posted();
    EXPECT_TRUE(state->dragging.get());
    EXPECT_TRUE(window->scripts.empty());

    // The stop clears both flags, keeps the ball on its monitor and refreshes the anchor.
    window->rect = {1900, 500, 70, 70};
    toolbar->stop_toolbar_touch_drag(40);
    EXPECT_FALSE(state->touch_drag_active.load());
    EXPECT_FALSE(state->dragging.get());
    EXPECT_EQ(window->rect.x, 1920 - 67);
    EXPECT_EQ(state->ball_anchor.get(), (Anchor{1853 + 35, 535, kHorizontal}));
}

TEST_F(ToolbarDrag, AMoveThatFailsFallsBackToTheShellAndWithoutAHandleTheCommandsFail) {
    ASSERT_TRUE(toolbar->start_toolbar_touch_drag(1, 50));
    window->move_fails = true;
    window->move_error = 0;  // failure with no error set: the move happened
    EXPECT_EQ(toolbar->set_toolbar_drag_position(10, 20, 50, 1, 0).value(), true);
    EXPECT_EQ(window->calls.back(), "raw move 10,20");
    // With a real error code the controller goes on to the second call, which the fake records as
    // "move" instead of "raw move".
    window->move_error = 5;
    EXPECT_EQ(toolbar->set_toolbar_drag_position(30, 40, 50, 2, 0).value(), true);
    EXPECT_EQ(window->calls.back(), "move 30,40");
    // Drag 50 is still open, so the position passes the record and then fails on the handle; a
    // stale one would have answered false instead.
    window->handle = false;
    EXPECT_EQ(toolbar->set_toolbar_drag_position(30, 40, 50, 3, 0).error(), "the toolbar window has no native handle");
    EXPECT_EQ(toolbar->start_toolbar_touch_drag(1, 60).error(), "the toolbar window has no native handle");
    // Without a window the record still moves on: a position answers false, a start nothing.
    window_exists = false;
    // Drag 70 is not opened without a window, so 50 remains the open drag and its position is
    // still accepted below.
    EXPECT_TRUE(toolbar->start_toolbar_touch_drag(1, 70));
    EXPECT_EQ(toolbar->set_toolbar_drag_position(1, 1, 50, 4, 0).value(), false);
}

TEST_F(ToolbarDrag, TheEndOfAMouseDragIsSeenByThePollWhichTellsThePage) {
    toolbar->set_toolbar_dragging(true);
    PollMemory memory;
    // The button is held during the first tick, so dragging stays on; the release is what the
    // second tick reacts to.
    desktop->left = true;
    toolbar->poll_tick(memory);
    EXPECT_TRUE(state->dragging.get());
    desktop->left = false;
    toolbar->poll_tick(memory);
    EXPECT_FALSE(state->dragging.get());
    run_posted();
    EXPECT_EQ(std::count(window->scripts.begin(), window->scripts.end(), std::string(kDragEndedScript)), 1);
    // The page answers with dragging false: clamp and re-anchor.
    window->rect = {-50, 500, 70, 70};
    toolbar->set_toolbar_dragging(false);
    EXPECT_EQ(window->rect.x, -3);
}

}  // namespace
