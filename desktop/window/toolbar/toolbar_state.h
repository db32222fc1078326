#pragma once
// The toolbar's process-wide memory: each value behind a lock or an atomic of its own, every lock
// held only for one read or write. Nothing of it is saved: after a restart the toolbar starts
// collapsed.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

#include "desktop/command/records.h"
#include "desktop/window/toolbar/toolbar_drag.h"
#include "desktop/window/toolbar/toolbar_geometry.h"

namespace tamberlo_desktop_lib::window::toolbar {

template <class T>
class Locked {
public:
    Locked() = default;
    explicit Locked(T v) : value_(std::move(v)) {}
    T get() const {
        std::lock_guard lock(mutex_);
        return value_;
    }
    void set(T v) {
        std::lock_guard lock(mutex_);
        value_ = std::move(v);
    }
    // The value, leaving the initial one behind.
    T take() {
        std::lock_guard lock(mutex_);
        return std::exchange(value_, T{});
    }

private:
    mutable std::mutex mutex_;
    T value_{};
};

using Clock = std::chrono::steady_clock;

class State {
public:
    // Tests pass a clock they drive.
    explicit State(std::function<Clock::time_point()> now = Clock::now) : now_(std::move(now)) {}

    Locked<bool> expanded;
    Locked<bool> dragging;
    Locked<bool> bookmark_hover;
    Locked<std::vector<command::ToolbarHitRegion>> hit_regions;
    Locked<std::optional<Anchor>> ball_anchor;
    Locked<std::optional<Anchor>> orbit_restore;
    Locked<std::optional<Clock::time_point>> touch_suppress_until;
    std::atomic<std::int32_t> double_line_width{504};
    std::atomic<bool> frame_visible{false};
    std::atomic<bool> opacity_panel_visible{false};
    std::atomic<bool> settings_visible{false};
    std::atomic<bool> touch_drag_active{false};
    std::atomic<bool> click_through{false};
    TouchDrag touch_drag;
    // The hover guide's logical width, as its page measured it (at least 64; the monitor's work
    // area caps the window).
    std::atomic<std::int32_t> hover_guide_width{272};

    Metrics metrics() const { return {double_line_width.load(), frame_visible.load(), opacity_panel_visible.load()}; }
    void set_metrics(std::int32_t width, bool frame, bool opacity_panel);

    // The program's own moves of the window: Moved events until then are not the user's.
    void arm_move_guard(std::chrono::milliseconds duration);
    // Clears a guard that has run out.
    bool is_move_guard_active();
    void note_touch_interaction();

    Clock::time_point now() const { return now_(); }

private:
    std::function<Clock::time_point()> now_;
    Locked<std::optional<Clock::time_point>> move_guard_until_;
};

// Screen captures that keep the toolbar out of the picture. While one runs a show is refused; the
// one asked meanwhile is remembered and applied, reading `visible` again, when the last one ends.
class CaptureHide {
public:
    virtual ~CaptureHide() = default;
    // True while a capture runs; then the show asked now is kept as pending.
    virtual bool hold_show() = 0;
    virtual bool active() const = 0;
    // The window was hidden: a show held for a capture's end no longer applies.
    virtual void hidden() {}
};

// The program's captures (toolbar_capture.h): a show held during one is marked, and the last
// capture out shows the toolbar again; any hide drops the mark.
class SharedCaptureHide final : public CaptureHide {
public:
    bool hold_show() override;
    bool active() const override;
    void hidden() override;
};

// A count of its own, for tests of the toolbar alone.
class CaptureHideCount final : public CaptureHide {
public:
    bool hold_show() override;
    bool active() const override { return count_.load() > 0; }
    void raise() { count_.fetch_add(1); }
    // True when this ended the last capture and a show waits.
    bool lower();
    std::uint64_t count() const { return count_.load(); }

private:
    std::atomic<std::uint64_t> count_{0};
    std::atomic<bool> pending_show_{false};
};

}  // namespace tamberlo_desktop_lib::window::toolbar
