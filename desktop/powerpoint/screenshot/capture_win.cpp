/*
 * Supplies the Win32 side of slide captures: a CaptureDesk over the shell's windows, GDI and the
 * desktop compositor, and a TurnCapture that ties it to a running show. use_slide_capture installs
 * the TurnCapture in the monitor's seams. Each turn then reads the show, passes through the turn
 * rules and, if they ask for a capture, reaches save_slide_capture with a desk made for that call.
 * Failures travel back as text in the result.
 */
#include "desktop/powerpoint/screenshot/capture_win.h"

#include <dwmapi.h>
#include <windows.h>

#include <memory>

#include "desktop/powerpoint/bridge.h"
#include "desktop/powerpoint/controls.h"
#include "desktop/powerpoint/monitor_driver_win.h"
#include "desktop/powerpoint/monitor_platform.h"
#include "desktop/powerpoint/screenshot/capture.h"
#include "desktop/powerpoint/screenshot/turn_capture.h"
#include "desktop/window/toolbar/toolbar_capture.h"
#include "shell/app.h"
#include "shell/webview/window.h"
#include "system_cursor/win_error.h"

namespace tamberlo_desktop_lib::powerpoint_screenshot {
namespace {

// Handles cross the interface as plain integers, which keeps windows.h out of capture.h.
HWND to_hwnd(std::uintptr_t handle) {
    return reinterpret_cast<HWND>(handle);
}

// Call it directly after the failing function, since another Win32 call may overwrite the thread's
// last error.
std::unexpected<std::string> windows_error() {
    return std::unexpected(system_cursor::last_error_text());
}

// With these flags SetWindowPos ignores the four zeros passed as place and size, and the keyboard
// focus stays where it is.
constexpr UINT kKeepPlace = SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE;

// Releases what the grab made, whichever way it leaves.
struct GdiObjects {
    HDC screen = nullptr;
    HDC memory = nullptr;
    HBITMAP bitmap = nullptr;
    ~GdiObjects() {
        // GDI does not delete a bitmap that is still selected into a device context, so grab
        // selects the previous one back first. A context from GetDC is released, one that was
        // created is deleted.
        if (bitmap) ::DeleteObject(bitmap);
        if (memory) ::DeleteDC(memory);
        if (screen) ::ReleaseDC(nullptr, screen);
    }
};

class Win32CaptureDesk final : public CaptureDesk {
public:
    explicit Win32CaptureDesk(shell::App& app) : app_(app) {}

    Instant now() override { return std::chrono::steady_clock::now(); }

    base::Result<std::vector<CaptureWindow>> windows() override {
        std::vector<CaptureWindow> out;
        for (const auto& window : app_.windows()) {
            if (!window->is_webview()) continue;
            const std::string label = window->label();
            auto webview = shell::webview::find_window(app_, label);
            auto handle = webview ? webview->native_handle() : std::nullopt;
            // One webview window without a handle fails the whole list; leaving it out would let
            // it stay unhidden and appear in the picture.
            if (!handle) return base::fail("the window " + label + " has no native window");
            out.push_back({label, *handle});
        }
        return out;
    }
    bool is_visible(std::uintptr_t handle) override {
        // Tells whether the window is shown, not whether it can be seen: one fully covered by
        // others still counts as visible.
        return ::IsWindowVisible(to_hwnd(handle)) != FALSE;
    }
    base::Status show_topmost(std::uintptr_t handle) override {
        // SWP_NOZORDER is absent here, unlike in hide and show, because it would make Windows
        // ignore HWND_TOPMOST.
        if (!::SetWindowPos(to_hwnd(handle), HWND_TOPMOST, 0, 0, 0, 0, kKeepPlace | SWP_SHOWWINDOW))
            return windows_error();
        return {};
    }
    base::Status hide(std::uintptr_t handle) override {
        if (!::SetWindowPos(to_hwnd(handle), nullptr, 0, 0, 0, 0,
                            kKeepPlace | SWP_NOZORDER | SWP_HIDEWINDOW))
            return windows_error();
        return {};
    }
    base::Status show(std::uintptr_t handle) override {
        if (!::SetWindowPos(to_hwnd(handle), nullptr, 0, 0, 0, 0,
                            kKeepPlace | SWP_NOZORDER | SWP_SHOWWINDOW))
            return windows_error();
        return {};
    }
    // Through the controls windows' affinity layer, so a run that records affinity (Wine cannot
    // set it) sees the capture's changes too.
    base::Result<std::uint32_t> affinity(std::uintptr_t handle) override {
        if (auto* side = powerpoint::controls_side(app_); side && side->affinity)
            return side->affinity->get(handle);
        DWORD value = 0;
        if (!::GetWindowDisplayAffinity(to_hwnd(handle), &value)) return windows_error();
        return static_cast<std::uint32_t>(value);
    }
    base::Status set_affinity(std::uintptr_t handle, std::uint32_t value) override {
        // Must choose the same route as affinity(), so that a saved value is put back where it was
        // read.
        if (auto* side = powerpoint::controls_side(app_); side && side->affinity)
            return side->affinity->set(handle, value);
        if (!::SetWindowDisplayAffinity(to_hwnd(handle), value)) return windows_error();
        return {};
    }
    base::Status flush_composition() override {
        // Waits for the compositor to take up the changes made so far; without the wait the screen
        // copy could still contain windows that were just hidden.
        const HRESULT hr = ::DwmFlush();
        if (FAILED(hr)) return base::fail(system_cursor::hresult_text(hr));
        return {};
    }
    std::optional<ContentRect> monitor_of(const ContentRect& rect) override {
        const RECT r{rect.left, rect.top, rect.right, rect.bottom};
        // Gives null when the rectangle touches no monitor, where the other defaults would name a
        // monitor that does not hold it.
        HMONITOR monitor = ::MonitorFromRect(&r, MONITOR_DEFAULTTONULL);
        MONITORINFO info{};
        // GetMonitorInfoW fails unless the size is filled in beforehand.
        info.cbSize = sizeof info;
        if (!monitor || !::GetMonitorInfoW(monitor, &info)) return std::nullopt;
        // The full monitor and not its work area, since a slide show also covers the taskbar.
        // Coordinates can be negative on a monitor left of or above the primary one.
        return ContentRect{info.rcMonitor.left, info.rcMonitor.top, info.rcMonitor.right,
                           info.rcMonitor.bottom};
    }
    // Copies the screen into a bitmap, then reads the bitmap out as bytes. Width and height must
    // be positive, which save_slide_capture checks before it changes any window.
    base::Result<std::vector<unsigned char>> grab(const ContentRect& rect) override {
        const int width = rect.right - rect.left;
        const int height = rect.bottom - rect.top;
        GdiObjects gdi;
        gdi.screen = ::GetDC(nullptr);
        if (!gdi.screen) return base::fail("CAPTURE_DC_FAILED");
        gdi.memory = ::CreateCompatibleDC(gdi.screen);
        // Made from the screen's context: a fresh memory context holds a monochrome bitmap, and
        // one compatible with it would lose the colours.
        gdi.bitmap = ::CreateCompatibleBitmap(gdi.screen, width, height);
        if (!gdi.memory || !gdi.bitmap) return base::fail("CAPTURE_BITMAP_FAILED");
        HGDIOBJ previous = ::SelectObject(gdi.memory, gdi.bitmap);
        // CAPTUREBLT brings in layered windows as well, which a plain SRCCOPY may leave out.
        const BOOL copied = ::BitBlt(gdi.memory, 0, 0, width, height, gdi.screen, rect.left,
                                     rect.top, SRCCOPY | CAPTUREBLT);
        // Read before the calls below can change it; it means something only if the copy failed.
        const DWORD copy_error = ::GetLastError();
        ::SelectObject(gdi.memory, previous);
        // At 32 bits a pixel the rows need no padding, so 160 by 90 takes exactly 57600 bytes.
        std::vector<unsigned char> pixels(static_cast<std::size_t>(width) * height * 4);
        // A failure that left error code 0 becomes E_FAIL, because HRESULT_FROM_WIN32(0) is S_OK
        // and would read as success.
        if (!copied) {
            return base::fail(system_cursor::hresult_text(
                copy_error == 0 ? E_FAIL : HRESULT_FROM_WIN32(copy_error)));
        }
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;  // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        // Needs the bitmap out of any device context, hence the SelectObject above. It returns the
        // number of rows copied, so anything but the full height counts as a failure.
        const int lines = ::GetDIBits(gdi.memory, gdi.bitmap, 0, static_cast<UINT>(height),
                                      pixels.data(), &info, DIB_RGB_COLORS);
        if (lines != height) return base::fail("CAPTURE_PIXELS_FAILED");
        return pixels;
    }
    void begin_hide() override { window::toolbar::begin_capture_hide(); }
    void end_hide() override { window::toolbar::end_capture_hide(); }

private:
    shell::App& app_;
};

class Win32TurnCapture final : public powerpoint::TurnCapture {
public:
    base::Status turn_capture(shell::App& app, powerpoint::BoundShow& show,
                              const std::string& session_id, std::int32_t slide_id,
                              std::uint64_t page_epoch, const std::string& document_id) override {
        auto* bridge = app.try_state<powerpoint::Bridge>();
        if (!bridge) return base::fail("the presentation bridge is not available yet");
        // Serves both the turn's own checks and the reread after the grab, so the two compare like
        // with like. The session id comes from the bound show; the other fields are read live.
        auto read = [&]() -> base::Result<TurnRead> {
            auto live = ops_->read(show);
            if (!live) return base::fail(live.error());
            TurnRead out;
            out.session_id = show.facts.session_id;
            out.slide_id = live->state.slide_id;
            out.end_screen = live->state.end_screen;
            out.visible = live->state.visible;
            out.presentation_name = live->state.presentation_name;
            out.rect = live->content;
            return out;
        };
        Win32CaptureDesk desk(app);
        // The callbacks refer to locals of this call and must not be kept after it returns.
        TurnCaptureEnv env{
            *bridge, read,
            [&] { return ::IsWindowVisible(reinterpret_cast<HWND>(show.window)) != FALSE; },
            [&](const CaptureRequest& request) {
                CaptureEnv capture{
                    capture_system(),
                    desk,
                    bridge->auto_screenshot,
                    [&] { return screenshot_dir(app.paths()); },
                    [&]() -> base::Result<LiveSlide> {
                        // A show that can no longer be read passes its error on, so the frame is
                        // not taken for the expected slide.
                        auto again = read();
                        if (!again) return base::fail(again.error());
                        return LiveSlide{again->end_screen, again->slide_id, again->rect};
                    },
                    powerpoint::CAPTURE_EXCLUSION_LOCK};
                return save_slide_capture(capture, request);
            }};
        // The namespace is needed: inside the class the bare name finds this member function and
        // not the free one.
        return powerpoint_screenshot::turn_capture(env, session_id, slide_id, page_epoch,
                                                   document_id);
    }

private:
    // Only its read is used: it holds nothing of its own for that.
    std::unique_ptr<powerpoint::ShowOps> ops_ = powerpoint::make_win32_show_ops();
};

}  // namespace

std::unique_ptr<CaptureDesk> make_win32_capture_desk(shell::App& app) {
    return std::make_unique<Win32CaptureDesk>(app);
}

// Sets only the capture seam and leaves the others as MonitorSeams makes them.
void use_slide_capture(shell::App& app) {
    powerpoint::MonitorSeams seams;
    seams.capture = std::make_shared<Win32TurnCapture>();
    powerpoint::set_monitor_seams(app, seams);
}

}  // namespace tamberlo_desktop_lib::powerpoint_screenshot
