#pragma once
// The one capture service for every grab of a monitor that keeps the toolbar and the skin cursor
// out of the picture (screenshots, the frozen zoom, slide captures).
//
// The order of a capture is portable and runs against a Platform: the program's is Win32
// (screencapture_win.h), tests use a fake. What every capture shares lives in a Coordinator:
//   - the capture lock: captures off the main thread take turns. The main thread never waits for
//     it: a capture there while another runs goes on beside it, because the running one needs the
//     main thread to hide and show the toolbar and would otherwise never finish.
//   - counts, so that overlapping captures stay correct: content protection of the cursor overlay
//     is switched on by the first capture in and off by the last one out; the toolbar's display
//     affinity is saved by the first and put back by the last; the toolbar is shown again by the
//     last one out (window::toolbar's capture-hide counter and "hidden by capture" mark).
// Toolbar work always runs on the main thread, posted there and awaited by captures elsewhere.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>

#include "base/result.h"

namespace tamberlo_desktop_lib::screencapture {

inline constexpr char kTarget[] = "tamberlo_desktop_lib::screencapture";
inline constexpr std::uint32_t kExcludeFromCapture = 0x11;  // WDA_EXCLUDEFROMCAPTURE

// A monitor in physical pixels of the virtual screen.
struct MonitorRect {
    std::int32_t left = 0;
    std::int32_t top = 0;
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The `toolbar` window as a capture finds it.
struct ToolbarWindow {
    bool visible = false;                  // a failed query counts as hidden
    std::optional<std::uintptr_t> handle;  // none: the window has no native handle
};

class Platform {
public:
    virtual ~Platform() = default;
    virtual bool on_main_thread() = 0;
    // Runs fn on the main thread and waits for it; fails when the main loop has ended.
    virtual base::Status run_on_main(const std::function<void()>& fn) = 0;
    // Queues SetContentProtected for the cursor overlay program; never waits, outcome ignored.
    virtual void send_content_protected(bool enabled) = 0;
    // Main thread.
    virtual std::optional<ToolbarWindow> find_toolbar() = 0;
    virtual base::Result<std::uint32_t> display_affinity(std::uintptr_t handle) = 0;
    virtual base::Status set_display_affinity(std::uintptr_t handle, std::uint32_t affinity) = 0;
    virtual void apply_toolbar_visibility(bool visible) = 0;
    // Waits for one desktop composition pass.
    virtual base::Status dwm_flush() = 0;
};

class Coordinator {
public:
    // One capture: toolbar and cursor kept out, `grab` run, everything put back. The outcome is
    // grab's; nothing that goes wrong with the toolbar or the cursor program changes it.
    base::Status capture(Platform& platform, const std::function<base::Status()>& grab);

    // Captures that have sent SetContentProtected true and not yet false (tests).
    int protected_captures() const;

private:
    void protect(Platform& platform, bool on);
    // Main thread.
    struct Entered {
        bool excluded = false;  // counted among the captures that exclude the toolbar
        bool hid = false;       // hid the visible toolbar
    };
    Entered enter_toolbar(Platform& platform);
    void leave_toolbar(Platform& platform, bool excluded);

    std::mutex capture_lock_;
    mutable std::mutex counts_mutex_;  // held only for a count and the message it decides
    int protected_ = 0;
    // Main thread only.
    int excluders_ = 0;
    std::optional<std::uintptr_t> excluded_handle_;
    std::uint32_t saved_affinity_ = 0;
};

// The process's one coordinator.
Coordinator& coordinator();

}  // namespace tamberlo_desktop_lib::screencapture
