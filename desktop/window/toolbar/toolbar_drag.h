#pragma once
// The touch drag of the toolbar window. The page's commands run as separate tasks and may arrive
// in any order, so every decision about a drag id is taken here under one lock: a start or a
// position of a drag that has already been stopped, or that is no longer the open one, cannot
// move the window.

#include <cstdint>
#include <mutex>

namespace tamberlo_desktop_lib::window::toolbar {

class TouchDrag {
public:
    struct Snapshot {
        std::uint64_t active_drag_id = 0;  // 0: none open
        std::uint64_t last_sequence = 0;
        std::uint64_t highest_stopped_drag_id = 0;
        friend bool operator==(const Snapshot&, const Snapshot&) = default;
    };

    // Opens the drag unless an id at least as high was stopped already. True when it opened.
    bool start(std::uint64_t drag_id);
    // Accepted only for the open drag, when it has not been stopped; records the highest sequence.
    bool accept_position(std::uint64_t drag_id, std::uint64_t sequence);
    // Raises the highest stopped id; true when this closed the open drag.
    bool stop(std::uint64_t drag_id);
    // Closes the open drag without counting it as stopped (the page ended a drag of its own).
    void close_open();
    Snapshot snapshot() const;

private:
    mutable std::mutex mutex_;
    Snapshot s_;
};

}  // namespace tamberlo_desktop_lib::window::toolbar
