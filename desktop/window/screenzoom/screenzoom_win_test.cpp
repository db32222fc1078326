// The full-screen zoom under Wine on Xvfb: the frozen preview shows the monitor zoomed about the
// pointer exactly as the reference rasteriser zooms a grab of it, draws nothing while the pointer
// rests, follows the wheel, refuses a second start and closes on a held Escape; realtime mode without the
// Magnification API ends cleanly, and with an API that records its calls follows the pointer and
// puts the transform back at the close.

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <vector>

#include "base/log.h"
#include "base/win/com_ptr.h"
#include "d2d/reference.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/screenzoom/screenzoom.h"
#include "desktop/window/screenzoom/screenzoom_mag.h"
#include "desktop/window/screenzoom/screenzoom_win.h"
#include "shell/app.h"
#include "shell/platform.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::screenzoom {
namespace {

namespace fs = std::filesystem;
using base::win::ComPtr;
using std::chrono::milliseconds;

// Records the calls a realtime zoom makes.
struct RecordingMagnification final : Magnification {
    // Guards calls, so recording and reading may happen on different threads.
    std::mutex mutex;
    std::vector<std::string> calls;
    // add returns nothing, so the comma operator records the call first and then yields true as
    // the answer.
    bool initialize() override { return add("init"), true; }
    bool uninitialize() override { return add("uninit"), true; }
    bool set_fullscreen_transform(float scale, int x, int y) override {
        // The scale's text is cut to three characters, not rounded: 2.0 becomes "2.000000" and
        // then "2.0", while 1.96 would read "1.9". The expected strings in the tests rely on this
        // form.
        return add("transform " + std::to_string(scale).substr(0, 3) + " " + std::to_string(x) +
                   " " + std::to_string(y)),
               true;
    }
    void add(std::string call) {
        std::lock_guard lock(mutex);
        calls.push_back(std::move(call));
    }
    // Returns a copy made under the lock, so the caller can search it freely while later calls are
    // still being recorded.
    std::vector<std::string> taken() {
        std::lock_guard lock(mutex);
        return calls;
    }
};

// The environment of one test: a log capture, a store directory of its own and an app with the
// Windows main loop. The capture is declared before the app, so it is constructed first and
// outlives it.
struct ZoomApp {
    base::log::Capture log;
    fs::path dir;
    shell::App app{{"Tamberlo", "1.0.0", "test.tamberlo"}, {}, shell::make_windows_main_loop()};
    // Borrowed from register_state, not owned here; null until the constructor's last statement.
    State* state = nullptr;

    ZoomApp(const std::string& stored, std::shared_ptr<Magnification> magnification) {
        // The directory carries the running test's name, so tests don't read each other's stores.
        // current_test_info is null outside a test, so a ZoomApp can only be built inside one.
        dir = fs::temp_directory_path() /
              ("screenzoom_win_" +
               std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        // Leftovers of an earlier run that ended before its destructor must not feed settings into
        // this one.
        fs::remove_all(dir);
        fs::create_directories(dir);
        // The unnamed stream is closed at the end of this statement, so the settings are on disk
        // before the StoreCollection is made.
        std::ofstream(dir / kStoreFile) << stored;
        app.manage<cursor::CursorState>(std::make_shared<cursor::ActionQueue>(), false);
        // The magnifier callback and the services keep their empty defaults: there is nothing to
        // dismiss and no toolbar to touch.
        WinEnvParts parts;
        parts.stores = std::make_shared<shell::StoreCollection>(dir);
        parts.magnification = std::move(magnification);
        state = &register_state(app, windows_env(app, std::move(parts)));
    }
    // The captured log is printed only when the test has failed, and before the members are
    // destroyed.
    ~ZoomApp() {
        if (::testing::Test::HasFailure())
            for (const auto& line : log.lines())
                std::fprintf(stderr, "log: %s\n", line.message.c_str());
        fs::remove_all(dir);
    }
    void at(int ms, std::function<void()> fn) { app.start_once(milliseconds(ms), std::move(fn)); }
    // Runs the loop for a fixed time, even if the awaited event comes early. Callbacks must be
    // queued with at before this call, because it blocks until the quit.
    void run_until(int ms) {
        at(ms, [this] { app.loop().quit(0); });
        app.loop().run();
    }
    // Null while no preview window is recorded. The lock covers only the read, so the window may
    // be gone by the time the handle is used.
    HWND preview() {
        std::lock_guard lock(state->preview_window_mutex);
        return state->preview_window ? reinterpret_cast<HWND>(*state->preview_window) : nullptr;
    }
};

// The screen as premultiplied BGRA with opaque alpha, as the reference rasteriser reads it.
d2d::reference::Image grab_screen(int width, int height) {
    // Needs COM initialised on the calling thread, which the test's Com object provides.
    ComPtr<IWICImagingFactory> factory;
    ::CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                       IID_IWICImagingFactory, factory.put_void());
    d2d::reference::Image image;
    auto bitmap = screencapture::blit_monitor(factory.get(),
                                              {0, 0, std::uint32_t(width), std::uint32_t(height)});
    // A failed grab gives back an untouched image, which is why the test asserts the width before
    // it compares pixels.
    if (!bitmap) return image;
    image.width = width;
    image.height = height;
    // The cast comes first so the product is computed in size_t. Rows are packed without padding:
    // 1024 by 768 takes 3,145,728 bytes with a stride of 4096.
    image.bgra.resize(std::size_t(width) * height * 4);
    (*bitmap)->CopyPixels(nullptr, width * 4, UINT(image.bgra.size()), image.bgra.data());
    for (std::size_t i = 3; i < image.bgra.size(); i += 4) image.bgra[i] = 255;
    return image;
}

LRESULT CALLBACK stripes_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        // BeginPaint also marks the window as painted; without it WM_PAINT would keep coming.
        HDC dc = ::BeginPaint(hwnd, &ps);
        RECT client;
        ::GetClientRect(hwnd, &client);
        // Coloured bands of 40 pixels with a grid of dark lines: every zoom error shows.
        for (int x = 0; x < client.right; x += 40)
            for (int y = 0; y < client.bottom; y += 40) {
                // FillRect leaves out the right and bottom edges, so neighbouring tiles meet
                // without overlap. Tiles that reach past the client area are clipped.
                RECT r{x, y, x + 40, y + 40};
                // The colour depends on the tile's position, so a shifted or wrongly scaled
                // picture differs from the expected one: the tile at 40,40 gets RGB(120, 200, 48).
                // Each brush is deleted after use, since GDI handles are limited.
                HBRUSH brush =
                    ::CreateSolidBrush(RGB((x * 3) % 256, (y * 5) % 256, ((x + y) * 7) % 256));
                ::FillRect(dc, &r, brush);
                ::DeleteObject(brush);
            }
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// A known picture over the whole screen, under the zoom.
struct Pattern {
    HWND hwnd = nullptr;
    Pattern() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = stripes_proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TamberloZoomPattern";
        ::RegisterClassW(&wc);
        // A popup has no frame, so the client area fills the whole primary screen. UpdateWindow
        // then paints at once, before the main loop runs.
        hwnd = ::CreateWindowExW(WS_EX_TOOLWINDOW, wc.lpszClassName, L"pattern", WS_POPUP, 0, 0,
                                 ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                                 nullptr, nullptr, wc.hInstance, nullptr);
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        ::UpdateWindow(hwnd);
    }
    ~Pattern() { ::DestroyWindow(hwnd); }
};

void press_escape(bool down) {
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = VK_ESCAPE;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ::SendInput(1, &input, sizeof input);
}

void turn_wheel(int delta) {
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dwFlags = MOUSEEVENTF_WHEEL;
    // One wheel notch is 120, positive when turned away from the user; the cast keeps the bits of
    // a negative delta.
    input.mi.mouseData = static_cast<DWORD>(delta);
    ::SendInput(1, &input, sizeof input);
}

// Must be declared before anything that holds COM pointers, so that it is destroyed after them.
struct Com {
    Com() { ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); }
    ~Com() { ::CoUninitialize(); }
};

TEST(ScreenZoomWine, FrozenPreviewZoomsAboutThePointerFollowsTheWheelAndClosesOnEscape) {
    Com com;
    Pattern pattern;
    ZoomApp z(R"({"scale":2,"smooth":true})", std::make_shared<RecordingMagnification>());
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    // Off the centre on both axes, so a zoom about the middle of the screen would not pass.
    const POINT pointer{width / 3, height / 4};
    ::SetCursorPos(pointer.x, pointer.y);

    d2d::reference::Image before, zoomed, zoomed_more;
    HWND hwnd = nullptr;
    bool second_start_refused = false, active_while_open = false;
    std::uint64_t frames_settled = 0, frames_later = 0;
    z.at(500, [&] {
        // Grabbed before the start, while only the pattern is on screen; this is the source
        // picture for both expected frames.
        before = grab_screen(width, height);
        start_from_tutorial(*z.state);
    });
    // Under Wine the setup takes about four seconds (most of it making the render target) and a
    // monitor-sized frame up to a second: the opening is over once no frame came for two seconds.
    // Then the pointer rests two seconds more, the screen is grabbed and Escape is held.
    // One notch of the wheel then zooms to 2.1, grabbed again once its frame is drawn.
    std::uint64_t last = 0;
    int still_polls = 0, polls_after = 0, wheel_polls = 0;
    bool settled = false, wheeled = false, escaped = false;
    // A small state machine, one step per tick: wait for the opening to settle, rest, turn the
    // wheel, wait for its frames, press Escape. The results go into locals and are checked after
    // the loop ends.
    const auto poll = z.app.start_timer(milliseconds(250), [&] {
        if (escaped || !z.preview()) return;
        const auto now = frames_drawn();
        if (!settled) {
            // Counts polls in a row without a new frame; 8 of them at 250 ms make two seconds.
            // Readings of 0, 0, 3, 5, 5 give 0, 0, 0, 0, 1, because a count of zero frames never
            // counts as settled.
            still_polls = (now == last && now > 0) ? still_polls + 1 : 0;
            last = now;
            if (still_polls < 8) return;
            settled = true;
            // Kept because the state no longer gives the handle after the close, when the test
            // checks that the window is destroyed.
            hwnd = z.preview();
            frames_settled = now;
            second_start_refused = !begin_session(*z.state).has_value();
            active_while_open = is_active(*z.state);
        } else if (!wheeled) {
            if (++polls_after < 8) return;
            wheeled = true;
            frames_later = now;
            zoomed = grab_screen(width, height);
            last = now;
            turn_wheel(120);
        } else {
            // Stillness counts only once a frame newer than the resting count exists, or the wait
            // for the wheel's frame would itself pass as settled. With frames_later at 12,
            // readings of 12, 12, 13, 13 give 0, 0, 0, 1.
            wheel_polls = (now == last && now > frames_later) ? wheel_polls + 1 : 0;
            last = now;
            if (wheel_polls < 8) return;
            zoomed_more = grab_screen(width, height);
            escaped = true;
            press_escape(true);
            z.at(700, [] { press_escape(false); });
        }
    });
    // Upper limit for the run: without it, a preview that never opens would leave the loop
    // running, since the other quit needs escaped.
    z.at(60000, [&] { z.app.loop().quit(0); });
    z.at(59000, [&] { z.app.cancel_timer(poll); });
    // Ends once the preview is gone after the Escape.
    const auto done = z.app.start_timer(milliseconds(250), [&] {
        if (escaped && !z.state->session && z.app.window(kLabel) == nullptr) z.app.loop().quit(0);
    });
    z.app.loop().run();
    z.app.cancel_timer(done);
    z.app.cancel_timer(poll);

    ASSERT_NE(hwnd, nullptr) << "no preview window";
    EXPECT_TRUE(z.log.contains(
        "[screenzoom] preview ready: session=1, mode=Normal, bitmap=true, setup_ms="));
    EXPECT_TRUE(
        z.log.contains("[screenzoom] capture ready: session=1, width=" + std::to_string(width)));
    EXPECT_TRUE(second_start_refused);
    EXPECT_TRUE(active_while_open);
    EXPECT_EQ(frames_later, frames_settled)
        << "frames drawn while the pointer rested: " << frames_later - frames_settled;
    EXPECT_GT(frames_settled, 0u);

    ASSERT_EQ(before.width, std::uint32_t(width));
    ASSERT_EQ(zoomed.width, std::uint32_t(width));
    ASSERT_EQ(zoomed_more.width, std::uint32_t(width)) << "the wheel's frame never came";
    // The point under the pointer keeps its place: the source starts at p - p / z.
    for (const auto& [z_factor, shown] : {std::pair{2.0, &zoomed}, std::pair{2.1, &zoomed_more}}) {
        // For a screen 900 wide the pointer is at 300: at zoom 2 the source runs from 150 to 600,
        // and (300 - 150) * 2 puts the point back at 300. At 2.1 it starts at about 157.14.
        const float left = float(pointer.x - pointer.x / z_factor);
        const float top = float(pointer.y - pointer.y / z_factor);
        const auto expected = d2d::reference::zoom_frame(
            before, width, height,
            {left, top, left + float(width / z_factor), top + float(height / z_factor)});
        const auto diff = d2d::reference::compare(expected, shown->bgra.data(), 8, 255);
        EXPECT_EQ(diff.interior_over, 0u)
            << "zoom " << z_factor << ": first differing pixel at " << diff.first_x << ","
            << diff.first_y << " (largest difference " << diff.max_interior_delta << ")";
    }

    EXPECT_TRUE(z.log.contains("[screenzoom] close requested: session=1, clear_ink=true"));
    EXPECT_TRUE(
        z.log.contains("[screenzoom] preview released: session=1, mode=Normal, bitmap=true"));
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(z.app.window(kLabel), nullptr);
    EXPECT_FALSE(is_active(*z.state));
    // The number 2 also shows that the refused start used none up. This call opens a session, so
    // it has to follow the is_active check.
    EXPECT_EQ(begin_session(*z.state), 2u) << "the next zoom may start";
}

TEST(ScreenZoomWine, RealtimeWithoutTheMagnificationApiEndsTheSetupCleanly) {
    ZoomApp z(R"({"mode":"realtime"})", system_magnification());
    ::SetCursorPos(200, 200);
    z.at(200, [&] { start_from_tutorial(*z.state); });
    // Nothing signals a failed setup to the test, so it waits a fixed time before looking at what
    // is left.
    z.run_until(4000);
    EXPECT_TRUE(
        z.log.contains("[screenzoom] setup failed: session=1, error=SCREENZOOM_MAG_INIT_FAILED"));
    EXPECT_EQ(z.app.window(kLabel), nullptr);
    EXPECT_EQ(z.preview(), nullptr);
    EXPECT_FALSE(is_active(*z.state));
    EXPECT_FALSE(z.state->frozen_setup.load());
}

TEST(ScreenZoomWine, RealtimeTransformsFollowThePointerAndAreResetAtTheClose) {
    auto mag = std::make_shared<RecordingMagnification>();
    ZoomApp z(R"({"mode":"realtime","scale":2,"smooth":false})", mag);
    const int width = ::GetSystemMetrics(SM_CXSCREEN), height = ::GetSystemMetrics(SM_CYSCREEN);
    ::SetCursorPos(width / 2, height / 2);
    // Both start at values that fail the checks below, so a preview window that never appeared
    // cannot pass.
    LONG_PTR ex = 0;
    bool visible = true;
    z.at(200, [&] { start_from_tutorial(*z.state); });
    z.at(3000, [&] {
        if (HWND hwnd = z.preview()) {
            ex = ::GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
            visible = ::IsWindowVisible(hwnd);
        }
        ::SetCursorPos(10, 10);
    });
    z.at(5000, [&] { close_screen_zoom(*z.state, false); });
    z.run_until(8000);

    const auto calls = mag->taken();
    // Keeps the access to the first and the last two entries within bounds.
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(calls.front(), "init");
    // The visible part is half the screen each way, centred on the pointer: on 1024 by 768 it is
    // 512 by 384 and starts at 256, 192.
    const int w = width / 2, h = height / 2;
    const std::string centred = "transform 2.0 " + std::to_string(width / 2 - w / 2) + " " +
                                std::to_string(height / 2 - h / 2);
    // With the pointer at 10,10 a centred part would start at 10 - 256 = -246 on a screen 1024
    // wide; the expected offset is held at 0.
    const std::string corner = "transform 2.0 0 0";
    // Looks anywhere in the list, so repeated or intermediate transforms do no harm.
    auto has = [&](const std::string& c) {
        return std::find(calls.begin(), calls.end(), c) != calls.end();
    };
    EXPECT_TRUE(has(centred)) << centred;
    EXPECT_TRUE(has(corner)) << "after the pointer moved to the corner";
    ASSERT_GE(calls.size(), 2u);
    // The order matters: the transform has to go back to 1.0 while the API is still initialised.
    EXPECT_EQ(calls[calls.size() - 2], "transform 1.0 0 0");
    EXPECT_EQ(calls.back(), "uninit");
    EXPECT_TRUE(ex & WS_EX_TRANSPARENT) << "the realtime window is click-through";
    EXPECT_FALSE(visible) << "the realtime window is never shown";
    EXPECT_TRUE(
        z.log.contains("[screenzoom] preview released: session=1, mode=Realtime, bitmap=false"));
    EXPECT_FALSE(is_active(*z.state)) << "a realtime zoom leaves no link";
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::screenzoom
