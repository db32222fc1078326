/*
 * Copies a monitor's pixels from the screen into a WIC bitmap with GDI, and runs that copy under
 * the shared capture coordinator. capture_monitor builds a short-lived Win32Platform, the adapter
 * through which the coordinator reaches the toolbar, the display affinity, the cursor actions and
 * the compositor, and hands it a callback that calls blit_monitor. The callback can return only a
 * status, so the picture itself comes back through a variable it captures by reference.
 */
#include "desktop/screenshot/screencapture_win.h"

#include <dwmapi.h>
#include <windows.h>

#include "base/win/error_text.h"
#include "base/win/scoped_select.h"
#include "base/win/unique_handle.h"
#include "d2d/error_win.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/toolbar/toolbar_capture.h"
#include "desktop/window/toolbar/toolbar_services.h"
#include "shell/app.h"
#include "shell/webview/win/native_window.h"

namespace tamberlo_desktop_lib::screencapture {

namespace {

using base::win::ComPtr;

// Reads the calling thread's last error, so it has to come directly after the failed call; another
// API call in between can replace the code.
std::string last_error() {
    return base::win::last_error_text();
}

// Keeps references only: the app and the cursor state must outlive it, which holds for the one
// capture it is built for.
class Win32Platform final : public Platform {
public:
    Win32Platform(shell::App& app, window::cursor::CursorState& cursor)
        : app_(app), cursor_(cursor) {}

    bool on_main_thread() override { return app_.on_main_thread(); }
    base::Status run_on_main(const std::function<void()>& fn) override {
        try {
            // get() blocks until fn has run, which is why the lambda may hold fn by reference. An
            // exception it rethrows becomes a failed status here.
            app_.run_on_main([&fn] { fn(); }).get();
            return {};
        } catch (const std::exception& e) {
            return base::fail(e.what());
        }
    }
    void send_content_protected(bool enabled) override {
        (void)window::cursor::send_cursor_action(
            cursor_, cursor_protocol::Action::SetContentProtected{enabled});
    }
    std::optional<ToolbarWindow> find_toolbar() override {
        auto window = shell::webview::find_window(app_, "toolbar");
        if (!window) return std::nullopt;
        ToolbarWindow out{window->is_visible(), std::nullopt};
        // A toolbar without a native window or handle is still reported with its visibility; only
        // the handle stays empty.
        if (auto* native = dynamic_cast<shell::webview::win::NativeWindow*>(window.get());
            native && native->hwnd())
            out.handle = reinterpret_cast<std::uintptr_t>(native->hwnd());
        return out;
    }
    base::Result<std::uint32_t> display_affinity(std::uintptr_t handle) override {
        DWORD affinity = 0;
        // Zero is a valid affinity (WDA_NONE), so failure is told by the call's return value and
        // not by the number.
        if (!::GetWindowDisplayAffinity(reinterpret_cast<HWND>(handle), &affinity))
            return base::fail(last_error());
        return static_cast<std::uint32_t>(affinity);
    }
    base::Status set_display_affinity(std::uintptr_t handle, std::uint32_t affinity) override {
        if (!::SetWindowDisplayAffinity(reinterpret_cast<HWND>(handle), affinity))
            return base::fail(last_error());
        return {};
    }
    void apply_toolbar_visibility(bool visible) override {
        // Shown again only as the store still wants it: the user may have hidden it meanwhile.
        if (visible)
            window::toolbar::resume_show_after_capture(app_);
        else
            window::toolbar::apply_toolbar_visibility(app_, false);
    }
    base::Status dwm_flush() override {
        const HRESULT hr = ::DwmFlush();
        if (FAILED(hr)) return base::fail(d2d::from_hresult(hr).text());
        return {};
    }

private:
    shell::App& app_;
    window::cursor::CursorState& cursor_;
};

}  // namespace

d2d::WinResult<ComPtr<IWICBitmap>> blit_monitor(IWICImagingFactory* factory,
                                                const MonitorRect& monitor) {
    // Declared first and so released last, on every return path, after the memory DC and the
    // bitmap made from it.
    struct ScreenDc {
        HDC dc = ::GetDC(nullptr);
        ~ScreenDc() {
            if (dc) ::ReleaseDC(nullptr, dc);
        }
    } screen;
    if (!screen.dc) return std::unexpected(d2d::from_last_error());
    base::win::UniqueMemoryDc memory(::CreateCompatibleDC(screen.dc));
    if (!memory) return std::unexpected(d2d::from_last_error());
    // Made from the screen DC because a fresh memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would be monochrome too.
    base::win::UniqueGdiObject bitmap(::CreateCompatibleBitmap(
        screen.dc, static_cast<int>(monitor.width), static_cast<int>(monitor.height)));
    if (!bitmap) return std::unexpected(d2d::from_last_error());
    // Declared after the bitmap so that it is undone before the bitmap is deleted; GDI does not
    // delete a bitmap that is still selected.
    base::win::ScopedSelect selected(memory.get(), bitmap.get());

    // The source origin is in virtual screen coordinates and may be negative: with left = -1920
    // and width 1920, columns -1920 to -1 land in 0 to 1919.
    if (!::BitBlt(memory.get(), 0, 0, static_cast<int>(monitor.width),
                  static_cast<int>(monitor.height), screen.dc, monitor.left, monitor.top, SRCCOPY))
        return std::unexpected(d2d::from_last_error());
    ComPtr<IWICBitmap> out;
    const HRESULT hr = factory->CreateBitmapFromHBITMAP(static_cast<HBITMAP>(bitmap.get()), nullptr,
                                                        WICBitmapIgnoreAlpha, out.put());
    if (FAILED(hr)) return std::unexpected(d2d::from_hresult(hr));
    return out;
}

d2d::WinResult<ComPtr<IWICBitmap>> capture_monitor(shell::App& app, IWICImagingFactory* factory,
                                                   const MonitorRect& monitor) {
    auto* cursor = app.try_state<window::cursor::CursorState>();
    if (!cursor)
        return std::unexpected(d2d::fail_with("state() called before manage() for CursorState"));
    Win32Platform platform(app, *cursor);
    // Starts as an error, so a capture that ends before the callback runs gives the caller a
    // failure and not an empty picture.
    d2d::WinResult<ComPtr<IWICBitmap>> picture =
        std::unexpected(d2d::fail_with("the monitor was not grabbed"));
    (void)coordinator().capture(platform, [&]() -> base::Status {
        picture = blit_monitor(factory, monitor);
        if (!picture) return base::fail(picture.error().text());
        return {};
    });
    return picture;
}

}  // namespace tamberlo_desktop_lib::screencapture
