// The mouse callback: button state for the click effect, and the three-tap toggle's timing.

#include <gtest/gtest.h>

#include <future>
#include <vector>

#include "mouse_hook.h"

namespace tamberlo_cursor {
namespace {

using Kind = MouseEvent::Kind;
using std::chrono::milliseconds;

// Runs the callback on real cells with made-up event times, so the gaps between presses are exact
// and no case sleeps. `hook` holds the same shared cells as `cells`, which is why a check on
// `cells` sees what the callback wrote.
struct Hook {
    Cells cells;
    HookCells hook;
    // Base for every `at_ms`: an event at 250 carries the instant `zero` + 250 ms, whatever the
    // real clock says.
    Instant zero = Instant() + std::chrono::hours(1);

    // The defaults are the one combination in which taps count: overlay mode (false, not nullopt)
    // with the setting on. A case changes one of the two to switch the toggle off.
    explicit Hook(std::optional<bool> native_mode = false, bool three_tap = true) {
        cells.native_cursor_mode->set(native_mode);
        cells.three_tap->set(three_tap);
        cells.visible->set(true);
        cells.last_tap->set(zero);
        hook = {std::make_shared<system_cursor::diagnostics::MonitorShared>(),
                cells.mouse_state,
                cells.three_tap_count,
                cells.native_cursor_mode,
                cells.three_tap,
                cells.last_tap,
                cells.visible,
                cells.hooked_pointer};
    }
    // Moves sent through here carry position 0, 0; a case that checks positions calls
    // on_mouse_event itself.
    void event(Kind kind, MouseButton button, int at_ms = 0) {
        on_mouse_event(hook, MouseEvent{kind, button}, zero + milliseconds(at_ms));
    }
    // How many times `visible` flipped over a series of left presses.
    int flips(const std::vector<int>& presses_ms) {
        int flips = 0;
        for (int at : presses_ms) {
            // Compared press by press, because an even number of flips would leave the final value
            // equal to the first one.
            const bool before = cells.visible->get();
            event(Kind::Press, MouseButton::Left, at);
            // The release must not disturb the series: only left presses reach the tap counter.
            event(Kind::Release, MouseButton::Left, at + 1);
            if (cells.visible->get() != before) ++flips;
        }
        return flips;
    }
};

TEST(MouseHook, ButtonStateFollowsTheLastPressOrRelease) {
    struct Step {
        Kind kind;
        MouseButton button;
        MouseState expected;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    // Each step checks the state after its own event, so a middle press must leave LeftPress
    // standing, while a middle release still ends it: a release sets Release whatever the button.
    const std::vector<Case> cases = {
        {"left press and release",
         {{Kind::Press, MouseButton::Left, MouseState::LeftPress}, {Kind::Release, MouseButton::Left, MouseState::Release}}},
        {"right press", {{Kind::Press, MouseButton::Right, MouseState::RightPress}}},
        {"middle press changes nothing, its release releases",
         {{Kind::Press, MouseButton::Left, MouseState::LeftPress},
          {Kind::Press, MouseButton::Middle, MouseState::LeftPress},
          {Kind::Release, MouseButton::Middle, MouseState::Release}}},
        {"left held, right pressed and released",
         {{Kind::Press, MouseButton::Left, MouseState::LeftPress},
          {Kind::Press, MouseButton::Right, MouseState::RightPress},
          {Kind::Release, MouseButton::Right, MouseState::Release}}},
        {"moves and wheel change nothing",
         {{Kind::Press, MouseButton::Right, MouseState::RightPress},
          {Kind::Move, MouseButton::Left, MouseState::RightPress},
          {Kind::Wheel, MouseButton::Left, MouseState::RightPress}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new rig per case, so no button state is carried over.
        Hook hook;
        for (const auto& step : c.steps) {
            hook.event(step.kind, step.button);
            EXPECT_EQ(hook.cells.mouse_state->get(), step.expected);
        }
    }
}

TEST(MouseHook, ThreeQuickLeftPressesToggleVisibility) {
    struct Case {
        const char* name;
        std::vector<int> presses_ms;
        int flips;
    };
    // The slow case traced: 0 and 100 count to two, 400 comes 300 ms after the last tap and resets
    // the count to zero without counting itself, then 500, 600 and 700 make three and flip once.
    // Nine quick presses flip at 100, 250 and 400. With gaps of 250 ms the count only goes 1, 0,
    // 1, 0, as the limit itself is already too slow.
    const std::vector<Case> cases = {
        {"three quick presses", {0, 100, 200}, 1},
        {"a slow press ends the series uncounted", {0, 100, 400, 500, 600, 700}, 1},
        {"nine quick presses", {0, 50, 100, 150, 200, 250, 300, 350, 400}, 3},
        {"249 ms apart still counts", {0, 249, 498}, 1},
        {"250 ms apart does not", {0, 250, 500, 750}, 0},
        {"two presses are not enough", {0, 100}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hook hook;
        EXPECT_EQ(hook.flips(c.presses_ms), c.flips);
    }
}

TEST(MouseHook, ThreeTapOnlyInOverlayModeWithTheSettingOn) {
    struct Case {
        const char* name;
        std::optional<bool> native_mode;
        bool three_tap;
    };
    // nullopt is not the same as false: until a mode is known the presses are not counted either.
    const std::vector<Case> cases = {
        {"native cursor mode", true, true},
        {"before the first Init", std::nullopt, true},
        {"setting off", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Hook hook(c.native_mode, c.three_tap);
        EXPECT_EQ(hook.flips({0, 100, 200}), 0);
        // The count is untouched, not just short of three, so taps made while the toggle is off
        // cannot complete a series after it is switched on.
        EXPECT_EQ(hook.cells.three_tap_count->get(), 0);
        hook.event(Kind::Press, MouseButton::Left, 300);
        EXPECT_EQ(hook.cells.mouse_state->get(), MouseState::LeftPress) << "the click effect still works";
    }
}

// The guard is created before the early return for moves, so moves count as callbacks too: two
// moves and a press give three callbacks and two moves.
TEST(MouseHook, CallbacksAreCountedForTheDiagnostics) {
    Hook hook;
    hook.event(Kind::Move, MouseButton::Left);
    hook.event(Kind::Move, MouseButton::Left);
    hook.event(Kind::Press, MouseButton::Right);
    EXPECT_EQ(hook.hook.diagnostics->hook_callbacks.load(), 3u);
    EXPECT_EQ(hook.hook.diagnostics->hook_moves.load(), 2u);
    // The guard has gone out of scope by now, and zero marks that no callback is in progress.
    EXPECT_EQ(hook.hook.diagnostics->hook_started_us.load(), 0u) << "no callback is running";
}

TEST(MouseHook, MovesKeepTheLastPositionAndTheirCountWithoutTheButtonLock) {
    Hook hook;
    EXPECT_EQ(hook.cells.hooked_pointer->seen().moves, 0u);
    // The tick holds the button state's lock: a move must not wait for it (it would hold up every
    // mouse event of the system).
    auto held = hook.cells.mouse_state->lock();
    // The moves need a thread of their own, as this one holds the lock that they must not take.
    auto moved = std::async(std::launch::async, [&] {
        on_mouse_event(hook.hook, MouseEvent{Kind::Move, MouseButton::Left, 40, -7});
        on_mouse_event(hook.hook, MouseEvent{Kind::Move, MouseButton::Left, -3, 1080});
    });
    // The 30 seconds are only a ceiling for a blocked move; the wait ends as soon as both moves
    // are done.
    ASSERT_EQ(moved.wait_for(std::chrono::seconds(30)), std::future_status::ready) << "the move waited for the lock";
    // Needed before the press below, which takes this same lock on this thread.
    held.unlock();
    const HookedPointer::Seen seen = hook.cells.hooked_pointer->seen();
    // Both moves are counted but only the later position is kept, negative coordinates included.
    EXPECT_EQ(seen.moves, 2u);
    EXPECT_EQ(seen.at, (std::pair<std::int32_t, std::int32_t>{-3, 1080}));
    // A press leaves the kept position alone.
    hook.event(Kind::Press, MouseButton::Left);
    EXPECT_EQ(hook.cells.hooked_pointer->seen().moves, 2u);
}

TEST(MouseHook, ToggleVisibleReturnsTheNewValue) {
    // Starts at true, so two flips give false and then true, and the cell ends where it began.
    Cell<bool> visible(true);
    EXPECT_FALSE(toggle_visible(visible));
    EXPECT_TRUE(toggle_visible(visible));
    EXPECT_TRUE(visible.get());
}

}  // namespace
}  // namespace tamberlo_cursor
