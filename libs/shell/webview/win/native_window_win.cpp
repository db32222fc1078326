/*
 * Turns window options into a Win32 window with a backend's page view inside, and carries later
 * calls and events between the two. Public operations that touch the window go through on_main(),
 * so hwnd_, windowed_ and the page view are used on the main thread; native_handle() and the
 * handler lists have their own protection. Messages travel from window_proc() to handle(), which
 * resizes the view and passes events to fire(). The host registers a window with the app before
 * create() runs. Destruction undoes this in two steps: WM_DESTROY detaches the view and
 * unregisters, then WM_NCDESTROY drops the handle and the window's reference to itself.
 */
#include "shell/webview/win/native_window.h"

#include <dwmapi.h>
#include <shellscalingapi.h>

#include <cmath>
#include <string_view>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/error_text.h"

namespace shell::webview::win {
namespace {

constexpr char kTarget[] = "shell::webview";
constexpr wchar_t kClassName[] = L"TamberloWebviewWindow";
constexpr char kLoopEnded[] = "the event loop has ended";

// The class is registered on the first call and the result is kept for the process. A failed
// registration leaves zero here, which create() reports.
ATOM register_class() {
    static ATOM atom = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof wc;
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kClassName;
        wc.lpfnWndProc = ::DefWindowProcW;  // replaced per window at creation
        return ::RegisterClassExW(&wc);
    }();
    return atom;
}

// The styles for the window's creation. The last two tests run for both kinds of frame, so a
// resizable window with maximizable off keeps WS_THICKFRAME but loses its maximise box.
DWORD style_of(const WindowOptions& o) {
    DWORD style = 0;
    if (o.decorations) {
        style = WS_OVERLAPPEDWINDOW;
        if (!o.resizable) style &= ~(WS_THICKFRAME | WS_MAXIMIZEBOX);
    } else {
        // The page draws its own frame; minimising stays possible from the taskbar.
        style = WS_POPUP | WS_MINIMIZEBOX | (o.resizable ? WS_THICKFRAME | WS_MAXIMIZEBOX : 0);
    }
    if (!o.minimizable) style &= ~WS_MINIMIZEBOX;
    if (!o.maximizable) style &= ~WS_MAXIMIZEBOX;
    return style;
}

// Excluded from captures, or back to normal. Fails where the system cannot exclude (Wine).
base::Status apply_capture_exclusion(HWND hwnd, bool on) {
    // create() treats a failure here as a warning, while set_content_protected() hands it to the
    // caller.
    if (!::SetWindowDisplayAffinity(hwnd, on ? WDA_EXCLUDEFROMCAPTURE : WDA_NONE))
        return base::fail("SetWindowDisplayAffinity failed: " + base::win::last_error_text());
    return {};
}

// A tool window gets no taskbar button; WS_EX_APPWINDOW asks for one.
DWORD ex_style_of(const WindowOptions& o) {
    DWORD ex = 0;
    if (o.always_on_top) ex |= WS_EX_TOPMOST;
    ex |= o.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    // Nothing of ours is drawn under the page, so a transparent page shows the desktop.
    if (o.transparent) ex |= WS_EX_NOREDIRECTIONBITMAP;
    return ex;
}

// 96 DPI is Windows' 100 percent, so 144 gives 1.5. Zero, which the DPI calls return on failure,
// counts as 1.0.
double dpi_scale(UINT dpi) { return dpi ? dpi / 96.0 : 1.0; }

// Reads the thread's last error, so call it straight after the failed call, before another one can
// overwrite it.
base::Status win_fail(const char* what) { return base::fail(std::string(what) + ": " + base::win::last_error_text()); }

constexpr char kClosed[] = "the window is closed";
// Switched together by set_resizable(): a window whose border cannot be dragged does not offer the
// maximise box either.
constexpr LONG_PTR kResizeStyles = WS_THICKFRAME | WS_MAXIMIZEBOX;

// Everything here is in physical pixels of the virtual desktop, where positions may be negative: a
// 1920 wide monitor left of the primary has left -1920 and right 0, giving x -1920 and width 1920.
base::Result<MonitorInfo> describe(HMONITOR monitor) {
    MONITORINFOEXW info{};
    info.cbSize = sizeof info;
    if (!::GetMonitorInfoW(monitor, &info)) return base::fail("GetMonitorInfoW failed: " + base::win::last_error_text());
    UINT dpi_x = 96, dpi_y = 96;
    // Without a DPI for this monitor the system's DPI stands in, so the description still
    // succeeds.
    if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = ::GetDpiForSystem();
    MonitorInfo out;
    if (info.szDevice[0]) out.name = base::narrow(info.szDevice);
    const auto& m = info.rcMonitor;
    const auto& w = info.rcWork;
    out.position = {m.left, m.top};
    out.size = {m.right - m.left, m.bottom - m.top};
    out.work_position = {w.left, w.top};
    out.work_size = {w.right - w.left, w.bottom - w.top};
    out.scale_factor = dpi_scale(dpi_x);
    return out;
}

// Separates two outcomes: a null handle is a success with no monitor in it, while a monitor that
// cannot be described is an error.
base::Result<std::optional<MonitorInfo>> describe_or_none(HMONITOR monitor) {
    if (!monitor) return std::optional<MonitorInfo>{};
    auto info = describe(monitor);
    if (!info) return base::fail(info.error());
    return std::optional<MonitorInfo>{std::move(*info)};
}

class Win32Screen final : public Screen {
public:
    base::Result<std::vector<MonitorInfo>> monitors() const override {
        std::vector<HMONITOR> handles;
        // The lambda captures nothing so that it can convert to the C callback type; the vector
        // travels through the LPARAM instead. Returning TRUE keeps the enumeration going.
        auto collect = [](HMONITOR monitor, HDC, LPRECT, LPARAM data) -> BOOL {
            reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
            return TRUE;
        };
        if (!::EnumDisplayMonitors(nullptr, nullptr, collect, reinterpret_cast<LPARAM>(&handles)))
            return base::fail("EnumDisplayMonitors failed: " + base::win::last_error_text());
        std::vector<MonitorInfo> out;
        // One monitor that cannot be described fails the whole call, so the caller never gets a
        // partial list.
        for (HMONITOR monitor : handles) {
            auto info = describe(monitor);
            if (!info) return base::fail(info.error());
            out.push_back(std::move(*info));
        }
        return out;
    }
    base::Result<std::optional<MonitorInfo>> primary_monitor() const override {
        // The primary monitor is the one whose top left corner is the origin.
        return describe_or_none(::MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY));
    }
    base::Result<std::optional<MonitorInfo>> monitor_from_point(PhysicalPosition point) const override {
        // A point outside all monitors gives an empty result, not the nearest monitor.
        return describe_or_none(::MonitorFromPoint(POINT{point.x, point.y}, MONITOR_DEFAULTTONULL));
    }
    base::Result<PhysicalPosition> cursor_position() const override {
        POINT p{};
        if (!::GetCursorPos(&p)) return base::fail("GetCursorPos failed: " + base::win::last_error_text());
        return PhysicalPosition{p.x, p.y};
    }
    Theme theme() const override {
        // Starts as light, and the result below is dark just when the read succeeds with 0. A
        // missing value or one of another type therefore means light.
        DWORD light = 1;
        DWORD size = sizeof light;
        const LSTATUS read = ::RegGetValueW(HKEY_CURRENT_USER,
                                            L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize",
                                            L"AppsUseLightTheme", RRF_RT_REG_DWORD, nullptr, &light, &size);
        return read == ERROR_SUCCESS && light == 0 ? Theme::Dark : Theme::Light;
    }
};

UINT hit_of(ResizeEdge edge) {
    switch (edge) {
    case ResizeEdge::East: return HTRIGHT;
    case ResizeEdge::North: return HTTOP;
    case ResizeEdge::NorthEast: return HTTOPRIGHT;
    case ResizeEdge::NorthWest: return HTTOPLEFT;
    case ResizeEdge::South: return HTBOTTOM;
    case ResizeEdge::SouthEast: return HTBOTTOMRIGHT;
    case ResizeEdge::SouthWest: return HTBOTTOMLEFT;
    case ResizeEdge::West: return HTLEFT;
    }
    // Reached by a value outside the enumeration; the drag then moves the window instead of
    // resizing it.
    return HTCAPTION;
}

}  // namespace

NativeWindow::NativeWindow(App& app, WindowOptions options, std::unique_ptr<PageView> view)
    : app_(app), options_(std::move(options)), view_(std::move(view)) {}

NativeWindow::~NativeWindow() = default;

// Runs fn on the main thread and waits for its result. Because the caller is blocked until then,
// the lambdas passed in may capture arguments by reference. The result type must be constructible
// from base::fail, which is why even is_visible() asks for a Result.
template <class F>
auto NativeWindow::on_main(F&& fn) const -> std::invoke_result_t<F> {
    using R = std::invoke_result_t<F>;
    // Already on the main thread the call runs in place; queueing it and waiting would block the
    // thread that has to run it.
    if (app_.on_main_thread()) return fn();
    try {
        // An exception out of the wait becomes an ordinary failure. On the direct path above, an
        // exception from fn reaches the caller unchanged.
        return const_cast<App&>(app_).run_on_main(std::forward<F>(fn)).get();
    } catch (const std::exception&) {
        return R(base::fail(kLoopEnded));
    }
}

// The order matters: window, back pointer, size, position, full-screen, page, and showing last, so
// the window first appears in its final place with the page already attached.
base::Status NativeWindow::create() {
    if (!register_class()) return win_fail("RegisterClassExW failed");
    const DWORD style = style_of(options_);
    const DWORD ex = ex_style_of(options_);
    const auto title = base::widen(options_.title);
    // Created with zero size and without WS_VISIBLE. The real size needs the window's DPI, which
    // can be asked for once the window exists. Messages sent during this call go to
    // DefWindowProcW, so handle() does not run before hwnd_ is set.
    hwnd_ = ::CreateWindowExW(ex, kClassName, title.c_str(), style, CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, nullptr,
                              nullptr, ::GetModuleHandleW(nullptr), nullptr);
    if (!hwnd_) return win_fail("CreateWindowExW failed");
    handle_.store(hwnd_);
    // Win32 holds a raw pointer to this object from here on, so the object owns itself until
    // WM_NCDESTROY. The pointer is stored before the window procedure is swapped, so the first
    // message through window_proc() finds it. shared_from_this() requires that a shared_ptr
    // already owns the object.
    self_ = shared_from_this();
    ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    ::SetWindowLongPtrW(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&NativeWindow::window_proc));
    if (!options_.decorations) {
        // A one-pixel frame margin lets the compositor draw its shadow round a borderless window.
        const int m = options_.shadow ? 1 : 0;
        MARGINS margins{m, m, m, m};
        (void)::DwmExtendFrameIntoClientArea(hwnd_, &margins);
    }

    // Greys the close entry of the system menu; state() reads this back, and the WM_SYSCOMMAND
    // case in handle() refuses the command itself.
    if (!options_.closable)
        ::EnableMenuItem(::GetSystemMenu(hwnd_, FALSE), SC_CLOSE, MF_BYCOMMAND | MF_DISABLED | MF_GRAYED);
    if (options_.content_protected) {
        // Before the first frame is shown; a system that cannot exclude still gets its window.
        if (auto excluded = apply_capture_exclusion(hwnd_, true); !excluded)
            base::log::warn(kTarget, "window " + options_.label + " not excluded from capture: " + excluded.error());
    }
    (void)set_size(options_.inner_size.value_or(kDefaultInnerSize));
    // These steps follow the sizing because center() measures the window as it is now. It
    // overrides a given position when both are set. Full-screen comes last, so the place it saves
    // is the one asked for here.
    if (options_.position) (void)set_position(*options_.position);
    if (options_.center) (void)center();
    if (options_.fullscreen) (void)set_fullscreen(true);
    view_->attach(*this, hwnd_);
    // Set after attach() returns, so a WM_SIZE that arrives during attach() is not forwarded to a
    // view that is still being set up. The explicit resize below gives it the size it may have
    // missed.
    attached_ = true;
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    view_->resize(client);
    // SW_SHOWNOACTIVATE shows the window without taking activation from the one the user is
    // working in.
    if (options_.visible) ::ShowWindow(hwnd_, options_.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
    if (options_.visible && options_.focus) ::SetForegroundWindow(hwnd_);
    return {};
}

LRESULT CALLBACK NativeWindow::window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    // Zero until create() has stored the pointer and again after WM_NCDESTROY has cleared it; such
    // messages get the default treatment.
    auto* self = reinterpret_cast<NativeWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (!self) return ::DefWindowProcW(hwnd, message, wparam, lparam);
    return self->handle(message, wparam, lparam);
}

// Cases that break go on to DefWindowProcW after their own work; cases that return have answered
// the message completely.
LRESULT NativeWindow::handle(UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_ERASEBKGND:
        // A non-zero answer tells Windows the background is dealt with, so nothing is painted
        // behind a transparent page.
        if (options_.transparent) return 1;
        break;
    case WM_SIZE: {
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        // Sizing before the page view exists is the window's own placement; the view gets the
        // final size when it attaches.
        if (attached_) view_->resize(client);
        // The size is in physical pixels; a client rectangle starts at 0,0, so right and bottom
        // are the width and height. The 1.0 is a constant here: the window's scale is carried by
        // ScaleFactorChanged.
        fire({WindowEvent::Kind::Resized, 1.0, double(client.right), double(client.bottom)});
        break;
    }
    case WM_MOVE:
        fire({WindowEvent::Kind::Moved});
        break;
    case WM_SYSCOMMAND:
        // Alt+F4 and the system menu do not close a window that is not closable.
        if (!options_.closable && (wparam & 0xFFF0) == SC_CLOSE) return 0;
        break;
    case WM_MOUSEACTIVATE:
        // The click that activates the window is the page's too.
        if (options_.accept_first_mouse) return MA_ACTIVATE;
        break;
    case WM_ACTIVATE: {
        WindowEvent e{WindowEvent::Kind::Focused};
        // The low word holds the activation state; the high word is the minimised flag and must
        // not take part in the comparison.
        e.focused = LOWORD(wparam) != WA_INACTIVE;
        fire(e);
        break;
    }
    case WM_DPICHANGED: {
        // A posted message carries no rectangle the system made; the window then stays as it is.
        if (const auto* suggested = reinterpret_cast<const RECT*>(lparam))
            ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                           suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        // Read after the move above, so the event carries the new client size. At 120 DPI the
        // scale reported is 1.25. The move itself can send WM_SIZE, in which case Resized is fired
        // before ScaleFactorChanged.
        RECT client{};
        ::GetClientRect(hwnd_, &client);
        fire({WindowEvent::Kind::ScaleFactorChanged, dpi_scale(LOWORD(wparam)), double(client.right),
              double(client.bottom)});
        return 0;
    }
    case WM_GETMINMAXINFO:
        if (options_.min_inner_size) {
            // The lower bound is on the client area; the frame (if any) comes on top of it.
            const double s = dpi_scale(::GetDpiForWindow(hwnd_));
            // Logical to physical, rounded to the nearest pixel by the added half: a minimum of
            // 400 by 300 at 144 DPI becomes 600 by 450 before the frame is added.
            RECT frame{0, 0, LONG(options_.min_inner_size->width * s + 0.5), LONG(options_.min_inner_size->height * s + 0.5)};
            ::AdjustWindowRectEx(&frame, DWORD(::GetWindowLongPtrW(hwnd_, GWL_STYLE)), FALSE,
                                 DWORD(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE)));
            auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            // The message is complete here for a window with a frame or in full-screen. A
            // borderless window goes on to get its maximum below as well.
            if (options_.decorations || windowed_) return 0;
        }
        // A maximised window without a frame would cover the taskbar: keep it to the work area.
        if (!options_.decorations && !windowed_) {
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info)) {
                auto* limits = reinterpret_cast<MINMAXINFO*>(lparam);
                // The maximised position is relative to the monitor, not the desktop: with a
                // monitor starting at x 1920 and a work area starting at 1980, it is 60.
                limits->ptMaxPosition = {info.rcWork.left - info.rcMonitor.left, info.rcWork.top - info.rcMonitor.top};
                limits->ptMaxSize = {info.rcWork.right - info.rcWork.left, info.rcWork.bottom - info.rcWork.top};
                return 0;
            }
        }
        break;
    case WM_THEMECHANGED:
        fire({WindowEvent::Kind::ThemeChanged});
        break;
    // The lparam may be null for other settings changes, so it is tested before it is read as a
    // string.
    case WM_SETTINGCHANGE:
        // The light or dark app theme arrives as this setting.
        if (lparam && std::wstring_view(reinterpret_cast<const wchar_t*>(lparam)) == L"ImmersiveColorSet")
            fire({WindowEvent::Kind::ThemeChanged});
        break;
    case WM_CLOSE:
        // Handlers hear this while the window still exists. They have no way to answer through the
        // event, so destruction follows.
        fire({WindowEvent::Kind::CloseRequested});
        ::DestroyWindow(hwnd_);
        return 0;
    // The view goes first, while the HWND is still valid, and clearing attached_ stops further
    // resizes from reaching it. The app drops the label before Destroyed is fired. self_ keeps
    // this object alive even if the app held the last other reference.
    case WM_DESTROY:
        if (attached_) view_->detach();
        attached_ = false;
        app_.remove_window(options_.label);
        fire({WindowEvent::Kind::Destroyed});
        break;
    // The last message a window receives. Clearing hwnd_ is what makes later calls fail as closed,
    // and clearing the user data cuts the raw pointer to this object.
    case WM_NCDESTROY: {
        HWND hwnd = hwnd_;
        handle_.store(nullptr);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        // Moved to a local so that the object survives until this return is done. The call below
        // uses the copied handle and the parameters, not members.
        auto keep = std::move(self_);  // may be the last owner: nothing of this is touched after
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }
    default:
        break;
    }
    return ::DefWindowProcW(hwnd_, message, wparam, lparam);
}

// Order of delivery: the on_event() handler, the added handlers in the order they were added, then
// the plug-in hooks.
void NativeWindow::fire(const WindowEvent& event) {
    std::function<void(const WindowEvent&)> handler;
    {
        // Handlers are copied under the lock and called outside it, so a handler can add, remove
        // or replace handlers without deadlock.
        std::lock_guard lock(handler_mutex_);
        handler = handler_;
    }
    if (handler) handler(event);
    std::vector<std::function<void(const WindowEvent&)>> more;
    {
        std::lock_guard lock(handler_mutex_);
        // This copy is taken after the first handler ran, so one it adds gets the current event
        // too. Removing a handler while the copies below are being called does not stop it from
        // seeing this event.
        for (const auto& [id, fn] : handlers_) more.push_back(fn);
    }
    for (const auto& fn : more) fn(event);
    run_event_hooks(app_, *this, event);
}

WebviewWindow::HandlerId NativeWindow::add_event_handler(std::function<void(const WindowEvent&)> handler) {
    std::lock_guard lock(handler_mutex_);
    // Ids count up and are not handed out again, so an old id cannot remove a newer handler.
    const HandlerId id = next_handler_++;
    handlers_.emplace_back(id, std::move(handler));
    return id;
}

void NativeWindow::remove_event_handler(HandlerId id) {
    std::lock_guard lock(handler_mutex_);
    // An unknown or already removed id changes nothing.
    std::erase_if(handlers_, [id](const auto& entry) { return entry.first == id; });
}

base::Status NativeWindow::set_content_protected(bool on) {
    return on_main([this, on]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        return apply_capture_exclusion(hwnd_, on);
    });
}

// Sets the outer size in physical pixels, frame included, unlike set_size(), which takes a logical
// client size.
base::Status NativeWindow::set_physical_size(PhysicalSize size) {
    return on_main([this, size]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        if (!::SetWindowPos(hwnd_, nullptr, 0, 0, size.width, size.height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

base::Status NativeWindow::set_physical_position(PhysicalPosition position) {
    return on_main([this, position]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        if (!::SetWindowPos(hwnd_, nullptr, position.x, position.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

// Readable from any thread without waiting for the main thread, thanks to the atomic copy. The
// value is a snapshot: the window may be destroyed right after it is read.
std::optional<std::uintptr_t> NativeWindow::native_handle() const {
    HWND hwnd = handle_.load();
    if (!hwnd) return std::nullopt;
    return reinterpret_cast<std::uintptr_t>(hwnd);
}

void NativeWindow::webview_ready() { run_ready_hooks(app_, *this); }

// Replaces the one handler set this way; an empty function clears it. Handlers from
// add_event_handler() are not affected.
void NativeWindow::on_event(std::function<void(const WindowEvent&)> handler) {
    std::lock_guard lock(handler_mutex_);
    handler_ = std::move(handler);
}

// Destroys at once, without CloseRequested; use request_close() for that. WM_DESTROY is handled
// inside DestroyWindow, so Destroyed has been fired on return. A window already closed counts as
// success.
base::Status NativeWindow::close() {
    return on_main([this]() -> base::Status {
        if (hwnd_ && !::DestroyWindow(hwnd_)) return win_fail("DestroyWindow failed");
        return {};
    });
}

base::Status NativeWindow::show() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        ::ShowWindow(hwnd_, SW_SHOW);
        return {};
    });
}

base::Status NativeWindow::hide() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        ::ShowWindow(hwnd_, SW_HIDE);
        return {};
    });
}

base::Status NativeWindow::unminimize() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        // SW_RESTORE would also shrink a maximised window, so it is used on a minimised one alone.
        if (::IsIconic(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
        return {};
    });
}

// Windows may refuse the foreground to a process the user is not working in; that is not reported
// as a failure.
base::Status NativeWindow::set_focus() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        ::SetForegroundWindow(hwnd_);
        ::SetFocus(hwnd_);
        return {};
    });
}

bool NativeWindow::is_visible() const {
    // A closed window and an ended event loop both come out as not visible.
    auto visible = on_main([this]() -> base::Result<bool> { return hwnd_ && ::IsWindowVisible(hwnd_); });
    return visible && *visible;
}

base::Status NativeWindow::eval(const std::string& script) {
    // Like the other calls passed to the page view, this does not test hwnd_. view_ lives as long
    // as this object, so the view can still be called after its detach().
    return on_main([this, &script] { return view_->eval(script); });
}

base::Status NativeWindow::navigate(const std::string& route) {
    return on_main([this, &route] { return view_->navigate(route); });
}

base::Status NativeWindow::post_message(const std::string& data_json) {
    return on_main([this, &data_json] { return view_->post_message(data_json); });
}

base::Status NativeWindow::call_devtools(const std::string& method, const std::string& params_json,
                                         std::function<void(base::Result<std::string>)> done) {
    // By-reference capture is sound since on_main() waits, and it lets done be moved on to the
    // view.
    return on_main([&]() { return view_->call_devtools(method, params_json, std::move(done)); });
}

base::Status NativeWindow::set_zoom(double factor) {
    return on_main([this, factor] { return view_->set_zoom(factor); });
}

base::Status NativeWindow::set_size(LogicalSize size) {
    return on_main([this, size]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        const UINT dpi = ::GetDpiForWindow(hwnd_);
        const double s = dpi_scale(dpi);
        // The wanted client area in physical pixels: 800 by 600 at 144 DPI is 1200 by 900. The
        // adjustment below grows it by the frame, because SetWindowPos takes the outer size.
        RECT r{0, 0, static_cast<LONG>(std::lround(size.width * s)), static_cast<LONG>(std::lround(size.height * s))};
        const DWORD style = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_STYLE));
        const DWORD ex = static_cast<DWORD>(::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE));
        // The style and DPI come from the live window, so the frame added is the one it has now.
        if (!::AdjustWindowRectExForDpi(&r, style, FALSE, ex, dpi ? dpi : 96)) return win_fail("AdjustWindowRectExForDpi failed");
        if (!::SetWindowPos(hwnd_, nullptr, 0, 0, r.right - r.left, r.bottom - r.top,
                            SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

// Places the outer top left corner, scaled by the DPI the window has now: 100 at 120 DPI becomes
// 125.
base::Status NativeWindow::set_position(LogicalPosition position) {
    return on_main([this, position]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        const double s = dpi_scale(::GetDpiForWindow(hwnd_));
        if (!::SetWindowPos(hwnd_, nullptr, static_cast<int>(std::lround(position.x * s)),
                            static_cast<int>(std::lround(position.y * s)), 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

base::Status NativeWindow::center() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info))
            return win_fail("GetMonitorInfoW failed");
        RECT r{};
        if (!::GetWindowRect(hwnd_, &r)) return win_fail("GetWindowRect failed");
        const auto& work = info.rcWork;
        // Centres the outer rectangle in the work area, clear of the taskbar. An 800 by 600 window
        // in a work area of 1920 by 1040 at the origin lands on 560, 220. For a window wider than
        // the work area the offset is negative and both sides stick out.
        const int x = work.left + ((work.right - work.left) - (r.right - r.left)) / 2;
        const int y = work.top + ((work.bottom - work.top) - (r.bottom - r.top)) / 2;
        if (!::SetWindowPos(hwnd_, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

base::Status NativeWindow::set_ignore_cursor_events(bool ignore) {
    return on_main([this, ignore]() -> base::Status {
        if (!hwnd_) return base::fail("the window is closed");
        LONG_PTR ex = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
        // Both styles together let the mouse through to the windows below. Turning it off removes
        // WS_EX_TRANSPARENT and leaves the window layered.
        ex = ignore ? (ex | WS_EX_TRANSPARENT | WS_EX_LAYERED) : (ex & ~WS_EX_TRANSPARENT);
        ::SetWindowLongPtrW(hwnd_, GWL_EXSTYLE, ex);
        // A newly layered window is not drawn until its attributes are set; alpha 255 keeps it
        // fully opaque.
        if (ignore) ::SetLayeredWindowAttributes(hwnd_, 0, 255, LWA_ALPHA);
        return {};
    });
}

base::Result<std::optional<Monitor>> NativeWindow::current_monitor() const {
    return on_main([this]() -> base::Result<std::optional<Monitor>> {
        if (!hwnd_) return base::fail("the window is closed");
        HMONITOR monitor = ::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL);
        // A window lying outside all monitors gives an empty result, not an error.
        if (!monitor) return std::optional<Monitor>{};
        MONITORINFO info{};
        info.cbSize = sizeof info;
        if (!::GetMonitorInfoW(monitor, &info)) return base::fail("GetMonitorInfoW failed: " + base::win::last_error_text());
        UINT dpi_x = 96, dpi_y = 96;
        if (FAILED(::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &dpi_x, &dpi_y))) dpi_x = ::GetDpiForWindow(hwnd_);
        return std::optional<Monitor>{Monitor{double(info.rcMonitor.right - info.rcMonitor.left),
                                              double(info.rcMonitor.bottom - info.rcMonitor.top), dpi_scale(dpi_x)}};
    });
}

base::Result<double> NativeWindow::scale_factor() const {
    return on_main([this]() -> base::Result<double> {
        if (!hwnd_) return base::fail("the window is closed");
        const UINT dpi = ::GetDpiForWindow(hwnd_);
        // Zero is an error here, where the sizing methods would fall back to a scale of 1.0.
        if (!dpi) return base::fail("GetDpiForWindow failed");
        return dpi_scale(dpi);
    });
}

base::Status NativeWindow::with_native_controller(std::function<void(NativeController&)> fn) {
    return on_main([this, &fn] { return view_->with_native_controller(std::move(fn)); });
}

base::Result<WindowState> NativeWindow::state() const {
    return on_main([this]() -> base::Result<WindowState> {
        if (!hwnd_) return base::fail(kClosed);
        RECT outer{}, client{};
        // The client area's own 0,0 turned into screen coordinates is the inner position.
        POINT origin{0, 0};
        if (!::GetWindowRect(hwnd_, &outer) || !::GetClientRect(hwnd_, &client) || !::ClientToScreen(hwnd_, &origin))
            return base::fail("reading the window's place failed: " + base::win::last_error_text());
        WindowState s;
        s.inner_position = {origin.x, origin.y};
        s.outer_position = {outer.left, outer.top};
        s.inner_size = {client.right - client.left, client.bottom - client.top};
        s.outer_size = {outer.right - outer.left, outer.bottom - outer.top};
        // One character more than the text length leaves room for the terminator; the resize then
        // cuts to what was copied. A five letter title reads into six characters and ends up with
        // five.
        std::wstring title(static_cast<std::size_t>(::GetWindowTextLengthW(hwnd_)) + 1, L'\0');
        title.resize(static_cast<std::size_t>(::GetWindowTextW(hwnd_, title.data(), static_cast<int>(title.size()))));
        s.title = base::narrow(title);
        // While full-screen the frame styles are parked; the window's own are those it returns to.
        const LONG_PTR style = windowed_ ? windowed_->style : ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
        const LONG_PTR ex = ::GetWindowLongPtrW(hwnd_, GWL_EXSTYLE);
        s.always_on_top = ex & WS_EX_TOPMOST;
        // Three things can switch closing off: the option, the class style, and a greyed menu
        // entry, which is looked at when the window has a system menu.
        s.closable = options_.closable && !(::GetClassLongPtrW(hwnd_, GCL_STYLE) & CS_NOCLOSE);
        if (s.closable && (style & WS_SYSMENU)) {
            const UINT item = ::GetMenuState(::GetSystemMenu(hwnd_, FALSE), SC_CLOSE, MF_BYCOMMAND);
            // GetMenuState answers -1 when there is no such entry. That has all bits set, so it
            // must be ruled out before the flags are tested.
            if (item != UINT(-1) && (item & (MF_GRAYED | MF_DISABLED))) s.closable = false;
        }
        s.decorated = options_.decorations;
        s.enabled = ::IsWindowEnabled(hwnd_);
        // GetActiveWindow answers for the calling thread's queue, so this has to run on the thread
        // that owns the window.
        s.focused = ::GetActiveWindow() == hwnd_;
        s.fullscreen = windowed_.has_value();
        s.maximizable = style & WS_MAXIMIZEBOX;
        s.maximized = ::IsZoomed(hwnd_);
        s.minimizable = style & WS_MINIMIZEBOX;
        s.minimized = ::IsIconic(hwnd_);
        s.resizable = style & WS_THICKFRAME;
        s.visible = ::IsWindowVisible(hwnd_);
        return s;
    });
}

base::Result<std::optional<MonitorInfo>> NativeWindow::monitor_info() const {
    return on_main([this]() -> base::Result<std::optional<MonitorInfo>> {
        if (!hwnd_) return base::fail(kClosed);
        return describe_or_none(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONULL));
    });
}

// Sent, not posted, so handle() has fired CloseRequested and destroyed the window by the time this
// returns. It goes past the WM_SYSCOMMAND test, so a window that is not closable for the user
// closes too.
base::Status NativeWindow::request_close() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        return {};
    });
}

base::Status NativeWindow::maximize() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        ::ShowWindow(hwnd_, SW_MAXIMIZE);
        return {};
    });
}

base::Status NativeWindow::unmaximize() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        // SW_RESTORE would also bring back a minimised window, so the maximised state is tested
        // first.
        if (::IsZoomed(hwnd_)) ::ShowWindow(hwnd_, SW_RESTORE);
        return {};
    });
}

base::Status NativeWindow::minimize() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        ::ShowWindow(hwnd_, SW_MINIMIZE);
        return {};
    });
}

base::Status NativeWindow::set_always_on_top(bool on) {
    return on_main([this, on]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        // The zeros are ignored because of the no-move and no-size flags; just the stacking order
        // changes.
        if (!::SetWindowPos(hwnd_, on ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                            SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

base::Status NativeWindow::set_fullscreen(bool on) {
    return on_main([this, on]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        // Asking for the present state does nothing. Without this, a second entry would save the
        // full-screen style as the one to go back to.
        if (on == windowed_.has_value()) return {};
        if (on) {
            Windowed saved;
            saved.style = ::GetWindowLongPtrW(hwnd_, GWL_STYLE);
            // GetWindowPlacement requires the length to be filled in beforehand.
            saved.placement.length = sizeof saved.placement;
            if (!::GetWindowPlacement(hwnd_, &saved.placement)) return win_fail("GetWindowPlacement failed");
            MONITORINFO info{};
            info.cbSize = sizeof info;
            if (!::GetMonitorInfoW(::MonitorFromWindow(hwnd_, MONITOR_DEFAULTTONEAREST), &info))
                return win_fail("GetMonitorInfoW failed");
            // Set before the style and size change, because those send messages and handle() lifts
            // the work area limit for borderless windows while windowed_ has a value. Both reads
            // that can fail come earlier, so their failure leaves the window untouched.
            windowed_ = saved;
            ::SetWindowLongPtrW(hwnd_, GWL_STYLE, (saved.style & ~WS_OVERLAPPEDWINDOW) | WS_POPUP);
            // The whole monitor, not the work area, so the taskbar is covered. SWP_FRAMECHANGED
            // makes Windows recompute the frame after the style change.
            const auto& m = info.rcMonitor;
            if (!::SetWindowPos(hwnd_, HWND_TOP, m.left, m.top, m.right - m.left, m.bottom - m.top,
                                SWP_NOOWNERZORDER | SWP_FRAMECHANGED))
                return win_fail("SetWindowPos failed");
            return {};
        }
        // Copied out and cleared first, so the messages sent while restoring are handled as those
        // of an ordinary window.
        const Windowed saved = *windowed_;
        windowed_.reset();
        ::SetWindowLongPtrW(hwnd_, GWL_STYLE, saved.style);
        ::SetWindowPlacement(hwnd_, &saved.placement);
        // Moves and sizes nothing; it makes the restored frame style take effect.
        if (!::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOOWNERZORDER | SWP_FRAMECHANGED))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

base::Status NativeWindow::set_resizable(bool on) {
    return on_main([this, on]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        auto change = [on](LONG_PTR style) { return on ? style | kResizeStyles : style & ~kResizeStyles; };
        // The live style belongs to full-screen now, so the change goes into the saved one, which
        // state() also reports from.
        if (windowed_) {
            windowed_->style = change(windowed_->style);  // applied when full-screen ends
            return {};
        }
        ::SetWindowLongPtrW(hwnd_, GWL_STYLE, change(::GetWindowLongPtrW(hwnd_, GWL_STYLE)));
        if (!::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                            SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED))
            return win_fail("SetWindowPos failed");
        return {};
    });
}

namespace {

// The system's move or size loop, as a press on the caption or the border starts it. Posted, not
// sent: the loop runs until the button is released, and the caller is answered when it begins.
base::Status start_system_drag(HWND hwnd, UINT hit) {
    // The callers leave a closed window to this test.
    if (!hwnd) return base::fail(kClosed);
    // WM_NCLBUTTONDOWN carries screen coordinates, which is what GetCursorPos gives. The capture
    // is released first, since a press inside the page may hold the mouse and keep it from the
    // system's loop.
    POINT p{};
    ::GetCursorPos(&p);
    ::ReleaseCapture();
    if (!::PostMessageW(hwnd, WM_NCLBUTTONDOWN, hit, MAKELPARAM(p.x, p.y))) return win_fail("PostMessageW failed");
    return {};
}

}  // namespace

base::Status NativeWindow::start_dragging() {
    return on_main([this]() -> base::Status { return start_system_drag(hwnd_, HTCAPTION); });
}

base::Status NativeWindow::start_resize_dragging(ResizeEdge edge) {
    return on_main([this, edge]() -> base::Status {
        // Tests the live style, which lacks the sizing border in full-screen, so resizing is
        // refused there. A closed window passes this test and is reported by start_system_drag().
        if (hwnd_ && !(::GetWindowLongPtrW(hwnd_, GWL_STYLE) & WS_THICKFRAME))
            return base::fail("the window is not resizable");
        return start_system_drag(hwnd_, hit_of(edge));
    });
}

base::Status NativeWindow::open_devtools() {
    return on_main([this]() -> base::Status {
        if (!hwnd_) return base::fail(kClosed);
        return view_->open_devtools();
    });
}

// Creation runs wholly on the main thread, including the factory. Other threads wait for the
// result, so make can capture the arguments by reference.
base::Result<std::shared_ptr<WebviewWindow>> NativeHost::create(App& app, const WindowOptions& options) {
    auto make = [&]() -> base::Result<std::shared_ptr<WebviewWindow>> {
        // Checked again here, on the main thread, where two creations cannot interleave.
        if (app.window(options.label)) return base::fail("a window with label `" + options.label + "` already exists");
        // It has to be a shared_ptr from the start, because create() takes a reference to itself
        // from it.
        auto window = std::make_shared<NativeWindow>(app, options, factory_(options));
        // Registered before create(), so code that runs during creation, such as event hooks, can
        // already find the window by its label. A failed creation takes the entry out again, which
        // frees the label.
        app.add_window(window);
        if (auto created = window->create(); !created) {
            app.remove_window(options.label);
            base::log::warn(kTarget, "window " + options.label + " not created: " + created.error());
            return base::fail(created.error());
        }
        return std::static_pointer_cast<WebviewWindow>(window);
    };
    if (app.on_main_thread()) return make();
    try {
        return app.run_on_main(make).get();
    } catch (const std::exception&) {
        return base::fail(kLoopEnded);
    }
}

}  // namespace shell::webview::win

namespace shell::webview {

// The screen object holds no state, so a new one per call costs little and shares nothing.
std::shared_ptr<Screen> platform_screen() { return std::make_shared<win::Win32Screen>(); }

}  // namespace shell::webview
