// The native-mode tick builds and applies the Windows cursors with no lock held: a left press in
// the mouse hook and a message of the pipe client are handled while a whole pack is applied.

#include "native_tick.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "mouse_hook.h"
#include "pipe_actions.h"
#include "system_cursor/system_cursors.h"

namespace tamberlo_cursor {
namespace {

using namespace std::chrono_literals;
using cursor_protocol::Action;
using cursor_protocol::SkinData;

// Windows cursor calls whose set building takes as long as a big pack does on a slow machine,
// and tells the test when it is under way.
class SlowCursorApi final : public system_cursor::CursorApi {
public:
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool building = false;
        int sets = 0;
    };
    SlowCursorApi(std::shared_ptr<Shared> shared, Clock::duration build) : shared_(std::move(shared)), build_(build) {}

    base::Result<system_cursor::CursorSet> prepare_cursor_set(const SkinData& skin, uint32_t) override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->building = true;
        }
        shared_->changed.notify_all();
        std::this_thread::sleep_for(build_);
        system_cursor::CursorSet set;
        for (const auto& role : system_cursor::kCursorRoleIds)
            if (skin.native_pack && skin.native_pack->contains(std::string(role.name)))
                set.push_back({role.id, system_cursor::OwnedCursor(1, nullptr)});
        std::lock_guard lock(shared_->mutex);
        shared_->building = false;
        return set;
    }
    base::Status set_system_cursor(system_cursor::OwnedCursor cursor, uint32_t) override {
        cursor.release();
        std::lock_guard lock(shared_->mutex);
        ++shared_->sets;
        return {};
    }
    base::Result<system_cursor::OwnedCursor> create_blank_cursor() override { return system_cursor::OwnedCursor(1, nullptr); }
    base::Status reload_cursor_scheme() override { return {}; }
    Clock::time_point now() override { return Clock::now(); }

private:
    std::shared_ptr<Shared> shared_;
    Clock::duration build_;
};

SkinData full_pack() {
    SkinData skin;
    skin.normal = "C:\\packs\\p\\Arrow.cur";
    skin.native_pack.emplace();
    for (const auto& role : system_cursor::kCursorRoleIds)
        (*skin.native_pack)[std::string(role.name)] = "C:\\packs\\p\\" + std::string(role.name) + ".cur";
    return skin;
}

struct Rig {
    Cells cells;
    std::shared_ptr<SlowCursorApi::Shared> shared = std::make_shared<SlowCursorApi::Shared>();
    system_cursor::SystemCursors cursors{std::make_unique<SlowCursorApi>(shared, 400ms)};
    HookCells hook{nullptr,           cells.mouse_state, cells.three_tap_count, cells.native_cursor_mode,
                   cells.three_tap,   cells.last_tap,    cells.visible};

    Rig() {
        cells.native_cursor_mode->set(true);
        cells.three_tap->set(true);
        cells.visible->set(true);
        cells.skin->set(full_pack());
        cells.size->set(64.0);
    }
    // Runs one native tick on its own thread and returns once the pack is being built.
    std::future<void> tick_building() {
        auto tick = std::async(std::launch::async,
                               [this] { native_mode_step(cells, cells.native_cursor_mode->lock(), cursors); });
        std::unique_lock lock(shared->mutex);
        shared->changed.wait(lock, [&] { return shared->building; });
        return tick;
    }
    bool still_building() {
        std::lock_guard lock(shared->mutex);
        return shared->building;
    }
    Clock::duration press_and_release() {
        const auto start = Clock::now();
        on_mouse_event(hook, MouseEvent{MouseEvent::Kind::Press, MouseButton::Left});
        on_mouse_event(hook, MouseEvent{MouseEvent::Kind::Release, MouseButton::Left});
        return Clock::now() - start;
    }
};

TEST(NativeTick, LeftPressesAreHandledWithinAMillisecondWhileAPackIsApplied) {
    Rig rig;
    auto tick = rig.tick_building();
    std::vector<Clock::duration> took;
    for (int i = 0; i < 20 && rig.still_building(); ++i) {
        took.push_back(rig.press_and_release());
        std::this_thread::sleep_for(5ms);
    }
    ASSERT_TRUE(rig.still_building()) << "the presses must fall inside the apply";
    tick.get();
    ASSERT_FALSE(took.empty());
    std::sort(took.begin(), took.end());
    EXPECT_LT(took[took.size() / 2], 1ms);
    // A press that waited for the apply would take most of its 400 ms.
    EXPECT_LT(took.back(), 100ms);
    EXPECT_EQ(rig.cells.mouse_state->get(), MouseState::Release);
    EXPECT_EQ(rig.cursors.applied(), system_cursor::AppliedCursors::Skinned);
    EXPECT_EQ(rig.shared->sets, 17);
}

TEST(NativeTick, PipeMessagesDoNotWaitForAnApplyAndTheHookSeesTheNewMode) {
    Rig rig;
    auto tick = rig.tick_building();
    PipeContext context;
    context.cells = rig.cells;
    const auto start = Clock::now();
    // Back to overlay mode: takes three_tap_count and the mode lock, the ones the hook needs too.
    apply_action(context, Action(Action::ChangeNativeCursorMode{false, std::nullopt, 64.0}));
    const auto change_took = Clock::now() - start;
    const auto press_took = rig.press_and_release();
    ASSERT_TRUE(rig.still_building()) << "the message must fall inside the apply";
    tick.get();
    EXPECT_LT(change_took, 100ms);
    EXPECT_LT(press_took, 100ms);
    EXPECT_EQ(rig.cells.native_cursor_mode->peek(), std::optional<bool>(false));
    // The press counted toward a three-tap series, which runs in overlay mode only.
    EXPECT_EQ(rig.cells.three_tap_count->get(), 1);
}

// Benchmark: the hook callback's time while a 17-role pack is applied (the apply takes 400 ms
// here), for the tick of this build and for the earlier one, which held the mode lock through the
// apply while the hook read the mode under that lock.
TEST(NativeTick, HookTimeWhileAPackIsAppliedBenchmark) {
    auto measure = [](bool earlier) {
        Rig rig;
        std::future<void> tick;
        if (earlier) {
            tick = std::async(std::launch::async, [&] {
                auto mode = rig.cells.native_cursor_mode->lock();
                rig.cursors.sync(rig.cells.skin->get(), rig.cells.size->get());
            });
            while (!rig.still_building()) std::this_thread::yield();
        } else {
            tick = rig.tick_building();
        }
        std::vector<double> micros;
        while (rig.still_building() && micros.size() < 2000) {
            const auto start = Clock::now();
            if (earlier) (void)rig.cells.native_cursor_mode->get();  // the earlier hook's read
            on_mouse_event(rig.hook, MouseEvent{MouseEvent::Kind::Press, MouseButton::Left});
            micros.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
            on_mouse_event(rig.hook, MouseEvent{MouseEvent::Kind::Release, MouseButton::Left});
            std::this_thread::sleep_for(100us);
        }
        tick.get();
        std::sort(micros.begin(), micros.end());
        std::printf("hook callback during a pack apply (%s): median %.2f us, p99 %.2f us, max %.2f us (%zu presses)\n",
                    earlier ? "lock held through the apply" : "this build", micros[micros.size() / 2],
                    micros[micros.size() * 99 / 100], micros.back(), micros.size());
        return micros;
    };
    const auto before = measure(true);
    const auto after = measure(false);
    EXPECT_LT(after[after.size() / 2], 1000.0);
    EXPECT_GT(before.back(), 100'000.0) << "the earlier form waits for the apply";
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
