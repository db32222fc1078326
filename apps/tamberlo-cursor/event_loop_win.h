#pragma once
// The overlay program's event loop and its one window: a Win32 message loop that calls the
// application when it starts, for each window event and each time it is about to wait, and waits
// on a high-resolution waitable timer until the instant the tick asked for.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <utility>

#include "base/result.h"
#include "base/win/unique_handle.h"
#include "cells.h"

namespace tamberlo_cursor {

struct CursorApp;

enum class WindowEvent { Resized, ScaleFactorChanged, CloseRequested };

const char* window_event_name(WindowEvent event);  // "Resized", "ScaleFactorChanged", "CloseRequested"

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

private:
    void wait();

    base::win::UniqueKernelHandle timer_;
    bool high_resolution_ = false;
    bool raised_period_ = false;
    std::optional<Instant> wake_at_;
    bool exit_ = false;
};

}  // namespace tamberlo_cursor
