/*
 * Shows a short text toast in a layered window of its own and removes it when a timer fires.
 * schedule_toast builds the request on the calling thread and posts it to the main loop, where
 * show_screenshot_toast creates a hidden window, has draw fill it, shows it and starts the timer.
 * Only then does the new window replace the old one in t_current, the state shared with
 * toast_timer_proc. The window and its timer belong to the thread that made them, so all steps
 * after the post must run on that thread.
 */
#include "desktop/window/screenshot_toast/screenshot_toast_win.h"

#include <span>

#include "base/log.h"
#include "base/utf.h"
#include "base/win/error_text.h"
#include "base/win/scoped_select.h"
#include "base/win/unique_handle.h"
#include "shell/app.h"

namespace tamberlo_desktop_lib::window::screenshot_toast {

namespace {

// Timer ids are scoped to their window, so two toasts can both use this one and killing the old
// timer leaves the new one running.
constexpr UINT_PTR kTimerId = 1;
#ifndef WDA_EXCLUDEFROMCAPTURE
constexpr DWORD WDA_EXCLUDEFROMCAPTURE = 0x11;
#endif

// The main thread's current toast; nothing else touches it.
thread_local HWND t_current = nullptr;

// A return expression is evaluated before local guards are destroyed, so their cleanup calls
// cannot replace the error code read here.
base::Status fail_last(const char* what) {
    return base::fail(std::string(what) + ": " + base::win::last_error_text());
}

// Steps that draw into the window; the window is destroyed by the caller when one fails.
base::Status draw(HWND window, const ToastRequest& r) {
    HDC screen = ::GetDC(nullptr);
    base::win::UniqueMemoryDc memory(::CreateCompatibleDC(screen));
    if (screen) ::ReleaseDC(nullptr, screen);
    if (!memory) return fail_last("CreateCompatibleDC failed");

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = r.width;
    info.bmiHeader.biHeight = -r.height;  // top-down rows
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    base::win::UniqueGdiObject dib(
        ::CreateDIBSection(memory.get(), &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    if (!dib || !bits) return fail_last("CreateDIBSection failed");
    // Declared after memory and dib, so it is destroyed before them: GDI does not delete a bitmap
    // that is still selected into a device context.
    base::win::ScopedSelect selected(memory.get(), dib.get());
    // Rows of 32-bit pixels need no padding, so the bitmap is one flat run of width * height
    // values; 300 by 60 gives 18000.
    const std::size_t count =
        static_cast<std::size_t>(r.width) * static_cast<std::size_t>(r.height);
    std::span<std::uint32_t> pixels(static_cast<std::uint32_t*>(bits), count);
    std::fill(pixels.begin(), pixels.end(), 0u);

    base::win::UniqueGdiObject font(
        ::CreateFontW(-r.font_height, 0, 0, 0, FW_MEDIUM, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                      OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, ANTIALIASED_QUALITY,
                      DEFAULT_PITCH | FF_DONTCARE, L"Microsoft YaHei UI"));
    if (!font) return fail_last("CreateFontW failed");
    {
        // The block ends with GdiFlush because GDI may batch its drawing, and shape_pixels then
        // reads the bitmap memory directly.
        base::win::ScopedSelect font_selected(memory.get(), font.get());
        ::SetBkMode(memory.get(), TRANSPARENT);
        ::SetTextColor(memory.get(), RGB(255, 255, 255));
        std::wstring text = base::widen(r.text);
        RECT box{0, 0, r.width, r.height};
        if (::DrawTextW(memory.get(), text.c_str(), static_cast<int>(text.size()), &box,
                        DT_CENTER | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX) == 0)
            return fail_last("DrawTextW failed");
        ::GdiFlush();
    }

    // GDI text drawing supplies no usable alpha, while AC_SRC_ALPHA below blends by it, so this
    // step has to come between the text and the upload.
    shape_pixels(pixels, r.width, r.height, r.radius);

    POINT destination{r.left, r.top};
    SIZE size{r.width, r.height};
    POINT source{0, 0};
    BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
    if (!::UpdateLayeredWindow(window, nullptr, &destination, &size, memory.get(), &source, 0,
                               &blend, ULW_ALPHA))
        return fail_last("UpdateLayeredWindow failed");
    return {};
}

}  // namespace

HWND current_toast() {
    return t_current;
}

base::Status show_screenshot_toast(const ToastRequest& r) {
    // Created without WS_VISIBLE, so nothing shows until the drawing has succeeded. The extended
    // styles let clicks through, prevent activation and keep the toast off the taskbar.
    base::win::UniqueWindow window(::CreateWindowExW(
        WS_EX_TOPMOST | WS_EX_TRANSPARENT | WS_EX_TOOLWINDOW | WS_EX_LAYERED | WS_EX_NOACTIVATE,
        L"STATIC", L"Screenshot saved", WS_POPUP, r.left, r.top, r.width, r.height, nullptr,
        nullptr, nullptr, nullptr));
    if (!window) return fail_last("CreateWindowExW failed");
    // A failure here is only logged: the toast still appears, but a later capture may contain it.
    if (!::SetWindowDisplayAffinity(window.get(), WDA_EXCLUDEFROMCAPTURE))
        base::log::warn(kTarget, "could not exclude screenshot toast from capture: " +
                                     base::win::last_error_text());

    // Any failure from here destroys the new window (UniqueWindow) and keeps the earlier toast.
    if (auto drawn = draw(window.get(), r); !drawn) return drawn;
    if (!::SetWindowPos(window.get(), HWND_TOPMOST, 0, 0, 0, 0,
                        SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_SHOWWINDOW))
        return fail_last("SetWindowPos failed");
    // The callback runs when this thread dispatches messages, so it cannot fire before t_current
    // is set below.
    if (::SetTimer(window.get(), kTimerId, kLifetimeMs, toast_timer_proc) == 0)
        return fail_last("SetTimer failed");

    // Ownership leaves the guard only after the last step that can fail. From here the timer
    // callback or the next toast destroys the window.
    HWND previous = std::exchange(t_current, window.release());
    if (previous) {
        ::KillTimer(previous, kTimerId);
        ::DestroyWindow(previous);
    }
    return {};
}

void show_on_main_thread(const ToastRequest& request) {
    if (auto shown = show_screenshot_toast(request); !shown)
        base::log::warn(kTarget, "screenshot toast failed: " + shown.error());
}

void CALLBACK toast_timer_proc(HWND window, UINT, UINT_PTR, DWORD) {
    // A tick for a toast that has been replaced must not clear the newer one.
    if (window != t_current) return;
    t_current = nullptr;
    ::KillTimer(window, kTimerId);
    ::DestroyWindow(window);
}

void schedule_toast(shell::App& app, const shell::webview::MonitorInfo& monitor, const char* text) {
    // Captured by value below, so the posted call does not refer to this function's parameters.
    const ToastRequest request = toast_request(monitor, text);
    if (!app.loop().post([request] { show_on_main_thread(request); }))
        base::log::warn(kTarget, "could not schedule screenshot toast: the main loop has ended");
}

}  // namespace tamberlo_desktop_lib::window::screenshot_toast
