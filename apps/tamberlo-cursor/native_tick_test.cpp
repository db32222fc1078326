// The native-mode tick builds and applies the Windows cursors with no lock held: a left press in
// the mouse hook and a message of the pipe client are handled while a whole pack is applied.
// native_tick_bench_main.cpp prints how long the hook takes meanwhile.

#include "native_tick.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "native_tick_rig.h"
#include "pipe_actions.h"

namespace tamberlo_cursor {
namespace {

using cursor_protocol::Action;

// An apply that ends only when the case lets it: a press or a message that waited for it would
// never return, so one that returns did not wait.
struct HeldApply {
    std::mutex mutex;
    std::condition_variable changed;
    bool released = false;
    void wait() {
        std::unique_lock lock(mutex);
        changed.wait(lock, [&] { return released; });
    }
    void release() {
        {
            std::lock_guard lock(mutex);
            released = true;
        }
        changed.notify_all();
    }
};

struct Rig {
    HeldApply apply;
    TickRig tick{[this] { apply.wait(); }};
    ~Rig() { apply.release(); }
};

TEST(NativeTick, LeftPressesAreHandledWhileAPackIsApplied) {
    Rig rig;
    auto tick = rig.tick.tick_building();
    for (int i = 0; i < 20; ++i) rig.tick.press_and_release();
    EXPECT_EQ(rig.tick.cells.mouse_state->get(), MouseState::Release);
    EXPECT_TRUE(rig.tick.still_building());
    rig.apply.release();
    tick.get();
    EXPECT_EQ(rig.tick.cursors.applied(), system_cursor::AppliedCursors::Skinned);
    EXPECT_EQ(rig.tick.shared->sets, 17);
}

TEST(NativeTick, PipeMessagesDoNotWaitForAnApplyAndTheHookSeesTheNewMode) {
    Rig rig;
    auto tick = rig.tick.tick_building();
    PipeContext context;
    context.cells = rig.tick.cells;
    // Back to overlay mode: takes three_tap_count and the mode lock, the ones the hook needs too.
    apply_action(context, Action(Action::ChangeNativeCursorMode{false, std::nullopt, 64.0}));
    rig.tick.press_and_release();
    EXPECT_EQ(rig.tick.cells.native_cursor_mode->peek(), std::optional<bool>(false));
    // The press counted toward a three-tap series, which runs in overlay mode only.
    EXPECT_EQ(rig.tick.cells.three_tap_count->get(), 1);
    EXPECT_TRUE(rig.tick.still_building());
    rig.apply.release();
    tick.get();
}

TEST(ModeCell, PeekShowsEveryValueOnceItsLockIsReleased) {
    ModeCell cell;
    EXPECT_EQ(cell.peek(), std::nullopt);
    for (std::optional<bool> v : {std::optional<bool>(true), std::optional<bool>(false), std::optional<bool>()}) {
        auto guard = cell.lock();
        *guard = v;
        guard.unlock();
        EXPECT_EQ(cell.peek(), v);
        EXPECT_EQ(cell.get(), v);
    }
    cell.set(true);
    EXPECT_EQ(cell.peek(), std::optional<bool>(true));
}

}  // namespace
}  // namespace tamberlo_cursor
