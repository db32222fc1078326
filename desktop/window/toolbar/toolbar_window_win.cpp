// The toolbar's seam on Win32: reads go straight to the native handle (safe from any thread and
// never waiting for the main thread); the shell's requests go through its window.

#include <windows.h>

#include "base/win/error_text.h"
#include "desktop/window/toolbar/toolbar_click_through.h"
#include "desktop/window/toolbar/toolbar_services.h"

namespace tamberlo_desktop_lib::window::toolbar {
namespace {

// The error text for a missing native handle, kept apart from the texts that report a Win32 call
// failing on a handle that was there.
constexpr char kClosed[] = "the window is closed";

// An absent handle becomes null, so the methods below need a single test before they call Win32.
// They ask again on each call instead of storing the handle.
HWND hwnd_of(const shell::webview::WebviewWindow& w) {
    auto handle = w.native_handle();
    return handle ? reinterpret_cast<HWND>(*handle) : nullptr;
}

// Win32 ties a window to the thread that created it. This test decides between direct calls and
// their asynchronous forms, and whether the focus can be set.
bool owned_by_this_thread(HWND hwnd) { return ::GetWindowThreadProcessId(hwnd, nullptr) == ::GetCurrentThreadId(); }

// Another thread's window is changed without waiting for that thread.
UINT async_unless_owned(HWND hwnd) { return owned_by_this_thread(hwnd) ? 0 : SWP_ASYNCWINDOWPOS; }

// Holds nothing but the shell's window object. The rectangle reads share rect(), and the native
// methods each fetch the handle first and stop when there is none.
class Win32ToolbarWindow final : public ToolbarWindow {
public:
    explicit Win32ToolbarWindow(std::shared_ptr<shell::webview::WebviewWindow> w) : w_(std::move(w)) {}

    base::Result<Point> outer_position() override {
        RECT r{};
        // Despite its name, failed holds the whole status and tests true on success, so this
        // branch runs only when the read did not work.
        if (auto failed = rect(r); !failed) return base::fail(failed.error());
        return Point{r.left, r.top};
    }
    base::Result<Size> outer_size() override {
        RECT r{};
        if (auto failed = rect(r); !failed) return base::fail(failed.error());
        // Right and bottom lie just past the window, so plain subtraction gives the size: left 100
        // and right 164 make a width of 64.
        return Size{r.right - r.left, r.bottom - r.top};
    }
    base::Result<double> scale_factor() override {
        HWND h = hwnd_of(*w_);
        if (!h) return base::fail(kClosed);
        // Returns 0 for an invalid window, which would otherwise pass as a scale of 0.
        const UINT dpi = ::GetDpiForWindow(h);
        if (!dpi) return base::fail("GetDpiForWindow failed");
        // Windows counts 96 DPI as 100 %, so 144 gives 1.5. Dividing by a floating-point value
        // keeps the fraction.
        return dpi / 96.0;
    }
    base::Result<std::optional<Rect>> monitor() override {
        HWND h = hwnd_of(*w_);
        if (!h) return base::fail(kClosed);
        HMONITOR m = ::MonitorFromWindow(h, MONITOR_DEFAULTTONEAREST);
        // No monitor is a successful read without a value, so a caller can tell it from a closed
        // window or a failed query.
        if (!m) return std::optional<Rect>{};
        MONITORINFO info{};
        // GetMonitorInfoW requires the structure's size to be filled in before the call and fails
        // without it.
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoW(m, &info)) return base::fail("GetMonitorInfoW failed: " + base::win::last_error_text());
        // rcMonitor includes the taskbar's area, unlike rcWork. Coordinates can be negative: a
        // monitor from -1920 to 0 gives x = -1920 and width 1920.
        const RECT& r = info.rcMonitor;
        return std::optional<Rect>{Rect{r.left, r.top, r.right - r.left, r.bottom - r.top}};
    }
    base::Result<bool> is_visible() override {
        HWND h = hwnd_of(*w_);
        if (!h) return base::fail(kClosed);
        // Tells whether the window is shown, not whether it can be seen: one fully covered by
        // others still counts as visible.
        return ::IsWindowVisible(h) != FALSE;
    }

    base::Status show() override { return w_->show(); }
    base::Status hide() override { return w_->hide(); }
    base::Status close() override { return w_->close(); }
    base::Status set_content_protected(bool on) override { return w_->set_content_protected(on); }
    base::Status eval(const std::string& script) override { return w_->eval(script); }
    base::Status set_physical_size(Size s) override { return w_->set_physical_size({s.width, s.height}); }
    base::Status set_physical_position(Point p) override { return w_->set_physical_position({p.x, p.y}); }
    base::Status set_logical_size(double width, double height) override { return w_->set_size({width, height}); }
    base::Status set_ignore_cursor_events(bool ignore) override { return w_->set_ignore_cursor_events(ignore); }

    bool has_native_handle() override { return hwnd_of(*w_) != nullptr; }
    RawOutcome set_window_pos(const Rect& r) override {
        HWND h = hwnd_of(*w_);
        if (!h) return {false, ERROR_INVALID_WINDOW_HANDLE};
        ::SetLastError(0);
        // The null insert-after handle is ignored because of SWP_NOZORDER. There is no
        // asynchronous flag, so the outcome is that of the finished call, and a call from another
        // thread can wait for the window's thread. The last error was cleared first, so a failure
        // that sets no code reports 0 and not an older error.
        const BOOL ok = ::SetWindowPos(h, nullptr, r.x, r.y, r.width, r.height,
                                       SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        return {ok != FALSE, ok ? 0u : static_cast<std::uint32_t>(::GetLastError())};
    }
    // Works on the handle without going through the shell's show(). The window is shown first and
    // then put among the top-most ones, which is needed on each show because native_hide takes it
    // out of them.
    void native_show() override {
        HWND h = hwnd_of(*w_);
        if (!h) return;
        const bool own = owned_by_this_thread(h);
        // ShowWindow on another thread's window would wait for that thread to handle the messages;
        // ShowWindowAsync only posts the request.
        own ? ::ShowWindow(h, SW_SHOW) : ::ShowWindowAsync(h, SW_SHOW);
        ::SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW | async_unless_owned(h));
        if (own) ::SetFocus(h);  // the focus can only be given on the window's own thread
    }
    void native_hide() override {
        HWND h = hwnd_of(*w_);
        if (!h) return;
        // The same choice as in native_show. The call after it also gives up the top-most place,
        // so showing the window again by other means does not restore that place.
        owned_by_this_thread(h) ? ::ShowWindow(h, SW_HIDE) : ::ShowWindowAsync(h, SW_HIDE);
        ::SetWindowPos(h, HWND_NOTOPMOST, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_HIDEWINDOW | async_unless_owned(h));
    }
    // SWP_SHOWWINDOW makes a hidden window visible too, so call this only while the toolbar is
    // meant to be on screen.
    void raise_topmost() override {
        HWND h = hwnd_of(*w_);
        if (!h) return;
        ::SetWindowPos(h, HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW | async_unless_owned(h));
    }
    // The new bit is combined with the style just read, so the other extended styles stay, and a
    // repeated call changes nothing.
    void add_layered_style() override {
        HWND h = hwnd_of(*w_);
        if (!h) return;
        ::SetWindowLongW(h, GWL_EXSTYLE, ::GetWindowLongW(h, GWL_EXSTYLE) | WS_EX_LAYERED);
    }
    std::uintptr_t native_id() override { return reinterpret_cast<std::uintptr_t>(hwnd_of(*w_)); }
    std::optional<Fraction> cursor_in_client(Point screen) override {
        HWND h = hwnd_of(*w_);
        if (!h) return std::nullopt;
        // Neither call waits for the window's thread.
        POINT p{screen.x, screen.y};
        // Rewrites p in place, from screen to client coordinates, so the values used below are
        // relative to the client area's top left corner.
        if (!::ScreenToClient(h, &p)) return std::nullopt;
        RECT client{};
        if (!::GetClientRect(h, &client)) return std::nullopt;
        return client_fraction(p.x, p.y, client.right - client.left, client.bottom - client.top);
    }
    RawOutcome move_window(Point p) override {
        HWND h = hwnd_of(*w_);
        if (!h) return {false, ERROR_INVALID_WINDOW_HANDLE};
        ::SetLastError(0);
        // The two zeros are not a size: SWP_NOSIZE makes Windows ignore them. Dropping that flag
        // would shrink the window.
        const BOOL ok = ::SetWindowPos(h, nullptr, p.x, p.y, 0, 0,
                                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOCOPYBITS);
        return {ok != FALSE, ok ? 0u : static_cast<std::uint32_t>(::GetLastError())};
    }

private:
    // Fills r only on success; callers must check the status before they use it.
    base::Status rect(RECT& r) {
        HWND h = hwnd_of(*w_);
        if (!h) return base::fail(kClosed);
        if (!::GetWindowRect(h, &r)) return base::fail("GetWindowRect failed: " + base::win::last_error_text());
        return {};
    }

    std::shared_ptr<shell::webview::WebviewWindow> w_;
};

// Keeps no input state between calls: each method asks Windows or the shell anew. It holds the app
// by reference, so the app must outlive it.
class Win32Desktop final : public Desktop {
public:
    explicit Win32Desktop(shell::App& app) : app_(app) {}

    CursorRead cursor_position() override {
        POINT p{};
        ::SetLastError(0);
        if (!::GetCursorPos(&p)) return {false, static_cast<std::uint32_t>(::GetLastError()), {0, 0}};
        return {true, 0, {p.x, p.y}};
    }
    std::uintptr_t foreground_window() override { return reinterpret_cast<std::uintptr_t>(::GetForegroundWindow()); }
    // The high bit means the key is down now. The low bit, which can report an earlier press, is
    // masked out.
    bool escape_down() override { return (::GetAsyncKeyState(VK_ESCAPE) & 0x8000) != 0; }
    bool left_button_down() override { return (::GetAsyncKeyState(VK_LBUTTON) & 0x8000) != 0; }
    // A missing window, one without a handle and a hidden one all give 0, so the result can be
    // compared with foreground_window() only after a test for 0.
    std::uintptr_t visible_window(const std::string& label) override {
        auto window = shell::webview::find_window(app_, label);
        if (!window) return 0;
        HWND h = hwnd_of(*window);
        return h && ::IsWindowVisible(h) ? reinterpret_cast<std::uintptr_t>(h) : 0;
    }

    bool modifier_down() override {
        // The Ctrl, Alt and Shift codes cover both sides of the keyboard, while the Windows keys
        // have no common code and are asked for one by one.
        for (int key : {VK_CONTROL, VK_MENU, VK_SHIFT, VK_LWIN, VK_RWIN})
            if (::GetAsyncKeyState(key) & 0x8000) return true;
        return false;
    }
    bool is_own_process_window(std::uintptr_t window) override {
        if (!window) return false;
        DWORD process = 0;
        ::GetWindowThreadProcessId(reinterpret_cast<HWND>(window), &process);
        // For a handle that is no longer valid, process stays 0, which is never this process's id,
        // so the answer is false.
        return process == ::GetCurrentProcessId();
    }

private:
    shell::App& app_;
};

class Win32GuideWindow final : public GuideWindow {
public:
    explicit Win32GuideWindow(std::shared_ptr<shell::webview::WebviewWindow> w) : w_(std::move(w)) {}

    base::Status hide() override { return w_->hide(); }
    // Position, size and top-most place change in one call, which also shows the guide. From
    // another thread the request is only queued, so success does not mean that the guide has
    // already moved.
    base::Status set_topmost_rect(const Rect& r) override {
        HWND h = hwnd_of(*w_);
        if (!h) return base::fail(kClosed);
        // Shown beside the ball without taking the focus from whatever has it.
        if (!::SetWindowPos(h, HWND_TOPMOST, r.x, r.y, r.width, r.height,
                            SWP_SHOWWINDOW | SWP_NOACTIVATE | async_unless_owned(h)))
            return base::fail("SetWindowPos failed: " + base::win::last_error_text());
        return {};
    }
    base::Status destroy() override { return w_->close(); }
    base::Status set_content_protected(bool on) override { return w_->set_content_protected(on); }

private:
    std::shared_ptr<shell::webview::WebviewWindow> w_;
};

}  // namespace

// Joins the portable toolbar logic to Win32: the two adapters wrap whatever shell window the logic
// finds or builds, and install_toolbar receives them inside the environment.
void use_toolbar_services(shell::App& app, services::Services& services, std::shared_ptr<shell::StoreCollection> stores) {
    Adapter adapt = [](std::shared_ptr<shell::webview::WebviewWindow> w) -> std::shared_ptr<ToolbarWindow> {
        return std::make_shared<Win32ToolbarWindow>(std::move(w));
    };
    GuideAdapter adapt_guide = [](std::shared_ptr<shell::webview::WebviewWindow> w) -> std::shared_ptr<GuideWindow> {
        return std::make_shared<Win32GuideWindow>(std::move(w));
    };
    install_toolbar(app, services,
                    application_env(app, std::move(stores), adapt, std::make_shared<Win32Desktop>(app), adapt_guide),
                    context_menu_env(app));
}

}  // namespace tamberlo_desktop_lib::window::toolbar
