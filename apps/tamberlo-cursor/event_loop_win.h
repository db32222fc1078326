#pragma once
// The overlay program's event loop and its one window: a Win32 message loop that calls the
// application when it starts, for each window event and each time it is about to wait, and waits
// on a high-resolution waitable timer until the instant the tick asked for.

#include <windows.h>

#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "base/result.h"
#include "base/win/unique_handle.h"
#include "cells.h"

namespace tamberlo_cursor {

struct CursorApp;

// OrderChanged: the window order changed, so the overlay may no longer be on top: its own
// z-order was changed (WM_WINDOWPOSCHANGED without SWP_NOZORDER, our own placements included), or
// another window came to the foreground. DisplayChanged: the displays' resolution or layout changed
// (WM_DISPLAYCHANGE).
enum class WindowEvent { Resized, ScaleFactorChanged, CloseRequested, OrderChanged, DisplayChanged };

// "Resized", "ScaleFactorChanged", "CloseRequested", "OrderChanged", "DisplayChanged"
const char* window_event_name(WindowEvent event);

// The borderless, click-through, top-most layered overlay window. Destroyed with the last
// reference.
class OverlayWindow {
public:
    // 1 × 1 physical pixels at (0, 0), hidden, no task-bar button, never activated.
    static base::Result<std::shared_ptr<OverlayWindow>> create(CursorApp* app);
    ~OverlayWindow();
    OverlayWindow(const OverlayWindow&) = delete;
    OverlayWindow& operator=(const OverlayWindow&) = delete;

    HWND hwnd() const { return hwnd_; }
    void show() const;  // without taking the focus from the user's window
    void hide() const;
    bool set_cursor_hittest(bool on) const;
    bool set_content_protected(bool on) const;  // SetWindowDisplayAffinity; fails under Wine
    std::pair<std::uint32_t, std::uint32_t> inner_size() const;  // GetClientRect

private:
    explicit OverlayWindow(HWND hwnd) : hwnd_(hwnd) {}
    HWND hwnd_;
};

// While it lives, calls on_change on the thread that made it (from that thread's message pump)
// each time a window comes to the foreground: a WinEvent hook, out of context, so that it costs
// nothing between changes. One per thread. Without the hook (active() false) the overlay still
// puts itself on top on its quiet interval.
class ForegroundHook {
public:
    explicit ForegroundHook(std::function<void()> on_change);
    ~ForegroundHook();
    ForegroundHook(const ForegroundHook&) = delete;
    ForegroundHook& operator=(const ForegroundHook&) = delete;
    bool active() const { return hook_ != nullptr; }

private:
    static void CALLBACK on_event(HWINEVENTHOOK, DWORD, HWND, LONG, LONG, DWORD, DWORD);
    HWINEVENTHOOK hook_ = nullptr;
    std::function<void()> on_change_;
};

// Lets another thread tell the loop that something happened (a pointer move, a pipe message), so
// that a quiet loop goes back to its fast tick at once. Cheap and safe from the mouse hook.
class LoopWaker {
public:
    LoopWaker() = default;
    explicit LoopWaker(std::shared_ptr<base::win::UniqueKernelHandle> event) : event_(std::move(event)) {}
    void wake() const {
        if (event_) ::SetEvent(event_->get());
    }

private:
    std::shared_ptr<base::win::UniqueKernelHandle> event_;
};

// Ticks run as often as the tick asks (1 ms in overlay mode) while anything happens; after
// kQuietAfter without a wake-up (mouse event, pipe message), a pointer position the tick saw change
// or a frame it drew, they run at most every kQuietPeriod, and the next wake-up brings the fast
// tick back at once. While quiet the tick also reads the pointer less often
// (tick::quiet_pointer_interval). This keeps an idle overlay from costing a
// noticeable share of a core while the pointer follows within a millisecond when it moves.
inline constexpr auto kQuietAfter = std::chrono::milliseconds(250);
inline constexpr auto kQuietPeriod = std::chrono::milliseconds(16);

class EventLoop;

// While it lives, the overlay windows of this thread hand their events to `loop`. run() makes one
// for its run; a test that drives the window without run() makes its own.
class LoopAttachment {
public:
    explicit LoopAttachment(EventLoop& loop);
    ~LoopAttachment();
    LoopAttachment(const LoopAttachment&) = delete;
    LoopAttachment& operator=(const LoopAttachment&) = delete;

private:
    EventLoop* outer_;
};

class EventLoop {
public:
    EventLoop();
    ~EventLoop();
    EventLoop(const EventLoop&) = delete;
    EventLoop& operator=(const EventLoop&) = delete;

    // Runs until exit() is asked for; the error when the loop itself cannot run.
    base::Status run(CursorApp& app);

    // The next wake-up; a later call replaces an earlier one.
    void wait_until(Instant at) { wake_at_ = at; }
    void exit() { exit_ = true; }
    bool exiting() const { return exit_; }
    bool high_resolution_timer() const { return high_resolution_; }
    LoopWaker waker() const { return LoopWaker(wake_event_); }
    // The tick saw something change (the pointer moved, the window was redrawn or moved).
    void note_activity() { last_activity_ = Clock::now(); }
    // Nothing happened for kQuietAfter: the loop ticks at most every kQuietPeriod.
    bool quiet() const { return Clock::now() - last_activity_ >= kQuietAfter; }

private:
    // Waits for the next wake-up; false when it ended on the timer or the wake event, so that no
    // message can be waiting (it waits with MWMO_INPUTAVAILABLE: a message already there ends
    // the next wait at once).
    bool wait();

    base::win::UniqueKernelHandle timer_;
    bool high_resolution_ = false;
    bool raised_period_ = false;
    std::shared_ptr<base::win::UniqueKernelHandle> wake_event_;
    std::optional<Instant> wake_at_;
    Instant last_activity_ = Clock::now();
    Instant tick_started_ = Clock::now();
    bool exit_ = false;
};

}  // namespace tamberlo_cursor
