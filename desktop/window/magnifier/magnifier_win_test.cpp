// The magnifier under Wine over a known pattern: the lens shows the picture grabbed before it
// opened, enlarged 2x about the pointer with the outside unchanged (checked against the CPU
// reference); the pages hear of it; a right click, a double click and Escape close it after the
// zoom-out; Alt+wheel stores the new size; a second request closes it at once.

#include "desktop/window/magnifier/magnifier_win.h"

#include <objbase.h>
#include <wincodec.h>
#include <windows.h>
// After windows.h, which it needs.
#include <psapi.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <nlohmann/json.hpp>
#include <vector>

#include "base/log.h"
#include "d2d/reference.h"
#include "d2d/wic_win.h"
#include "desktop/screenshot/screencapture_win.h"
#include "desktop/window/cursor/cursor.h"
#include "desktop/window/magnifier/magnifier.h"
#include "desktop/window/common/tool_window_win.h"
#include "shell/app.h"
#include "shell/main_loop.h"
#include "shell/platform.h"
#include "shell/store.h"

namespace tamberlo_desktop_lib::window::magnifier {
namespace {

namespace fs = std::filesystem;
using std::chrono::milliseconds;

// The pattern window: bars of four colours, 20 px wide, whose rows shift every 20 px, so an
// enlargement or a shift shows in almost every pixel.
constexpr int kLeft = 300, kTop = 200, kSide = 400;
// The order matters, because the paint code picks a colour by its index modulo 4.
constexpr COLORREF kColours[4] = {RGB(230, 30, 30), RGB(30, 200, 60), RGB(40, 60, 220),
                                  RGB(240, 220, 40)};

// Painting fills a 20 by 20 grid of cells, 400 in all, and leaves every other message to the
// default procedure. It holds no state, so a repaint gives the same pixels again.
LRESULT CALLBACK pattern_proc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        for (int y = 0; y < kSide; y += 20)
            for (int x = 0; x < kSide; x += 20) {
                RECT r{x, y, x + 20, y + 20};
                // Going right adds 1 to the index and going down adds 3, so cells that share an
                // edge differ in colour. The cell at x 40, y 20 gets (2 + 3) % 4 = 1, the green,
                // while the one above it has index 2, the blue.
                HBRUSH brush = ::CreateSolidBrush(kColours[(x / 20 + y / 20 * 3) % 4]);
                ::FillRect(dc, &r, brush);
                ::DeleteObject(brush);
            }
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    return ::DefWindowProcW(hwnd, message, wparam, lparam);
}

// Owns the pattern on the screen for the length of a test. The constructor returns only after
// UpdateWindow has sent the first paint straight to the procedure, and the destructor takes the
// window away again.
struct PatternWindow {
    HWND hwnd = nullptr;
    PatternWindow() {
        WNDCLASSW wc{};
        wc.lpfnWndProc = pattern_proc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TamberloLensPattern";
        ::RegisterClassW(&wc);
        // A bare popup has no frame, so the client area is the whole 400 by 400 rectangle and the
        // cells land at exact screen positions. Topmost keeps ordinary windows from covering the
        // pattern while it is grabbed.
        hwnd = ::CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW, wc.lpszClassName, L"pattern",
                                 WS_POPUP, kLeft, kTop, kSide, kSide, nullptr, nullptr,
                                 wc.hInstance, nullptr);
        ::ShowWindow(hwnd, SW_SHOWNOACTIVATE);
        ::UpdateWindow(hwnd);
    }
    ~PatternWindow() { ::DestroyWindow(hwnd); }
};

// Stands in for the pages' event transport and keeps what it is given as text. The mutex guards
// the list, so events may be delivered from another thread while a test reads a copy.
struct RecordedEvents final : shell::EventTransport {
    std::mutex mutex;
    std::vector<std::string> seen;
    void deliver(const std::optional<std::string>& label, const std::string& event,
                 const std::string& payload) override {
        std::lock_guard lock(mutex);
        // Events of other names are dropped, so the list can be compared whole. An event without a
        // label is written with a star, as in "* magnifier-state-changed true".
        if (event == kStateEvent) seen.push_back(label.value_or("*") + " " + event + " " + payload);
    }
};

// The monitor under the pointer as it is on the screen now, alpha made opaque.
d2d::reference::Image grab_screen() {
    d2d::reference::Image out;
    auto monitor = tool_window::monitor_under_pointer();
    auto factory = d2d::create_wic_factory();
    // A failure returns the image as it was default made, so the caller has to check the width
    // before using the pixels.
    if (!monitor || !factory) return out;
    auto picture = screencapture::blit_monitor(
        factory->get(), {monitor->left, monitor->top, monitor->width, monitor->height});
    if (!picture) return out;
    d2d::ComPtr<IWICFormatConverter> converter;
    (*factory)->CreateFormatConverter(converter.put());
    // The 32-bit BGR format leaves the fourth byte of a pixel without meaning, which is why the
    // loop below writes it before the pictures are compared.
    converter->Initialize(picture->get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone,
                          nullptr, 0, WICBitmapPaletteTypeCustom);
    out.width = monitor->width;
    out.height = monitor->height;
    // The rows are packed without padding, so the stride is width times 4: a 1920 by 1080 monitor
    // takes 7680 bytes a row and 8294400 in all. The product is widened to size_t before it is
    // multiplied.
    out.bgra.resize(std::size_t(out.width) * out.height * 4);
    converter->CopyPixels(nullptr, out.width * 4, UINT(out.bgra.size()), out.bgra.data());
    for (std::size_t i = 3; i < out.bgra.size(); i += 4) out.bgra[i] = 255;
    return out;
}

// Sends a button or wheel event without a move flag, so it lands where the pointer already is: at
// 500, 400, the middle of the pattern, where the fixture put it. The data carries the wheel amount
// and stays 0 for buttons.
void send_mouse(DWORD flags, DWORD data = 0) {
    INPUT in{};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = flags;
    in.mi.mouseData = data;
    ::SendInput(1, &in, sizeof in);
}

// Press and release are separate calls so that a test can hold a key down while it sends something
// else, as with Alt and the wheel.
void send_key(WORD vk, bool up) {
    INPUT in{};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof in);
}

// One complete app for a test: a log capture, a store in a temporary directory, the recorded
// events and the magnifier's state. The log is the first member, so it is made before the app and
// outlives it.
struct WinApp {
    base::log::Capture log;
    fs::path dir = fs::temp_directory_path() / "magnifier_win_test";
    std::shared_ptr<shell::StoreCollection> stores;
    shell::App app{{"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"},
                   {},
                   shell::make_windows_main_loop()};
    std::shared_ptr<RecordedEvents> events = std::make_shared<RecordedEvents>();
    State* state = nullptr;
    explicit WinApp(const std::string& record) {
        // Starts from an empty directory, so a record left by an aborted run can't be read as this
        // test's own.
        fs::remove_all(dir);
        fs::create_directories(dir);
        stores = std::make_shared<shell::StoreCollection>(dir);
        (*stores->open("config.json"))->set("magnifier", record);
        set_stores(stores);
        // The capture service refuses to grab without this state, as the last test shows, so it
        // has to be there before a magnifier is opened.
        app.manage<cursor::CursorState>(std::make_shared<cursor::ActionQueue>(), false);
        state = &app.manage<State>();
        app.set_event_transport(events);
        ::SetCursorPos(kLeft + kSide / 2, kTop + kSide / 2);
    }
    ~WinApp() {
        // What the magnifier logged says why a case failed.
        if (::testing::Test::HasFailure())
            for (const auto& line : log.lines())
                std::printf("log: %s %s\n", line.target.c_str(), line.message.c_str());
        // Takes the stores back from the magnifier before the fixture drops its own pointer and
        // deletes the directory below them.
        set_stores(nullptr);
        stores.reset();
        fs::remove_all(dir);
    }
    // Gives null both for an empty slot and for one still marked as opening, so waiting for a
    // non-null result means waiting for a real window.
    HWND slot_window() {
        std::lock_guard lock(state->window_mutex);
        if (!state->window || *state->window == kOpening) return nullptr;
        return reinterpret_cast<HWND>(*state->window);
    }
    // Gives the record as the store holds it now, or an empty string when the key is missing or
    // isn't a string.
    std::string stored() {
        auto v = (*stores->open("config.json"))->get("magnifier");
        return v && v->is_string() ? v->get<std::string>() : "";
    }
    std::vector<std::string> seen() {
        std::lock_guard lock(events->mutex);
        return events->seen;
    }
    // Pumps the main thread's messages (the loop's posted work and timers among them) until the
    // condition holds or the time is up. The loop itself is never run: once ended it takes no work.
    bool run_until(const std::function<bool()>& done, milliseconds limit) {
        // The limit is a fixed point in time, so slow messages can't stretch it beyond the one
        // being handled. A condition that is always false turns the call into a plain wait that
        // keeps the messages moving.
        const auto end = Clock::now() + limit;
        while (Clock::now() < end) {
            MSG msg;
            // Timer messages keep coming while frames are slow: the condition is read after each.
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
                if (done()) return true;
                // Without this check a steady stream of timer messages could keep the inner loop
                // going past the limit.
                if (Clock::now() >= end) return false;
            }
            if (done()) return true;
            ::Sleep(10);
        }
        // One last look, so a condition that came true during the final sleep still counts.
        return done();
    }
};

// The physical memory the process holds at this moment, in MB. The tests only print it and set no
// limit on it.
double working_set_mb() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters);
    return double(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

double ms_since(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// The store test compares the saved text whole, so the order of the keys and the way the numbers
// are written count as well as the values.
constexpr char kRecord[] =
    R"({"size":150.0,"scale":2.0,"showMouseSkin":false,"wheelShortcuts":true,"shape":"circle"})";

TEST(MagnifierWindowWine, ShowsThePictureEnlargedTwiceAboutThePointerAndARightClickClosesIt) {
    PatternWindow pattern;
    WinApp w(kRecord);
    ASSERT_FALSE(w.run_until([] { return false; }, milliseconds(500)));  // the pattern paints
    // Has to be taken before the magnifier opens: the expected lens is computed from this picture.
    const d2d::reference::Image before = grab_screen();
    ASSERT_GT(before.width, 0u);

    const double idle_mb = working_set_mb();
    const auto opened_at = Clock::now();
    w.app.loop().post([&] { open_magnifier(w.app); });
    ASSERT_TRUE(
        w.run_until([&] { return w.state->frames_drawn.load() >= 1; }, milliseconds(30000)));
    const double first_frame_ms = ms_since(opened_at);
    const auto first_frame_at = Clock::now();
    // Ten frames take the lens from 1x to 2x.
    ASSERT_TRUE(
        w.run_until([&] { return w.state->frames_drawn.load() >= 10; }, milliseconds(60000)))
        << "frames drawn: " << w.state->frames_drawn.load();
    // The clock started once the first frame was seen, so ten frames span nine intervals: 180 ms
    // would give 20 ms a frame.
    const double frame_ms = ms_since(first_frame_at) / 9.0;
    const double open_mb = working_set_mb();
    HWND hwnd = w.slot_window();
    ASSERT_NE(hwnd, nullptr);
    const std::uint64_t zoomed_in = w.state->frames_drawn.load();
    (void)w.run_until([] { return false; }, milliseconds(3000));
    // Frames drawn over three seconds without input. The count is printed rather than judged, but
    // it goes into the lower bound for the zoom-out further down.
    const std::uint64_t still = w.state->frames_drawn.load() - zoomed_in;
    std::printf("frames drawn with the pointer still after the zoom-in: %llu\n",
                static_cast<unsigned long long>(still));

    RECT rect{};
    ::GetWindowRect(hwnd, &rect);
    EXPECT_EQ(rect.right - rect.left, LONG(before.width));
    EXPECT_EQ(rect.bottom - rect.top, LONG(before.height));

    const d2d::reference::Image shown = grab_screen();
    ASSERT_EQ(shown.width, before.width);
    // Turns the pointer's screen position into window coordinates. With the monitor at 0, 0 it
    // stays 500, 400; on a monitor placed elsewhere the window's corner is taken off.
    const Point pointer{double(kLeft + kSide / 2 - rect.left), double(kTop + kSide / 2 - rect.top)};
    // At 2x the point under the pointer stays: half of the picture around it, each side halved.
    const d2d::reference::SourceRect half{float(pointer.x / 2), float(pointer.y / 2),
                                          float(pointer.x / 2 + before.width / 2.0),
                                          float(pointer.y / 2 + before.height / 2.0)};
    const auto expected =
        d2d::reference::magnifier_lens(before, before.width, before.height, float(pointer.x),
                                       float(pointer.y), half, 150.0f, d2d::LensShape::circle);
    const auto diff = d2d::reference::compare(expected, shown.bgra.data(), 12, 255);
    EXPECT_EQ(diff.interior_over, 0u) << "first at " << diff.first_x << "," << diff.first_y
                                      << " max delta " << diff.max_interior_delta;
    // The lens is really enlarged: the plain picture differs from it inside the lens.
    const auto unchanged = d2d::reference::compare(expected, before.bgra.data(), 12, 255);
    // Keeps the check above from passing on nothing: if the lens had no effect on the expected
    // picture, an unchanged screen would match it too.
    EXPECT_GT(unchanged.interior_over, 10000u);

    // A right click closes it after the zoom-out.
    send_mouse(MOUSEEVENTF_RIGHTDOWN);
    send_mouse(MOUSEEVENTF_RIGHTUP);
    EXPECT_TRUE(w.run_until([&] { return !::IsWindow(hwnd); }, milliseconds(60000)));
    // The sum is the frame count read before the click, so at least nine more must have been drawn
    // by the time the window is gone. With 10 frames before, the bound is 19.
    EXPECT_GE(w.state->frames_drawn.load(), zoomed_in + still + 9) << "closed without the zoom-out";
    EXPECT_FALSE(w.state->window.has_value());
    // The list is compared whole, so a repeated or missing announcement fails as well as a wrong
    // one.
    EXPECT_EQ(w.seen(), (std::vector<std::string>{"* magnifier-state-changed true",
                                                  "* magnifier-state-changed false"}));
    EXPECT_TRUE(w.log.contains("drop app"));
    (void)w.run_until([] { return false; }, milliseconds(1000));
    const double closed_mb = working_set_mb();
    // A second opening and close: what stays after the first is the drawing stack loaded once.
    w.app.loop().post([&] { open_magnifier(w.app); });
    ASSERT_TRUE(w.run_until([&] { return w.slot_window() != nullptr; }, milliseconds(30000)));
    HWND again = w.slot_window();
    (void)w.run_until([] { return false; }, milliseconds(1000));
    const double reopened_mb = working_set_mb();
    // The same call that opened the lens now closes it, since it works as a toggle.
    w.app.loop().post([&] { open_magnifier(w.app); });
    EXPECT_TRUE(w.run_until([&] { return !::IsWindow(again); }, milliseconds(10000)));
    (void)w.run_until([] { return false; }, milliseconds(1000));
    std::printf(
        "open to first frame (grab, upload, window): %.0f ms; one lens frame: %.0f ms; working set "
        "%.1f MB before, %.1f MB open, %.1f MB after close, %.1f MB open again, %.1f MB after the "
        "second close\n",
        first_frame_ms, frame_ms, idle_mb, open_mb, closed_mb, reopened_mb, working_set_mb());
}

TEST(MagnifierWindowWine, AltWheelStoresTheNewSizeAndADoubleClickCloses) {
    WinApp w(kRecord);
    w.app.loop().post([&] { open_magnifier(w.app); });
    ASSERT_TRUE(
        w.run_until([&] { return w.state->frames_drawn.load() >= 10; }, milliseconds(60000)));
    HWND hwnd = w.slot_window();
    ASSERT_NE(hwnd, nullptr);
    // A plain notch zooms and stores nothing.
    send_mouse(MOUSEEVENTF_WHEEL, WHEEL_DELTA);
    (void)w.run_until([] { return false; }, milliseconds(1500));
    // Comparing the whole record shows that the zoom of a plain notch left the stored scale at 2.0
    // too.
    EXPECT_EQ(w.stored(), kRecord);
    // Alt stays down until the new size has been stored or five seconds have passed, so the notch
    // is handled with the key still held.
    send_key(VK_MENU, false);
    send_mouse(MOUSEEVENTF_WHEEL, WHEEL_DELTA);
    (void)w.run_until([&] { return w.stored().find(R"("size":174.0)") != std::string::npos; },
                      milliseconds(5000));
    send_key(VK_MENU, true);
    // One notch takes the size from 150.0 to 174.0 and leaves the other fields alone. The wait
    // above ignores its result, because a timeout shows here together with the text that was
    // really stored.
    EXPECT_EQ(
        w.stored(),
        R"({"size":174.0,"scale":2.0,"showMouseSkin":false,"wheelShortcuts":true,"shape":"circle"})");
    // Alt released over the window opens no window menu: the window stays.
    (void)w.run_until([] { return false; }, milliseconds(500));
    EXPECT_TRUE(::IsWindow(hwnd));

    // The two clicks go out back to back and the pointer doesn't move between them, which keeps
    // them within the system's time and distance for a double click.
    send_mouse(MOUSEEVENTF_LEFTDOWN);
    send_mouse(MOUSEEVENTF_LEFTUP);
    send_mouse(MOUSEEVENTF_LEFTDOWN);
    send_mouse(MOUSEEVENTF_LEFTUP);
    EXPECT_TRUE(w.run_until([&] { return !::IsWindow(hwnd); }, milliseconds(60000)));
    EXPECT_FALSE(w.state->window.has_value());
}

TEST(MagnifierWindowWine, EscapeClosesAndASecondRequestClosesAtOnce) {
    WinApp w(kRecord);
    w.app.loop().post([&] { open_magnifier(w.app); });
    ASSERT_TRUE(w.run_until([&] { return w.slot_window() != nullptr; }, milliseconds(30000)));
    HWND first = w.slot_window();
    // The key is held for 300 ms with messages being pumped, then released. The wait before it
    // asks only for a window, so Escape may arrive while the lens is still zooming in.
    send_key(VK_ESCAPE, false);
    (void)w.run_until([] { return false; }, milliseconds(300));
    send_key(VK_ESCAPE, true);
    EXPECT_TRUE(w.run_until([&] { return !::IsWindow(first); }, milliseconds(60000)));
    EXPECT_TRUE(w.log.contains("drop app"));

    w.app.loop().post([&] { open_magnifier(w.app); });
    ASSERT_TRUE(w.run_until([&] { return w.slot_window() != nullptr; }, milliseconds(30000)));
    HWND second = w.slot_window();
    EXPECT_NE(second, first);
    // Read just before the second request, so the bound below counts only what is drawn after it.
    // A zoom-out would add about ten frames, and fewer than five are allowed.
    const std::uint64_t frames = w.state->frames_drawn.load();
    w.app.loop().post([&] { open_magnifier(w.app); });
    EXPECT_TRUE(w.run_until([&] { return !::IsWindow(second); }, milliseconds(5000)));
    // Gone without the ten frames of a zoom-out, and not reopened.
    EXPECT_LT(w.state->frames_drawn.load(), frames + 5);
    (void)w.run_until([] { return false; }, milliseconds(1000));
    // Checked a second after the close, so a request that closed the lens and then opened it again
    // would be caught.
    EXPECT_FALSE(w.state->window.has_value());
}

// The fixture supplies the stores and the log capture, while a second app without the cursor state
// makes the request. The failed grab must free the slot, or later requests would find it taken.
TEST(MagnifierWindowWine, AGrabThatCannotRunLeavesNoWindow) {
    WinApp w(kRecord);
    // Without the cursor side the capture service refuses the grab.
    shell::App bare{{"Tamberlo鼠标助手", "2.5.5", "com.dervaniapp.desktop"},
                    {},
                    shell::make_windows_main_loop()};
    State& state = bare.manage<State>();
    bare.loop().post([&] { open_magnifier(bare); });
    bool released = false;
    // Polls the slot every 100 ms, under its lock, and ends the loop once it is empty.
    auto id = bare.start_timer(milliseconds(100), [&] {
        std::lock_guard lock(state.window_mutex);
        if (!state.window) {
            released = true;
            bare.loop().quit(0);
        }
    });
    // If the slot is never freed, this ends the loop after ten seconds and the test fails on the
    // flag instead of hanging.
    bare.start_once(milliseconds(10000), [&] { bare.loop().quit(0); });
    // This loop is really run, unlike the fixture's. An ended loop takes no more work, which is
    // fine here because the app isn't used for another request.
    bare.loop().run();
    // The timer's callback refers to local variables that are destroyed before the app, so it must
    // not outlive this point.
    bare.cancel_timer(id);
    EXPECT_TRUE(released);
    EXPECT_EQ(bare.window("magnifier"), nullptr);
    EXPECT_TRUE(w.log.contains("magnifier capture failed"));
}

}  // namespace
}  // namespace tamberlo_desktop_lib::window::magnifier
