/*
 * Creates plain Win32 windows on the main thread and keeps each object alive for as long as its
 * system window exists. Creation runs the builder, registers the object with the App under its
 * label and then makes the window, whose procedure stores the handle and a reference to the
 * object. Later calls hop to the main thread, load the handle and fail if it is gone. Destruction
 * runs the other way: the procedure first removes the registration, then clears the handle and
 * drops the reference.
 */
#include "shell/native_window.h"

#include <windows.h>

#include <atomic>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/error_text.h"

namespace shell {
namespace {

constexpr char kTarget[] = "shell::native_window";
constexpr wchar_t kClassName[] = L"TamberloNativeWindow";
constexpr char kLoopEnded[] = "the event loop has ended";
constexpr char kClosed[] = "the window is closed";

// Reads the thread's last error, so it must be called right after the failing call, before another
// system call overwrites it.
base::Status win_fail(const char* what) {
    return base::fail(std::string(what) + ": " + base::win::last_error_text());
}

// The result feeds both the size calculation and the creation of the window; the two must agree or
// the inner size comes out wrong.
DWORD style_of(const NativeWindowAttributes& a) {
    DWORD style = a.decorations ? (WS_OVERLAPPED | WS_CAPTION) : WS_POPUP;
    if (a.decorations && a.closable) style |= WS_SYSMENU;
    if (a.minimizable) style |= WS_MINIMIZEBOX;
    // A window that cannot be resized gets no maximize box, even when maximizable is set.
    if (a.maximizable && a.resizable) style |= WS_MAXIMIZEBOX;
    if (a.resizable) style |= WS_THICKFRAME;
    return style;
}

DWORD ex_style_of(const NativeWindowAttributes& a) {
    // A tool window stays off the taskbar, while WS_EX_APPWINDOW forces a visible window onto it.
    DWORD ex = a.skip_taskbar ? WS_EX_TOOLWINDOW : WS_EX_APPWINDOW;
    if (a.always_on_top) ex |= WS_EX_TOPMOST;
    // Layered from the start: nothing shows until the owner hands the window its first frame, so
    // a monitor-sized window never flashes opaque.
    if (a.transparent) ex |= WS_EX_LAYERED;
    return ex;
}

// Owned jointly by the App's registration, by callers and, while the system window exists, by
// itself through self_. It must be held by a shared_ptr before create() is called, because the
// window procedure calls shared_from_this during creation.
class Win32NativeWindow final : public NativeWindow,
                                public std::enable_shared_from_this<Win32NativeWindow> {
public:
    Win32NativeWindow(App& app, NativeWindowAttributes attributes)
        : app_(app), attributes_(std::move(attributes)) {}

    // Must run on the main thread, since the creating thread receives the window's messages and is
    // the one allowed to destroy it. The handle is not stored here: WM_NCCREATE stores it while
    // CreateWindowExW is still running.
    base::Status create() {
        // The class is registered once per process, on the first creation, and shared by later
        // windows.
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.hInstance = ::GetModuleHandleW(nullptr);
            wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
            wc.lpszClassName = kClassName;
            wc.lpfnWndProc = &Win32NativeWindow::window_proc;
            return ::RegisterClassExW(&wc);
        }();
        if (!atom) return win_fail("RegisterClassExW failed");
        const auto title = base::widen(attributes_.title);
        // The attributes give the inner size, but CreateWindowExW wants the outer one. If the
        // frame takes 8 pixels left, right and below and 31 above, 800 x 600 becomes the rectangle
        // (-8, -31, 808, 608), so 816 x 639 is requested.
        RECT outer{0, 0, LONG(attributes_.width), LONG(attributes_.height)};
        ::AdjustWindowRectEx(&outer, style_of(attributes_), FALSE, ex_style_of(attributes_));
        HWND hwnd = ::CreateWindowExW(ex_style_of(attributes_), kClassName, title.c_str(),
                                      style_of(attributes_), attributes_.x, attributes_.y,
                                      outer.right - outer.left, outer.bottom - outer.top, nullptr,
                                      nullptr, ::GetModuleHandleW(nullptr), this);
        if (!hwnd) return win_fail("CreateWindowExW failed");
        if (attributes_.visible) {
            ::ShowWindow(hwnd, attributes_.focus ? SW_SHOW : SW_SHOWNOACTIVATE);
            // The system may refuse the foreground; the window counts as created all the same,
            // whereas set_focus reports the refusal.
            if (attributes_.focus) ::SetForegroundWindow(hwnd);
        }
        return {};
    }

    std::string label() const override { return attributes_.label; }
    std::uintptr_t handle() const override {
        return reinterpret_cast<std::uintptr_t>(hwnd_.load());
    }

    // Closing a window that is already gone succeeds, unlike the other operations, which fail with
    // kClosed.
    base::Status close() override {
        return on_main([this]() -> base::Status {
            // DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, so self_ has been
            // dropped by then and the caller's reference may be the last. Nothing after this call
            // may use a member.
            if (HWND h = hwnd_.load(); h && !::DestroyWindow(h))
                return win_fail("DestroyWindow failed");
            return {};
        });
    }
    base::Status show() override { return show_as(SW_SHOW); }
    base::Status hide() override { return show_as(SW_HIDE); }
    base::Status unminimize() override { return show_as(SW_RESTORE); }
    base::Status set_focus() override {
        return on_main([this]() -> base::Status {
            HWND h = hwnd_.load();
            if (!h) return base::fail(kClosed);
            if (!::SetForegroundWindow(h)) return base::fail("SetForegroundWindow failed");
            return {};
        });
    }
    bool is_visible() const override {
        // Loaded once, so that the test and the call see the same handle even if the main thread
        // clears it in between.
        HWND h = hwnd_.load();
        return h && ::IsWindowVisible(h);
    }

    base::Status set_inner_size(uint32_t width, uint32_t height) override {
        return on_main([this, width, height]() -> base::Status {
            HWND h = hwnd_.load();
            if (!h) return base::fail(kClosed);
            RECT outer{0, 0, LONG(width), LONG(height)};
            ::AdjustWindowRectEx(&outer, DWORD(::GetWindowLongPtrW(h, GWL_STYLE)), FALSE,
                                 DWORD(::GetWindowLongPtrW(h, GWL_EXSTYLE)));
            // The zero position is ignored because of SWP_NOMOVE, and the window keeps its place
            // in the stacking order and does not take the focus.
            if (!::SetWindowPos(h, nullptr, 0, 0, outer.right - outer.left,
                                outer.bottom - outer.top,
                                SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE))
                return win_fail("SetWindowPos failed");
            return {};
        });
    }
    base::Status set_outer_position(int32_t x, int32_t y) override {
        return on_main([this, x, y]() -> base::Status {
            HWND h = hwnd_.load();
            if (!h) return base::fail(kClosed);
            if (!::SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE))
                return win_fail("SetWindowPos failed");
            return {};
        });
    }
    base::Status set_ignore_cursor_events(bool ignore) override {
        return on_main([this, ignore]() -> base::Status {
            HWND h = hwnd_.load();
            if (!h) return base::fail(kClosed);
            // Starts from the current style so that the other bits survive. Turning the option off
            // clears just WS_EX_TRANSPARENT: a window with per-pixel alpha still needs
            // WS_EX_LAYERED for its frames.
            LONG_PTR ex = ::GetWindowLongPtrW(h, GWL_EXSTYLE);
            // A transparent window that passes the pointer on must be layered; the owner's frames
            // (UpdateLayeredWindow) decide what shows.
            ex = ignore ? (ex | WS_EX_TRANSPARENT | WS_EX_LAYERED)
                        : (ex & ~LONG_PTR(WS_EX_TRANSPARENT));
            ::SetWindowLongPtrW(h, GWL_EXSTYLE, ex);
            return {};
        });
    }

private:
    // Runs fn at once on the main thread, where waiting for a posted closure would block the very
    // loop that has to run it. On other threads it blocks until the result is there, and an
    // exception from the hand-over or the wait becomes the kLoopEnded status.
    template <class F>
    base::Status on_main(F&& fn) const {
        if (app_.on_main_thread()) return fn();
        try {
            return const_cast<App&>(app_).run_on_main(std::forward<F>(fn)).get();
        } catch (const std::exception&) {
            return base::fail(kLoopEnded);
        }
    }
    // ShowWindow returns whether the window was visible before, not whether it succeeded, so its
    // result is no error to report.
    base::Status show_as(int command) {
        return on_main([this, command]() -> base::Status {
            HWND h = hwnd_.load();
            if (!h) return base::fail(kClosed);
            ::ShowWindow(h, command);
            return {};
        });
    }

    static LRESULT CALLBACK window_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
        if (message == WM_NCCREATE) {
            auto* self = static_cast<Win32NativeWindow*>(
                reinterpret_cast<CREATESTRUCTW*>(lparam)->lpCreateParams);
            self->hwnd_.store(hwnd);
            // From here the window owns a reference to its object, so the raw pointer in
            // GWLP_USERDATA stays valid even if the App and all callers let go.
            self->self_ = self->shared_from_this();
            ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
        }
        auto* self = reinterpret_cast<Win32NativeWindow*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
        // Messages can arrive before WM_NCCREATE has stored the pointer and after WM_NCDESTROY has
        // cleared it; they get the default handling.
        if (!self) return ::DefWindowProcW(hwnd, message, wparam, lparam);
        switch (message) {
            case WM_ERASEBKGND:
                // A nonzero result tells the system that the background is dealt with, so nothing
                // is painted under the owner's frames.
                if (self->attributes_.transparent) return 1;
                break;
            case WM_DESTROY: {
                // Only our own registration goes: the label may already name a newer window.
                auto registered = self->app_.window(self->attributes_.label);
                // Compares the object, not the label. If the label now belongs to another window,
                // that registration stays.
                if (registered.get() == static_cast<Window*>(self))
                    self->app_.remove_window(self->attributes_.label);
                break;
            }
            // The last message a window gets. The stored pointer and the handle are cleared before
            // the reference goes, so neither can lead to a destroyed object.
            case WM_NCDESTROY: {
                ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
                self->hwnd_.store(nullptr);
                auto keep = std::move(
                    self->self_);  // may be the last owner: nothing of it is touched after
                return ::DefWindowProcW(hwnd, message, wparam, lparam);
            }
            default:
                break;
        }
        return ::DefWindowProcW(hwnd, message, wparam, lparam);
    }

    // Must outlive the windows, because WM_DESTROY still looks up and removes the registration
    // through it.
    App& app_;
    NativeWindowAttributes attributes_;
    // Written on the main thread by the window procedure and read from any thread by handle() and
    // is_visible(), hence atomic.
    std::atomic<HWND> hwnd_{nullptr};
    std::shared_ptr<Win32NativeWindow> self_;  // kept until WM_NCDESTROY
};

}  // namespace

base::Result<std::shared_ptr<NativeWindow>> create_native_window(
    App& app, const NativeWindowBuilder& builder) {
    // Captures by reference, which holds because the calling thread waits in get() while the
    // closure runs.
    auto make = [&app, &builder]() -> base::Result<std::shared_ptr<NativeWindow>> {
        NativeWindowAttributes attributes = builder();
        // Checked here, on the main thread, where two creations cannot interleave.
        if (app.window(attributes.label))
            return base::fail("a window with label `" + attributes.label + "` already exists");
        auto window = std::make_shared<Win32NativeWindow>(app, attributes);
        // Registered before the window exists, so that code reached by the messages sent during
        // creation already finds the label. A failed creation takes the registration back, which
        // frees the label for another try.
        app.add_window(window);
        if (auto created = window->create(); !created) {
            app.remove_window(attributes.label);
            base::log::warn(kTarget,
                            "window " + attributes.label + " not created: " + created.error());
            return base::fail(created.error());
        }
        return std::static_pointer_cast<NativeWindow>(window);
    };
    if (app.on_main_thread()) return make();
    try {
        return app.run_on_main(make).get();
    } catch (const std::exception&) {
        return base::fail(kLoopEnded);
    }
}

// Success means that the request was queued, not that the window is gone; a later failure of
// DestroyWindow is just logged. The handle is looked at inside the closure, as it may change its
// meaning while the closure waits.
base::Status destroy_native_window(App& app, std::uintptr_t handle) {
    const bool posted = app.loop().post([handle] {
        HWND hwnd = reinterpret_cast<HWND>(handle);
        wchar_t name[64] = {};
        // A handle may be reused by then: destroy only a live window of our class.
        if (!::IsWindow(hwnd) || !::GetClassNameW(hwnd, name, 64) ||
            std::wstring_view(name) != kClassName)
            return;
        if (!::DestroyWindow(hwnd))
            base::log::warn(kTarget, "DestroyWindow failed: " + base::win::last_error_text());
    });
    if (!posted) return base::fail(kLoopEnded);
    return {};
}

}  // namespace shell
