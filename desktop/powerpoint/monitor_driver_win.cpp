/*
 * Runs the monitor's show operations through sessions and answers its window questions with direct
 * Win32 calls; make_windows_driver joins both halves in one ShowDriver. A successful attach hands
 * out a BoundShow that is really a Win32Show with its own session. The later read, navigate,
 * goto_slide and end_show calls cast it back unchecked, so they accept only shows made by this
 * attach. The application that select_slide_show found stays cached for a later attach until it is
 * replaced or released.
 */
#include "desktop/powerpoint/monitor_driver_win.h"

#include <windows.h>

#include "desktop/powerpoint/session_win.h"

namespace tamberlo_desktop_lib::powerpoint {
namespace {

using std::chrono::milliseconds;

// How long a call refused by a busy program is sent again, per operation: a poll no longer than
// two of its turns; a turn or an end of show well inside the 5 s their requester waits; a
// connect inside its 15 s (an automatic entry only briefly: the next probe tries again).
constexpr milliseconds kBusyRead{300};
constexpr milliseconds kBusyRequest{2000};
constexpr milliseconds kBusyConnect{8000};
constexpr milliseconds kBusyAutoEntry{1000};

// A null HWND becomes id 0 and back, which is why the window queries below can test an id for zero
// before calling Win32.
HWND to_hwnd(WindowId id) { return reinterpret_cast<HWND>(static_cast<intptr_t>(id)); }
WindowId to_id(HWND hwnd) { return static_cast<WindowId>(reinterpret_cast<intptr_t>(hwnd)); }

struct Win32Show final : BoundShow {
    ShowSession session;
};

class Win32ShowOps final : public ShowOps {
public:
    base::Result<ShowSelection> select_slide_show(bool support_wps) override {
        auto selected = powerpoint::select_slide_show(support_wps);
        // Returning here leaves cached_ untouched, so a failed selection keeps the application of
        // the last good one.
        if (!selected) return base::fail(std::move(selected.error()));
        // The old application is released as the new one replaces it.
        cached_ = RunningApp{selected->app, selected->kind};
        ShowSelection out;
        out.kind = selected->kind;
        if (selected->window) out.window = to_id(*selected->window);
        return out;
    }
    std::optional<WindowId> find_show_window_any() override {
        // What is found here does not go into cached_, so this lookup never changes what a later
        // attach uses.
        auto [one, window] = powerpoint::find_show_window_any();
        if (!one) return std::nullopt;
        return to_id(window);
    }
    void release_cached_app() override { cached_.reset(); }
    base::Result<std::unique_ptr<BoundShow>> attach(bool start_allowed, bool support_wps,
                                                    bool use_cached) override {
        // Lives until attach returns, so one limit covers the whole connect: 8000 ms when
        // start_allowed is true, 1000 ms otherwise.
        BusyRetry busy(start_allowed ? kBusyConnect : kBusyAutoEntry);
        std::optional<RunningApp> app;
        // Copied, not moved, so the cache can serve another attach. With an empty cache app stays
        // empty, just as when use_cached is false.
        if (use_cached && cached_) app = *cached_;
        auto attached = attach_slide_show(start_allowed, support_wps, std::move(app));
        if (!attached) return base::fail(std::move(attached.error()));
        auto show = std::make_unique<Win32Show>();
        // The facts and the window id are taken out first, because the move into session below
        // empties *attached.
        show->facts = attached->facts;
        show->window = to_id(attached->show_window);
        show->session = std::move(*attached);
        return std::unique_ptr<BoundShow>(std::move(show));
    }
    base::Result<ShowReadOut> read(BoundShow& show) override {
        BusyRetry busy(kBusyRead);
        auto read = read_show_state(static_cast<Win32Show&>(show).session);
        if (!read) return base::fail(std::move(read.error()));
        return ShowReadOut{std::move(read->state), read->content};
    }
    base::Status navigate(BoundShow& show, std::int32_t direction,
                          std::string_view session_id) override {
        BusyRetry busy(kBusyRequest);
        return powerpoint::navigate(static_cast<Win32Show&>(show).session, direction, session_id);
    }
    base::Status goto_slide(BoundShow& show, std::int32_t slide_index,
                            std::string_view session_id) override {
        BusyRetry busy(kBusyRequest);
        return powerpoint::goto_slide(static_cast<Win32Show&>(show).session, slide_index,
                                      session_id);
    }
    base::Status end_show(BoundShow& show, std::string_view session_id) override {
        BusyRetry busy(kBusyRequest);
        return powerpoint::end_show(static_cast<Win32Show&>(show).session, session_id);
    }

private:
    std::optional<RunningApp> cached_;
};

}  // namespace

std::unique_ptr<ShowOps> make_win32_show_ops() { return std::make_unique<Win32ShowOps>(); }

WindowId Win32MonitorPlatform::foreground_window() { return to_id(::GetForegroundWindow()); }

std::uint32_t Win32MonitorPlatform::window_process(WindowId window) {
    DWORD process = 0;
    // A zero id or a window that has gone leaves process at 0, so 0 means that no owner is known.
    if (window) ::GetWindowThreadProcessId(to_hwnd(window), &process);
    return process;
}

std::uint32_t Win32MonitorPlatform::current_process() { return ::GetCurrentProcessId(); }

bool Win32MonitorPlatform::is_window(WindowId window) {
    // Windows may reuse the handle of a closed window: true means that some window has this id
    // now, not that it is the one seen earlier.
    return window && ::IsWindow(to_hwnd(window)) != FALSE;
}

bool Win32MonitorPlatform::is_window_visible(WindowId window) {
    // A window fully covered by others still counts as visible.
    return window && ::IsWindowVisible(to_hwnd(window)) != FALSE;
}

bool Win32MonitorPlatform::set_foreground(WindowId window) {
    // Windows decides whether this process may take the foreground, so false is an ordinary answer
    // that callers must expect.
    return ::SetForegroundWindow(to_hwnd(window)) != FALSE;
}

std::unique_ptr<MonitorDriver> make_windows_driver(shell::App& app) {
    return std::make_unique<ShowDriver>(app, make_win32_show_ops(),
                                        std::make_unique<Win32MonitorPlatform>(app));
}

}  // namespace tamberlo_desktop_lib::powerpoint
