/*
 * Runs native_mode_step against a fake cursor API that can be held in the middle of building a
 * set. tick_building() starts the tick on another thread and returns once prepare_cursor_set has
 * raised `building`; the caller can then press buttons or change cells while still_building() is
 * true. When the `build` function returns, the flag drops and the tick goes on to apply the set.
 */
#pragma once
// The native-mode tick with Windows cursor calls whose set building takes as long as the caller
// says (a big pack on a slow machine), and that tell when it is under way: the tick's test and its
// timing program share it.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>

#include "mouse_hook.h"
#include "native_tick.h"
#include "system_cursor/system_cursors.h"

namespace tamberlo_cursor {

class SlowCursorApi final : public system_cursor::CursorApi {
public:
    // Held by both the API and the rig, since the API object itself is moved into SystemCursors
    // and out of the caller's reach.
    struct Shared {
        std::mutex mutex;
        std::condition_variable changed;
        bool building = false;
        // Number of cursors handed to set_system_cursor; a full pack gives one per role.
        int sets = 0;
    };
    // `build` runs inside each set's building, no lock held.
    SlowCursorApi(std::shared_ptr<Shared> shared, std::function<void()> build)
        : shared_(std::move(shared)), build_(std::move(build)) {}

    base::Result<system_cursor::CursorSet> prepare_cursor_set(const cursor_protocol::SkinData& skin, uint32_t) override {
        {
            std::lock_guard lock(shared_->mutex);
            shared_->building = true;
        }
        shared_->changed.notify_all();
        // Runs between the two locked sections, so still_building() can read the flag meanwhile.
        build_();
        system_cursor::CursorSet set;
        // Only roles named in the pack get a cursor; a skin without a pack gives an empty set.
        for (const auto& role : system_cursor::kCursorRoleIds)
            if (skin.native_pack && skin.native_pack->contains(std::string(role.name)))
                set.push_back({role.id, system_cursor::OwnedCursor(1, nullptr)});
        std::lock_guard lock(shared_->mutex);
        shared_->building = false;
        return set;
    }
    base::Status set_system_cursor(system_cursor::OwnedCursor cursor, uint32_t) override {
        // Gives up ownership, as the real SetSystemCursor takes over the cursor it is given.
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
    std::function<void()> build_;
};

// A skin with a file for every role. `normal` must be set as well, or the tick would restore the
// cursors instead of building.
inline cursor_protocol::SkinData full_pack() {
    cursor_protocol::SkinData skin;
    skin.normal = "C:\\packs\\p\\Arrow.cur";
    skin.native_pack.emplace();
    for (const auto& role : system_cursor::kCursorRoleIds)
        (*skin.native_pack)[std::string(role.name)] = "C:\\packs\\p\\" + std::string(role.name) + ".cur";
    return skin;
}

struct TickRig {
    explicit TickRig(std::function<void()> build)
        : cursors(std::make_unique<SlowCursorApi>(shared, std::move(build))) {
        cells.native_cursor_mode->set(true);
        cells.three_tap->set(true);
        cells.visible->set(true);
        cells.skin->set(full_pack());
        cells.size->set(64.0);
    }
    // Runs one native tick on its own thread and returns once the pack is being built.
    std::future<void> tick_building() {
        // The mode lock is taken inside the lambda, so the thread that locks it is also the one
        // that releases it. The lambda uses this rig, which must outlive the tick.
        auto tick = std::async(std::launch::async,
                               [this] { native_mode_step(cells, cells.native_cursor_mode->lock(), cursors); });
        std::unique_lock lock(shared->mutex);
        // `build` must last until this wait has seen the flag; if it were raised and dropped
        // before that, the wait would not end.
        shared->changed.wait(lock, [&] { return shared->building; });
        return tick;
    }
    bool still_building() {
        std::lock_guard lock(shared->mutex);
        return shared->building;
    }
    void press_and_release() {
        on_mouse_event(hook, MouseEvent{MouseEvent::Kind::Press, MouseButton::Left});
        on_mouse_event(hook, MouseEvent{MouseEvent::Kind::Release, MouseButton::Left});
    }

    Cells cells;
    // Declared before `cursors`, whose initializer passes it on; members are initialized in
    // declaration order.
    std::shared_ptr<SlowCursorApi::Shared> shared = std::make_shared<SlowCursorApi::Shared>();
    system_cursor::SystemCursors cursors;
    // No diagnostics, and the omitted last member leaves the hooked pointer null, so moves are not
    // kept.
    HookCells hook{nullptr,           cells.mouse_state, cells.three_tap_count, cells.native_cursor_mode,
                   cells.three_tap,   cells.last_tap,    cells.visible};
};

}  // namespace tamberlo_cursor
